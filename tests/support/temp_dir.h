// Test helpers: a temporary directory per test, whole-file reads and writes,
// and a small tmpfs for real full-disk faults. Header-only.
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

namespace konvert::test {

// A new empty directory, removed with everything in it at the end.
class temp_dir {
  public:
    temp_dir() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/konvert-test-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
    }
    ~temp_dir() {
        if (path_.empty())
            return;
        std::error_code ignored;
        // Files made write-protected by a test must not stop the clean-up.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    temp_dir(const temp_dir&)            = delete;
    temp_dir& operator=(const temp_dir&) = delete;

    bool ok() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    // The path of `name` inside the directory.
    std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

  private:
    std::string path_;
};

inline bool write_file(const std::string& path, std::string_view bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// The whole file; empty when it cannot be read.
inline std::string read_file(const std::string& path) {
    std::string bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return bytes;
    char block[65536];
    std::size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) != 0)
        bytes.append(block, n);
    std::fclose(f);
    return bytes;
}

inline bool file_present(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Bytes as hexadecimal pairs separated by blanks ("80 00 08"), for messages.
inline std::string hex_bytes(std::string_view bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (!out.empty())
            out.push_back(' ');
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

// A tmpfs of `size_bytes` mounted on a directory of its own, unmounted at the
// end. Mounting needs root and a system that allows it; where it is refused,
// mounted() is false and reason() says why, for a skip message.
class small_tmpfs {
  public:
    explicit small_tmpfs(std::size_t size_bytes) {
        if (!dir_.ok()) {
            reason_ = "no temporary directory";
            return;
        }
        path_ = dir_ / "tmpfs";
        ::mkdir(path_.c_str(), 0755);
        const std::string options = "size=" + std::to_string(size_bytes);
        if (::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            reason_ = std::string("mounting a tmpfs was refused: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    ~small_tmpfs() {
        if (mounted_)
            ::umount2(path_.c_str(), MNT_DETACH);
    }
    small_tmpfs(const small_tmpfs&)            = delete;
    small_tmpfs& operator=(const small_tmpfs&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& reason() const { return reason_; }
    const std::string& path() const { return path_; }
    std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

  private:
    temp_dir dir_;
    std::string path_;
    std::string reason_;
    bool mounted_ = false;
};

}  // namespace konvert::test
