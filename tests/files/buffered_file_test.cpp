// Buffered byte files: every refill and write-out boundary, the byte and long
// writers, replacing files, and failures that must be kept for the run.
#include "files/buffered_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace konvert {
namespace {

using test::read_file;
using test::temp_dir;
using test::write_file;

// Bytes that differ from their neighbours and from the first byte of every
// block, so that a byte from the wrong place shows.
std::string pattern_bytes(std::size_t n) {
    // The values start 7, 138, 18 and run through 251 different ones before they repeat, because
    // 131 and 251 share no factor. Within such a run no byte equals another, so a skipped, doubled
    // or shifted byte changes the comparison.
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 131 + 7) % 251);
    return s;
}

// Asks the file system, so bytes still waiting in a writer's buffer are not counted. A file that
// cannot be examined gives -1, which keeps a missing file apart from an empty one, whose size is
// 0.
std::int64_t size_on_disk(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

class buffered_files : public testing::Test {
  protected:
    // The error records are shared by all files of the run, so they are cleared first: a failure
    // kept from one test would otherwise show in the next. A failed ASSERT here makes googletest
    // skip the test body, so no test works without its directory.
    void SetUp() override {
        reset_io_state();
        ASSERT_TRUE(dir.ok());
    }
    temp_dir dir;
};

// The real capacity and small ones, so that files of a few bytes cross
// several refills; 7 is prime, so the pattern never lines up with a block.
const std::int32_t capacities[] = {file_buffer_size, 1, 3, 7};

// The capacity becomes part of the test's name, as in capacity_7. The underscore is there because
// googletest takes only letters, digits and underscores in such names.
std::string capacity_name(const testing::TestParamInfo<std::int32_t>& info) {
    return "capacity_" + std::to_string(info.param);
}

// Takes the fixture's reset and directory from one base and the capacity from the other; each
// reader test runs once for each entry of capacities.
class reader_boundaries : public buffered_files,
                          public testing::WithParamInterface<std::int32_t> {};

// The end shows only when a call finds no byte left, not when the last byte is handed out. A file
// of 8 bytes therefore gives 8 calls with end_of_input false, and the ninth sets it.
TEST_P(reader_boundaries, every_byte_then_the_end_signal_at_the_next_call) {
    const std::int32_t cap = GetParam();
    // The sizes are an empty file, one exactly full block, and files that end in the middle of a
    // block or on its edge. For capacity 3 they are 0, 3, 8 and 11 bytes.
    for (const std::int64_t size :
         {std::int64_t{0}, std::int64_t{cap}, std::int64_t{cap} + 5, 3 * std::int64_t{cap} + 2}) {
        SCOPED_TRACE("file of " + std::to_string(size) + " bytes");
        const std::string content = pattern_bytes(static_cast<std::size_t>(size));
        const std::string path    = dir / ("in" + std::to_string(size));
        ASSERT_TRUE(write_file(path, content));

        buffered_file f;
        // The capacity is set before the open, so the reader works with small blocks from its
        // first read on.
        f.capacity = cap;
        open_reader(f, path);
        ASSERT_FALSE(io_error);
        std::string got;
        for (std::int64_t call = 1; call <= size; ++call) {
            got.push_back(static_cast<char>(buf_read_char(f)));
            ASSERT_FALSE(f.end_of_input) << "call " << call;
        }
        EXPECT_EQ(got, content);

        // The end: the first byte of the last block read, again on every call.
        const std::int64_t last_block = size == 0 ? 0 : (size - 1) / cap * cap;
        // For 8 bytes and capacity 3 the last block starts at 7 / 3 * 3 = 6, so byte 6 is
        // expected; an exactly full file of 3 bytes gives byte 0. The size - 1 keeps a full last
        // block from being counted as the one after it. The cast to unsigned char matters because
        // pattern values reach 250, which a signed char would turn negative.
        const std::int32_t expected =
            size == 0 ? 0
                      : static_cast<unsigned char>(content[static_cast<std::size_t>(last_block)]);
        for (int again = 0; again < 3; ++again) {
            EXPECT_EQ(buf_read_char(f), expected);
            EXPECT_TRUE(f.end_of_input);
        }
        EXPECT_FALSE(io_error);
        // Closing releases the buffer and leaves the end signal set, so a loop that tests
        // end_of_input also stops on a closed reader.
        close_reader(f);
        EXPECT_TRUE(f.end_of_input);
        EXPECT_EQ(f.buffer, nullptr);
    }
}

// buffer_start and buffer_end are positions in the file, and buffer_end is the last byte held, not
// one past it. With capacity 7 the file has 12 bytes, so the second block covers positions 7 to
// 11.
TEST_P(reader_boundaries, refill_of_a_short_last_block_keeps_the_file_positions) {
    const std::int32_t cap    = GetParam();
    const std::string content = pattern_bytes(static_cast<std::size_t>(cap) + 5);
    const std::string path    = dir / "in";
    ASSERT_TRUE(write_file(path, content));
    buffered_file f;
    f.capacity = cap;
    open_reader(f, path);
    // Uses up exactly the first block. The refill comes with the next call, whose result must be
    // the first byte of the second block.
    for (std::int32_t i = 0; i < cap; ++i)
        buf_read_char(f);
    EXPECT_EQ(buf_read_char(f), static_cast<unsigned char>(content[static_cast<std::size_t>(cap)]));
    // Only a capacity above 5 makes the second block a short one. With capacity 3 the 5 remaining
    // bytes fill a whole block and leave 2 more, so cap + 4 would not be its end.
    if (cap > 5) {
        EXPECT_EQ(f.buffer_start, cap);
        EXPECT_EQ(f.buffer_end, cap + 4);
    }
    close_reader(f);
}

INSTANTIATE_TEST_SUITE_P(buffered_file, reader_boundaries, testing::ValuesIn(capacities),
                         capacity_name);

class writer_boundaries : public buffered_files,
                          public testing::WithParamInterface<std::int32_t> {};

// The writer holds a full buffer back until another byte needs the room, and closing writes
// whatever is left. Sizes of exactly one block, one byte more, and two blocks and a byte put the
// end on both sides of that moment.
TEST_P(writer_boundaries, a_full_buffer_goes_out_only_when_one_more_byte_arrives) {
    const std::int32_t cap = GetParam();
    for (const std::int64_t size :
         {std::int64_t{cap}, std::int64_t{cap} + 1, 2 * std::int64_t{cap} + 1}) {
        SCOPED_TRACE("writer of " + std::to_string(size) + " bytes");
        const std::string content = pattern_bytes(static_cast<std::size_t>(size));
        const std::string path    = dir / ("out" + std::to_string(size));
        buffered_file f;
        f.capacity = cap;
        create_writer(f, path);
        ASSERT_FALSE(io_error);
        for (const char c : content)
            buf_write_byte(f, static_cast<unsigned char>(c));
        // Measured before the close. With capacity 3, writers of 3, 4 and 7 bytes have 0, 3 and 6
        // bytes on disk, so the last 1 to 3 bytes are still pending.
        EXPECT_EQ(size_on_disk(path), (size - 1) / cap * cap);
        close_writer(f);
        EXPECT_FALSE(io_error);
        EXPECT_EQ(read_file(path), content);
        // good_length includes the bytes written by the close, so it is compared only afterwards.
        EXPECT_EQ(f.good_length, size);
    }
}

TEST_P(writer_boundaries, a_flush_writes_the_pending_bytes_and_the_stream_goes_on_in_order) {
    const std::int32_t cap    = GetParam();
    // Just over half a buffer, and never more than a whole one: 1, 2 and 4 bytes for capacities 1,
    // 3 and 7. Nothing has gone out by itself at that point, so the size on disk comes from the
    // flush alone. The cap + 3 bytes that follow force at least one more write-out from the new
    // position.
    const std::size_t first   = static_cast<std::size_t>(cap) / 2 + 1;
    const std::string content = pattern_bytes(first + static_cast<std::size_t>(cap) + 3);
    const std::string path    = dir / "out";
    buffered_file f;
    f.capacity = cap;
    create_writer(f, path);
    for (std::size_t i = 0; i < content.size(); ++i) {
        buf_write_byte(f, static_cast<unsigned char>(content[i]));
        if (i + 1 == first) {
            flush_writer(f);
            EXPECT_EQ(size_on_disk(path), static_cast<std::int64_t>(first));
        }
    }
    close_writer(f);
    // io_failure is tested here because it covers every transfer of the run, while io_error would
    // tell only about the last one.
    EXPECT_FALSE(io_failure.failed);
    EXPECT_EQ(read_file(path), content);
    EXPECT_EQ(f.good_length, static_cast<std::int64_t>(content.size()));
}

INSTANTIATE_TEST_SUITE_P(buffered_file, writer_boundaries, testing::ValuesIn(capacities),
                         capacity_name);

// Bulk writes against one byte at a time, in pieces of every length around
// the capacity: the same file, the same write-outs on the way, the same state.
TEST_P(writer_boundaries, bulk_writes_equal_byte_writes) {
    const std::int32_t cap     = GetParam();
    const std::string content  = pattern_bytes(5 * static_cast<std::size_t>(cap) + 3);
    const auto c               = static_cast<std::size_t>(cap);
    // Pieces below, at and just above the capacity, and one longer than two buffers. With capacity
    // 7 they are 1, 2, 7, 8 and 17 bytes of a content of 38, so the longest arrive as 17, 17 and
    // 4.
    const std::size_t pieces[] = {1, 2, c, c + 1, 2 * c + 3};
    for (const std::size_t piece : pieces) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        buffered_file bytes_f;
        buffered_file bulk_f;
        bytes_f.capacity = cap;
        bulk_f.capacity  = cap;
        // Both names are used again for each piece length; creating the writers empties the files
        // of the pass before, so the sizes compared below start from zero.
        create_writer(bytes_f, dir / "bytes");
        create_writer(bulk_f, dir / "bulk");
        for (std::size_t at = 0; at < content.size(); at += piece) {
            const std::size_t n = std::min(piece, content.size() - at);
            for (std::size_t i = 0; i < n; ++i)
                buf_write_byte(bytes_f, static_cast<unsigned char>(content[at + i]));
            buf_write_bytes(bulk_f, reinterpret_cast<const std::uint8_t*>(content.data() + at), n);
            // The two writers are compared after each piece, not only at the end. Equal files
            // alone would not show a bulk write that sends its bytes out earlier or later than
            // single bytes do. ASSERT stops at the first difference, since later ones would only
            // follow from it.
            ASSERT_EQ(bulk_f.buffer_start, bytes_f.buffer_start) << "after " << at + n;
            ASSERT_EQ(bulk_f.buffer_end, bytes_f.buffer_end);
            ASSERT_EQ(bulk_f.last_pos, bytes_f.last_pos);
            ASSERT_EQ(size_on_disk(dir / "bulk"), size_on_disk(dir / "bytes"));
        }
        close_writer(bytes_f);
        close_writer(bulk_f);
        EXPECT_EQ(read_file(dir / "bulk"), content);
        EXPECT_EQ(bulk_f.good_length, bytes_f.good_length);
    }
}

// A second reader of an open file, from any position: the bytes from there
// to the end, blocks on the grid of a reader from the start, and the first
// reader's file left open and in place.
TEST_P(reader_boundaries, a_shared_reader_reads_from_its_position_on_the_same_blocks) {
    const std::int32_t cap    = GetParam();
    const std::string content = "xyz" + pattern_bytes(4 * static_cast<std::size_t>(cap) + 3);
    const std::string path    = dir / "in";
    ASSERT_TRUE(write_file(path, content));
    buffered_file owner;
    owner.capacity = cap;
    open_reader(owner, path);
    // The text starts 3 bytes into the file.
    const std::int64_t base = 3;
    // The length of the text without the 3 bytes before it, 31 for capacity 7. Positions count
    // from the text's start, so the position equal to this length reads nothing and must signal
    // the end at once.
    const std::int64_t text = static_cast<std::int64_t>(content.size()) - base;
    buffered_file shared;
    for (const std::int64_t position : {std::int64_t{0}, std::int64_t{1}, std::int64_t{cap},
                                        std::int64_t{cap} + 2, text - 1, text}) {
        SCOPED_TRACE("from " + std::to_string(position));
        open_shared_reader(shared, owner, base, position);
        std::string got;
        for (;;) {
            const std::int32_t c = buf_read_char(shared);
            // The signal is tested before the byte is used, because the call that finds the end
            // still returns a value that is not part of the text.
            if (shared.end_of_input)
                break;
            if (got.empty()) {
                // Looked at with the first byte only, while the block of the starting position is
                // still held. From position 9 with capacity 7 that block must start at 7, counted
                // from the text and not from the file.
                EXPECT_EQ(shared.buffer_start % cap, 0);
                EXPECT_LE(shared.buffer_start, position);
            }
            got.push_back(static_cast<char>(c));
        }
        // Compared as a whole; the texts are too long to be shown.
        EXPECT_TRUE(got == content.substr(static_cast<std::size_t>(base + position)))
            << got.size() << " bytes read";
        EXPECT_FALSE(io_failure.failed);
        close_reader(shared);
    }
    // The owner's file is still open, and its reading starts at its beginning.
    EXPECT_EQ(buf_read_char(owner), static_cast<unsigned char>('x'));
    EXPECT_FALSE(owner.end_of_input);
    close_reader(owner);
    EXPECT_FALSE(io_failure.failed);
}

TEST_F(buffered_files, byte_and_long_values_as_stored) {
    struct value_case {
        const char* name;
        bool as_long;
        std::int32_t value;
        std::string bytes;
    };
    // 511 is 0x1FF and keeps FF; 10000 is 0x2710 and is stored as 00 00 27 10. Strings with zero
    // bytes are given a length, because a plain literal would end at the first zero.
    const value_case cases[] = {
        {"byte_511_keeps_its_low_8_bits", false, 511, "\xFF"},
        {"byte_256_is_zero", false, 256, std::string(1, '\0')},
        {"long_0", true, 0, std::string(4, '\0')},
        {"long_10000_most_significant_first", true, 10000, std::string("\0\0\x27\x10", 4)},
        {"long_all_four_bytes_differ", true, 0x12345678, "\x12\x34\x56\x78"},
        // An offset beyond 2 GiB arrives as a negative 32-bit value.
        {"long_offset_above_2_gib", true, static_cast<std::int32_t>(0x80000001u),
         std::string("\x80\0\0\x01", 4)},
    };
    for (const value_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / c.name;
        buffered_file f;
        create_writer(f, path);
        if (c.as_long)
            buf_write_long(f, c.value);
        else
            buf_write_byte(f, c.value);
        close_writer(f);
        EXPECT_EQ(test::hex_bytes(read_file(path)), test::hex_bytes(c.bytes));
    }
}

TEST_F(buffered_files, create_writer_replaces_an_existing_file_and_close_leaves_it_empty) {
    const std::string path = dir / "GAMES.G30";
    ASSERT_TRUE(write_file(path, "old contents"));
    buffered_file f;
    create_writer(f, path);
    EXPECT_FALSE(io_error);
    close_writer(f);
    EXPECT_FALSE(io_error);
    EXPECT_FALSE(io_failure.failed);
    EXPECT_TRUE(test::file_present(path));
    // A missing file would give -1 here, so 0 proves that the old contents went and the new file
    // stayed.
    EXPECT_EQ(size_on_disk(path), 0);
}

TEST_F(buffered_files, a_failed_open_is_kept_after_later_successful_transfers) {
    buffered_file missing;
    open_reader(missing, dir / "missing.pgn");
    EXPECT_TRUE(io_error);
    // Reading after a failed open gives the end signal at the first call, so a read loop ends by
    // itself without looking at io_error.
    buf_read_char(missing);
    EXPECT_TRUE(missing.end_of_input);

    buffered_file out;
    create_writer(out, dir / "out");
    EXPECT_FALSE(io_error);  // the flag tells only the most recent transfer
    close_writer(out);
    close_reader(missing);

    // io_failure still holds the failed open, with its error and file name, although a good create
    // and two closes came after it.
    EXPECT_TRUE(io_failure.failed);
    EXPECT_EQ(io_failure.error, ENOENT);
    EXPECT_EQ(io_failure.file, dir / "missing.pgn");
}

TEST_F(buffered_files, a_write_protected_file_is_not_replaced) {
    const std::string path = dir / "GAMES.I30";
    ASSERT_TRUE(write_file(path, "keep"));
    // Takes away the write permission, which must make create_writer fail with EACCES. This holds
    // only for a user bound by file permissions, so not for root.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    buffered_file f;
    create_writer(f, path);
    EXPECT_TRUE(io_error);
    // Writing to and closing a writer that never opened must neither touch the file nor replace
    // the recorded EACCES.
    buf_write_long(f, 0);
    close_writer(f);
    EXPECT_EQ(read_file(path), "keep");
    EXPECT_EQ(io_failure.error, EACCES);
    EXPECT_EQ(io_failure.file, path);
}

TEST_F(buffered_files, a_full_disk_keeps_the_bytes_that_arrived_in_order) {
    test::small_tmpfs disk(4096);
    // Without the small file system there is no full disk to test, so the test is skipped and
    // gives the reason.
    if (!disk.mounted())
        GTEST_SKIP() << disk.reason();
    const std::string path    = disk / "GAMES.G30";
    const std::string content = pattern_bytes(20000);
    buffered_file f;
    f.capacity = 1000;
    create_writer(f, path);
    ASSERT_FALSE(io_error);
    // The loop goes on long after the 4096 bytes are used up, so the writer has to take further
    // bytes once it is broken. The first failure, ENOSPC, must still be the one recorded.
    for (const char c : content)
        buf_write_byte(f, static_cast<unsigned char>(c));
    close_writer(f);

    EXPECT_TRUE(io_failure.failed);
    EXPECT_EQ(io_failure.error, ENOSPC);
    EXPECT_EQ(io_failure.file, path);
    EXPECT_TRUE(f.broken);
    EXPECT_GT(f.good_length, 0);
    EXPECT_LE(f.good_length, 4096);
    const std::string stored = read_file(path);
    // The file may hold more than good_length, when part of a failed write arrived, but not less.
    // Only the first good_length bytes are promised, so only they are compared.
    ASSERT_GE(static_cast<std::int64_t>(stored.size()), f.good_length);
    EXPECT_EQ(stored.substr(0, static_cast<std::size_t>(f.good_length)),
              content.substr(0, static_cast<std::size_t>(f.good_length)));
}

}  // namespace
}  // namespace konvert
