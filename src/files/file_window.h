// A window onto the file that a reader has open: its blocks read at given
// places, for a search through the text that must leave that reader and the
// records of transfers (io_error, io_result, io_failure) as they are. A read
// that fails is an answer here, not an I/O error of the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "files/buffered_file.h"

namespace konvert {

class file_window {
  public:
    // A window onto the file `source` has open, positions counted from the
    // file's byte `base` (where `source` started). Its blocks are those of a
    // reader of that file starting at `base`: they lie at multiples of the
    // reader's capacity, so that a failing part of the disk fails the same
    // read. The window reads through the source's open file, which must stay
    // open while it is used; attaching again keeps the buffer.
    void attach(const buffered_file& source, std::int64_t base);

    // The bytes from `position` to the end of the block that holds it (read
    // unless it is the block read last). Empty at the end of the file and
    // when the read fails.
    [[nodiscard]] std::span<const std::uint8_t> bytes_from(std::int64_t position);

    // Reads the `count` bytes from `position` on into `into`, past the block
    // buffer; false unless all of them were read.
    [[nodiscard]] bool read_exact(std::int64_t position, std::uint8_t* into,
                                  std::size_t count) const;

  private:
    os_file file_;
    std::int64_t base_     = 0;
    std::int32_t capacity_ = file_buffer_size;
    std::unique_ptr<std::uint8_t[]> block_;
    std::int32_t block_capacity_ = 0;   // the size block_ was made with
    std::int64_t block_start_    = -1;  // -1: no block held
    std::size_t block_size_      = 0;
};

}  // namespace konvert
