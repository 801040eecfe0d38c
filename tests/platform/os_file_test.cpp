// The file services: what counts as an existing file, replacing files
// without harming other names, comparing files, cutting files back.
#include "platform/os_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace konvert {
namespace {

using test::read_file;
using test::temp_dir;
using test::write_file;

// Runs the file functions on real files, directories, links and pipes. Where a call gives back an
// error number, 0 means success and anything else is an errno value. Tests that make files do so
// in a temp_dir of their own and stop at once if it is not usable. Cases that differ mainly in
// their path stand in a table, and SCOPED_TRACE names the case that failed. An os_file goes from
// the create or open call through writes or reads to os_close, so that first call is asserted.
TEST(file_exists, asks_for_a_readable_regular_file) {
    temp_dir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(write_file(dir / "games.pgn", "[Event \"x\"]\n"));
    ASSERT_TRUE(write_file(dir / "read-only.pgn", "1. e4 *\n"));
    ASSERT_EQ(::chmod((dir / "read-only.pgn").c_str(), 0444), 0);
    ASSERT_EQ(::mkdir((dir / "folder.pgn").c_str(), 0755), 0);
    // Opening a pipe without a writer would wait for one, for ever.
    ASSERT_EQ(::mkfifo((dir / "pipe.pgn").c_str(), 0644), 0);

    struct exists_case {
        const char* name;
        std::string path;
        bool exists;
        // What file_open_error gives for the path: 0 exactly where exists is true, EISDIR for the
        // directory, EINVAL for the pipe and the device, ENOENT where nothing has that name.
        int error;
    };
    const exists_case cases[] = {
        {"regular_file", dir / "games.pgn", true, 0},
        {"read_only_file_is_found", dir / "read-only.pgn", true, 0},
        {"directory_is_never_a_file", dir / "folder.pgn", false, EISDIR},
        {"pipe_without_writer_is_refused_at_once", dir / "pipe.pgn", false, EINVAL},
        {"device_is_never_a_file", "/dev/zero", false, EINVAL},
        {"missing_file", dir / "none.pgn", false, ENOENT},
        {"inside_a_missing_directory", dir / "none/games.pgn", false, ENOENT},
        {"empty_name_is_never_a_file", "", false, ENOENT},
    };
    for (const exists_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(file_exists(c.path), c.exists);
        EXPECT_EQ(file_open_error(c.path), c.error);
    }
}

TEST(os_create, replaces_the_name_and_leaves_other_links_alone) {
    temp_dir dir;
    ASSERT_TRUE(dir.ok());
    const std::string target = dir / "GAMES.G30";
    const std::string other  = dir / "other-link";
    ASSERT_TRUE(write_file(target, "old"));
    // Both names now lead to one inode. Writing into it in place would change the text under both,
    // so "old" under the other name at the end shows that the target got a new file.
    ASSERT_EQ(::link(target.c_str(), other.c_str()), 0);

    os_file f;
    ASSERT_EQ(os_create(target, f), 0);
    std::size_t written = 0;
    EXPECT_EQ(os_write(f, "new", 3, written), 0);
    EXPECT_EQ(written, 3u);
    EXPECT_EQ(os_close(f), 0);
    EXPECT_EQ(read_file(target), "new");
    EXPECT_EQ(read_file(other), "old");
}

TEST(os_create, refuses_what_it_must_not_replace) {
    temp_dir dir;
    ASSERT_TRUE(dir.ok());
    const std::string protected_file = dir / "GAMES.I30";
    ASSERT_TRUE(write_file(protected_file, "keep"));
    // Only the file loses its write permission, not the directory. Removing the name and creating
    // it anew would therefore still work, so os_create has to look at the mode of the file itself.
    ASSERT_EQ(::chmod(protected_file.c_str(), 0444), 0);
    ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0755), 0);

    struct refusal_case {
        const char* name;
        std::string path;
        int error;
    };
    const refusal_case cases[] = {
        // Refused even for root, who could otherwise write it.
        {"write_protected_file", protected_file, EACCES},
        {"directory", dir / "folder", EISDIR},
        {"missing_directory", dir / "none/GAMES.I30", ENOENT},
        {"empty_name", "", ENOENT},
    };
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new os_file for each case, so that is_open tells of this call alone.
        os_file f;
        EXPECT_EQ(os_create(c.path, f), c.error);
        EXPECT_FALSE(f.is_open());
    }
    // A refusal must come before anything is removed or cut, so the old contents are still whole.
    EXPECT_EQ(read_file(protected_file), "keep");
}

TEST(same_file, compares_device_and_inode) {
    temp_dir dir;
    ASSERT_TRUE(dir.ok());
    const std::string a = dir / "a.pgn";
    ASSERT_TRUE(write_file(a, "x"));
    // The same byte as in a.pgn but an inode of its own, so comparing contents would give the
    // wrong answer.
    ASSERT_TRUE(write_file(dir / "b.pgn", "x"));
    ASSERT_EQ(::link(a.c_str(), (dir / "hard").c_str()), 0);
    // The link has its own inode too; it counts as the same file only if the path is followed to
    // its target.
    ASSERT_EQ(::symlink(a.c_str(), (dir / "soft").c_str()), 0);

    struct same_case {
        const char* name;
        std::string other;
        bool same;
    };
    const same_case cases[] = {
        {"itself", a, true},
        {"through_another_path", dir / "./a.pgn", true},
        {"hard_link", dir / "hard", true},
        {"symbolic_link", dir / "soft", true},
        {"equal_contents", dir / "b.pgn", false},
        {"missing", dir / "none", false},
    };
    for (const same_case& c : cases) {
        SCOPED_TRACE(c.name);
        // A name that does not exist gives a plain false, not an error.
        EXPECT_EQ(same_file(a, c.other), c.same);
    }
}

TEST(os_truncate, cuts_a_file_back_to_a_length) {
    temp_dir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir / "GAMES.G30";
    ASSERT_TRUE(write_file(path, "0123456789"));
    EXPECT_EQ(os_truncate(path, 4), 0);
    // Starts at -1, which no file can have as its length, so a call that leaves it unset is
    // noticed.
    std::int64_t size = -1;
    EXPECT_EQ(os_file_size(path, size), 0);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(read_file(path), "0123");
    // Cutting back does not create a missing file, not even for length 0.
    EXPECT_EQ(os_truncate(dir / "none", 0), ENOENT);
}

// Reading at given places leaves the file's own position alone, so that
// several readers can share one open file; a file without a length cannot be
// read in parts.
TEST(os_read_at, reads_at_the_offset_without_moving_the_file) {
    temp_dir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir / "games.pgn";
    ASSERT_TRUE(write_file(path, "0123456789"));
    os_file f;
    ASSERT_EQ(os_open_read(path, f), 0);
    // Holds the largest read below, 8 bytes. No end mark is relied on, so each text is built from
    // got and count.
    char got[8]       = {};
    std::size_t count = 0;
    EXPECT_EQ(os_read_at(f, got, 4, 6, count), 0);
    EXPECT_EQ(std::string(got, count), "6789");
    // The length comes before the offset: 8 bytes are asked for from offset 3, but only 7 of the
    // 10 are left. A short read is a success, and count tells how much of got is valid.
    EXPECT_EQ(os_read_at(f, got, 8, 3, count), 0);
    EXPECT_EQ(std::string(got, count), "3456789");  // short at the end
    // Offset 10 is just past the last byte, which is still no error: the result is 0 with a count
    // of 0.
    EXPECT_EQ(os_read_at(f, got, 4, 10, count), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(os_read_at(f, got, 4, -1, count), EINVAL);
    // os_read goes by the file's own position, which the reads at offsets 6, 3 and 10 must not
    // have moved. It then stands at 2, as os_regular_extent reports below.
    EXPECT_EQ(os_read(f, got, 2, count), 0);
    EXPECT_EQ(std::string(got, count), "01");  // the file's position is still 0
    std::int64_t size = -1, position = -1;
    EXPECT_EQ(os_regular_extent(f, size, position), 0);
    EXPECT_EQ(size, 10);
    EXPECT_EQ(position, 2);
    EXPECT_EQ(os_close(f), 0);
    // os_close must leave f marked as closed, so that later calls get EBADF and do not reach
    // another file that was given the same number.
    EXPECT_EQ(os_read_at(f, got, 1, 0, count), EBADF);
    EXPECT_EQ(os_regular_extent(f, size, position), EBADF);
}

TEST(os_regular_extent, refuses_a_file_without_a_length) {
    os_file f;
    // A system file that calls itself regular but has no length.
    if (os_open_read("/proc/self/status", f) != 0)
        GTEST_SKIP() << "/proc/self/status cannot be opened here";
    std::int64_t size = -1, position = -1;
    EXPECT_EQ(os_regular_extent(f, size, position), EINVAL);
    // The size is filled in although the call is refused: the -1 has become 0.
    EXPECT_EQ(size, 0);
    os_close(f);
    int ends[2];
    // A pipe is not a regular file and has no position to read at, so it is refused with the same
    // EINVAL.
    ASSERT_EQ(::pipe(ends), 0);
    os_file pipe_end{ends[0]};
    EXPECT_EQ(os_regular_extent(pipe_end, size, position), EINVAL);
    ::close(ends[0]);
    ::close(ends[1]);
}

TEST(current_directory, is_absolute_and_ends_in_a_slash) {
    const std::string dir = current_directory();
    // An assertion, because front and back must not be called on an empty string.
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.front(), '/');
    EXPECT_EQ(dir.back(), '/');
    // Compares the directories themselves and not their spelling, so the slash at the end makes no
    // difference.
    EXPECT_TRUE(std::filesystem::equivalent(dir, std::filesystem::current_path()));
}

}  // namespace
}  // namespace konvert
