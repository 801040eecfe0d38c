// Shared libraries loaded while the program runs, for the features that only
// some inputs need: the program starts without them, and runs without them
// as long as no input asks for one.
#pragma once

#include <string>

namespace konvert {

class os_library {
  public:
    os_library() = default;
    ~os_library();
    os_library(const os_library&)            = delete;
    os_library& operator=(const os_library&) = delete;

    // Loads the library of file name `name` (searched as the system searches
    // for the libraries a program is linked with): empty on success, else the
    // system's reason.
    std::string load(const std::string& name);
    bool loaded() const { return handle_ != nullptr; }
    // The address of the library's function or object `symbol`; nullptr when
    // it has none of that name.
    void* symbol(const char* name) const;

  private:
    void* handle_ = nullptr;
};

}  // namespace konvert
