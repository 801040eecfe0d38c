// A compressed stream or an archive, decoded on a thread of its own: the
// decoder fills blocks, the reader takes them as a byte_source. Memory stays
// bounded: at most a few blocks wait between the two.
//
// A compressed stream holds one text (a compressed tar archive holds
// members); an archive holds members, of which those whose name ends in
// ".pgn" (any case) are texts and the others are skipped.
#pragma once

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_source.h"
#include "files/input_kind.h"
#include "platform/os_file.h"
#include "platform/os_thread.h"

struct archive;

namespace konvert {

struct archive_calls;
struct zstd_decoding;

// True for the kinds decoded by libarchive, which is loaded at the first
// need (files/archive_library.h): all but plain text and zstd streams. (A
// zstd stream that holds a tar archive needs it too, found when decoding.)
bool uses_archive_library(input_kind kind);

class decoded_input final : public byte_source {
  public:
    enum class step {
        text,     // a text begins; read() gives its bytes
        skipped,  // an archive member that is not PGN; `name` says which
        end,      // nothing follows
        failed,   // the input cannot be decoded further; reason() says why
    };

    decoded_input() = default;
    ~decoded_input();
    decoded_input(const decoded_input&)            = delete;
    decoded_input& operator=(const decoded_input&) = delete;

    // Starts decoding `file` (closed with this object, unless it is standard
    // input), whose first bytes `head` were read from it already, as `kind`.
    // A `seekable` file (a regular one, also as standard input) may be read
    // at other places too, as archives of some formats need (7z: without it
    // the decoding fails at once, saying so); its places count from where
    // `head` began. False when no thread can be started.
    [[nodiscard]] bool start(os_file file, std::string_view head, input_kind kind, bool seekable);

    // Moves on to the next text or event: the rest of the current text, if
    // any, is passed over. `name` receives the member's name (empty for the
    // one text of a compressed stream).
    step next(std::string& name);

    // The bytes of the current text; `count` is 0 at its end. A failure of
    // the decoding gives EIO (reason() tells more).
    int read(void* data, std::size_t size, std::size_t& count) override;
    std::string_view failure_reason() const override { return reason_; }

    // Why the decoding failed, in the decoder's words, and as an error
    // number: ELIBACC when the decoder's library cannot be loaded, else EIO.
    const std::string& reason() const { return reason_; }
    int error() const { return error_; }
    // The bytes of the input taken in by the decoder so far.
    std::int64_t bytes_in() const { return bytes_in_.load(std::memory_order_relaxed); }

  private:
    enum class item_kind : std::uint8_t { data, text_start, text_end, skipped, end, failed };
    struct item {
        item_kind kind = item_kind::data;
        std::vector<std::uint8_t> bytes;
        std::string text;  // the member's name, or the reason of a failure
        int error = EIO;   // of a failure: EIO, or ELIBACC for a decoder that cannot be loaded
    };

    static void decode_entry(void* self);
    void decode();
    // Decodes a zstd stream; false when it holds a tar archive, whose bytes
    // are then to be read again from the start.
    bool decode_zstd();
    // What the decoding of a piece of a zstd stream comes to.
    enum class zstd_step : std::uint8_t { read_on, tar, stopped, failed };
    zstd_step decode_zstd_piece(zstd_decoding& z, const void* data, std::size_t size);
    // Posts the decoded block (with the text's start before the first);
    // false when the decoding is stopped.
    bool post_zstd_block(zstd_decoding& z);
    // After the last piece: the cut-short failure, or the rest and the end.
    void end_zstd(zstd_decoding& z);
    // libarchive's reading of the input, with the formats of its kind;
    // nullptr when it cannot begin (the failure is posted).
    struct archive* open_archive(const archive_calls& lib);
    // Posts the archive's members, each a text or a skipped name, and the end.
    void post_members(const archive_calls& lib, struct archive* a);
    // Posts the data of the archive's current member; false when the
    // decoding ends here.
    bool post_member_data(const archive_calls& lib, struct archive* a);
    // Posts the failure of the archive's reading: the input's, or else
    // libarchive's reason (`fallback` when it gives none).
    void post_archive_failure(const archive_calls& lib, struct archive* a, const char* fallback);
    bool post(item&& it);
    std::vector<std::uint8_t> fresh_block();
    bool take_item(item& it);
    // The decoder's input callback.
    static ssize_t read_input(struct archive* a, void* self, const void** block);
    static bool stopping(void* self);
    static std::int64_t seek_input(struct archive* a, void* self, std::int64_t offset, int whence);

    os_file file_;
    bool own_file_ = false;
    bool seekable_ = false;
    std::int64_t base_ = 0;  // the file's offset of the input's first byte
    input_kind kind_ = input_kind::plain;
    std::string head_;
    std::size_t head_used_ = 0;
    std::vector<std::uint8_t> in_block_;
    int input_error_ = 0;
    std::atomic<std::int64_t> bytes_in_{0};

    std::mutex mutex_;
    std::condition_variable room_wake_;  // the decoder waits for room
    std::condition_variable item_wake_;  // the reader waits for an item
    std::deque<item> items_;
    std::vector<std::vector<std::uint8_t>> spare_;
    int blocks_waiting_ = 0;
    bool stopped_       = false;

    // The reader's side.
    item current_;
    std::size_t current_at_ = 0;
    bool in_text_           = false;
    bool failed_            = false;
    std::string reason_;
    int error_ = 0;

    os_thread thread_;
    bool started_ = false;
};

}  // namespace konvert
