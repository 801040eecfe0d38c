// Loading libarchive at the first need.
#include "files/archive_library.h"

#include <cstdlib>

#include "platform/os_library.h"

#ifndef KONVERT_ARCHIVE_SONAME
#define KONVERT_ARCHIVE_SONAME "libarchive.so.13"
#endif

namespace konvert {

namespace {

// The pointers in `calls` lead into the library that `library` holds, so both live in one object.
struct loaded_archive {
    os_library library;
    archive_calls calls;
    std::string problem;  // empty when every call is bound
};

// Stops at the first failure and leaves its reason in `problem`; the calls after the missing one
// then stay null.
void load(loaded_archive& loaded) {
    const std::string name = archive_library_name();
    if (std::string why = loaded.library.load(name); !why.empty()) {
        loaded.problem = "needs libarchive, which cannot be loaded: " + why;
        return;
    }
// Expanded once per name in the list. The `return` leaves load itself, and decltype takes each
// pointer's type from the library's header.
#define KONVERT_ARCHIVE_BIND(call)                                                                \
    loaded.calls.call = reinterpret_cast<decltype(&::call)>(loaded.library.symbol(#call));        \
    if (loaded.calls.call == nullptr) {                                                           \
        loaded.problem = "needs libarchive, but " + name + " has no " #call;                      \
        return;                                                                                   \
    }
    KONVERT_ARCHIVE_CALLS(KONVERT_ARCHIVE_BIND)
#undef KONVERT_ARCHIVE_BIND
}

}  // namespace

// A variable that is set but empty counts as unset.
std::string archive_library_name() {
    const char* chosen = std::getenv("KONVERT_ARCHIVE_LIBRARY");
    return chosen != nullptr && *chosen != '\0' ? std::string(chosen)
                                                : std::string(KONVERT_ARCHIVE_SONAME);
}

const archive_calls* archive_library(std::string& problem) {
    static loaded_archive loaded;
    // The language runs this initialisation once, and threads arriving meanwhile wait for it. A
    // failure is kept too: later calls repeat its reason without trying again.
    static const bool tried = (load(loaded), true);
    (void)tried;
    problem = loaded.problem;
    return loaded.problem.empty() ? &loaded.calls : nullptr;
}

}  // namespace konvert
