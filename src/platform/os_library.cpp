// Shared libraries through dlopen.
#include "platform/os_library.h"

#include <dlfcn.h>

namespace konvert {

os_library::~os_library() {
    if (handle_ != nullptr)
        dlclose(handle_);
}

std::string os_library::load(const std::string& name) {
    if (handle_ != nullptr)
        return {};
    // Clears an error left by an earlier call, so that the text read after a failure belongs to
    // this dlopen.
    dlerror();
    // RTLD_NOW makes an unresolved symbol fail the load here, not a later call.
    handle_ = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ != nullptr)
        return {};
    const char* why = dlerror();
    return why != nullptr ? std::string(why) : name + ": cannot be loaded";
}

void* os_library::symbol(const char* name) const {
    return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

}  // namespace konvert
