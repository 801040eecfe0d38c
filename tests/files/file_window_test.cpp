// The window onto a shared file: the bytes from any position in blocks on the
// grid of a reader from the text's start, exact reads, and failed reads that
// are answers and leave the records of transfers alone.
#include "files/file_window.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace konvert {
namespace {

using test::temp_dir;
using test::write_file;

std::string pattern_bytes(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 131 + 7) % 251);
    return s;
}

class file_windows : public testing::TestWithParam<std::int32_t> {
  protected:
    void SetUp() override {
        reset_io_state();
        ASSERT_TRUE(dir.ok());
    }
    temp_dir dir;
};

const std::int32_t capacities[] = {file_buffer_size, 1, 3, 7};

TEST_P(file_windows, give_the_bytes_from_any_position_up_to_each_block_end) {
    const std::int32_t cap    = GetParam();
    const std::string content = "xyz" + pattern_bytes(4 * static_cast<std::size_t>(cap) + 3);
    const std::string path    = dir / "in";
    ASSERT_TRUE(write_file(path, content));
    buffered_file owner;
    owner.capacity = cap;
    open_reader(owner, path);
    const std::int64_t base = 3;  // the text starts 3 bytes into the file
    const auto end          = static_cast<std::int64_t>(content.size()) - base;
    file_window window;
    window.attach(owner, base);
    for (const std::int64_t position : {std::int64_t{0}, std::int64_t{1}, std::int64_t{cap},
                                        std::int64_t{cap} + 2, end - 1, end, std::int64_t{1}}) {
        SCOPED_TRACE("from " + std::to_string(position));
        std::string got;
        for (std::int64_t at = position;;) {
            const auto bytes = window.bytes_from(at);
            if (bytes.empty())
                break;
            at += static_cast<std::int64_t>(bytes.size());
            EXPECT_TRUE(at % cap == 0 || at == end) << "a block ends at " << at;
            got.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        }
        EXPECT_TRUE(got == content.substr(static_cast<std::size_t>(base + position)))
            << got.size() << " bytes read";

        std::string exact(3, '\0');
        const bool whole = position + 3 <= end;
        EXPECT_EQ(window.read_exact(position, reinterpret_cast<std::uint8_t*>(exact.data()), 3),
                  whole);
        if (whole) {
            EXPECT_EQ(exact, content.substr(static_cast<std::size_t>(base + position), 3));
        }
    }
    // The owner's reading is where it was: at the file's start.
    EXPECT_EQ(buf_read_char(owner), static_cast<unsigned char>('x'));
    close_reader(owner);
    EXPECT_FALSE(io_failure.failed);
}

INSTANTIATE_TEST_SUITE_P(file_window, file_windows, testing::ValuesIn(capacities),
                         [](const testing::TestParamInfo<std::int32_t>& p) {
                             return "capacity_" + std::to_string(p.param);
                         });

TEST(file_window_failure, is_an_answer_and_no_failed_transfer) {
    reset_io_state();
    temp_dir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(write_file(dir / "in", "some text\n"));
    buffered_file owner;
    open_reader(owner, dir / "in");
    file_window window;
    window.attach(owner, 0);
    close_reader(owner);  // the window's reads now fail (a closed file)
    std::uint8_t byte = 0;
    EXPECT_TRUE(window.bytes_from(0).empty());
    EXPECT_FALSE(window.read_exact(0, &byte, 1));
    EXPECT_FALSE(io_failure.failed);
    EXPECT_FALSE(io_error);
    EXPECT_EQ(io_result, 0);
}

}  // namespace
}  // namespace konvert
