// Decoding compressed streams and archives with libarchive, on a thread of
// its own.
#include "files/decoded_input.h"

#include <zstd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "base/text_rules.h"
#include "files/archive_library.h"
#include "files/input_open.h"
#include "platform/signals.h"

namespace konvert {

namespace {

// The decoded text travels in blocks of this size; at most this many wait.
constexpr std::size_t block_size = std::size_t{1} << 20;
// With blocks of 1 MiB, at most 4 MiB of decoded text wait in the queue; a decoder that is further
// ahead sleeps in post until take_item makes room.
constexpr int blocks_in_flight   = 4;
// The compressed input is read in blocks of this size.
constexpr std::size_t input_block_size = std::size_t{1} << 20;

// Upper and lower case count the same, so "a.PGN" passes; a name of fewer than four characters
// cannot match and would make the substr below start out of range.
bool ends_in_pgn(std::string_view name) {
    if (name.size() < 4)
        return false;
    const std::string_view tail = name.substr(name.size() - 4);
    return tail[0] == '.' && upper_ascii(tail[1]) == 'P' && upper_ascii(tail[2]) == 'G'
           && upper_ascii(tail[3]) == 'N';
}

// Returns a copy, because the library's text belongs to `a`, which open_archive frees right after
// reporting.
std::string archive_reason(const archive_calls& lib, archive* a, const char* fallback) {
    const char* text = lib.archive_error_string(a);
    return text != nullptr && *text != '\0' ? std::string(text) : std::string(fallback);
}

}  // namespace

// A zstd input answers false, although decode still turns to libarchive when a tar archive turns
// up inside one.
bool uses_archive_library(input_kind kind) {
    return kind != input_kind::plain && kind != input_kind::zstd;
}

decoded_input::~decoded_input() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex, so that a thread that has just tested its wait condition cannot
        // miss the change and fall asleep after the notifications below.
        stopped_ = true;
    }
    room_wake_.notify_all();
    item_wake_.notify_all();
    // The join comes before the close, since the decoding thread may still be reading from
    // `file_`.
    thread_.join();
    if (own_file_ && file_.is_open())
        os_close(file_);
}

// `head` is what the caller has already read from the file. The input's first byte therefore lies
// that far before the current position: with the file at 612 and a head of 512 bytes, `base_` is
// 100. An input that cannot seek keeps base 0.
bool decoded_input::start(os_file file, std::string_view head, input_kind kind, bool seekable) {
    file_     = file;
    seekable_ = seekable;
    base_     = 0;
    if (std::int64_t at = 0; seekable && os_seek(file, 0, SEEK_CUR, at) == 0)
        base_ = at - static_cast<std::int64_t>(head.size());
    // Descriptor 0 is standard input, which the destructor leaves open.
    own_file_ = file.fd != 0;
    kind_     = kind;
    head_.assign(head);
    head_used_ = 0;
    // The decoding thread uses `head_`, `file_` and `base_` without a lock, so they must be set
    // before it starts.
    started_   = thread_.start(&decoded_input::decode_entry, this);
    return started_;
}

void decoded_input::decode_entry(void* self) {
    static_cast<decoded_input*>(self)->decode();
}

// Serves both decoders: libarchive calls it back, and decode_zstd calls it with a null archive. It
// returns 0 at the end of the input and -1 on a failure or a stop. A stop seen here leaves
// `input_error_` alone, which is how decode_zstd comes to report "stopped".
ssize_t decoded_input::read_input(archive* /*a*/, void* self_ptr, const void** block) {
    auto& self = *static_cast<decoded_input*>(self_ptr);
    {
        const std::lock_guard<std::mutex> lock(self.mutex_);
        if (self.stopped_)
            return -1;
    }
    // The head goes out whole, as the first block. The pointer leads into `head_` itself, so
    // `head_` must not change while the decoder still works on that block.
    if (self.head_used_ < self.head_.size()) {
        *block                  = self.head_.data() + self.head_used_;
        const std::size_t count = self.head_.size() - self.head_used_;
        self.head_used_         = self.head_.size();
        self.bytes_in_.fetch_add(static_cast<std::int64_t>(count), std::memory_order_relaxed);
        return static_cast<ssize_t>(count);
    }
    // One buffer serves each read from the file, so a block's bytes hold only until the next call.
    if (self.in_block_.empty())
        self.in_block_.resize(input_block_size);
    std::size_t count = 0;
    const int error   = read_arriving(self.file_, self.seekable_, self.in_block_.data(),
                                      self.in_block_.size(), count, &decoded_input::stopping, &self);
    if (error != 0) {
        self.input_error_ = error;
        return -1;
    }
    // Counts bytes as they are delivered; those read again after a seek count again.
    self.bytes_in_.fetch_add(static_cast<std::int64_t>(count), std::memory_order_relaxed);
    *block = self.in_block_.data();
    return static_cast<ssize_t>(count);
}

std::int64_t decoded_input::seek_input(archive* /*a*/, void* self_ptr, std::int64_t offset,
                                       int whence) {
    auto& self = *static_cast<decoded_input*>(self_ptr);
    // The head holds the input's first bytes: after a move the file is read
    // from the new place on. Places count from the input's first byte,
    // `base_` bytes into the file.
    std::int64_t target = 0;
    // The file stands behind the head, so the decoder's own place is the file's position less the
    // unread head. With the file at 512, none of a 512-byte head used and an offset of 10, the
    // target is 512 - 512 + 10 = 10.
    if (whence == SEEK_CUR) {
        std::int64_t at = 0;
        if (os_seek(self.file_, 0, SEEK_CUR, at) != 0)
            return ARCHIVE_FATAL;
        const auto head_left = static_cast<std::int64_t>(self.head_.size() - self.head_used_);
        target               = at - head_left + offset;
        whence               = SEEK_SET;
    } else {
        // A place counted from the start is shifted by the base; one counted from the end needs no
        // shift. With base 100, a seek to 50 goes to the file's byte 150, and the subtraction at
        // the end gives 50 back.
        target = whence == SEEK_SET ? self.base_ + offset : offset;
    }
    // Without this the next read would deliver the head's bytes instead of those at the new place.
    self.head_used_      = self.head_.size();
    std::int64_t position = 0;
    if (const int error = os_seek(self.file_, target, whence, position); error != 0) {
        self.input_error_ = error;
        return ARCHIVE_FATAL;
    }
    return position - self.base_;
}

// Asked while a read waits for input. It takes the mutex itself, so it must not be called with the
// mutex held.
bool decoded_input::stopping(void* self_ptr) {
    auto& self = *static_cast<decoded_input*>(self_ptr);
    if (stop_signal() != 0)
        return true;
    const std::lock_guard<std::mutex> lock(self.mutex_);
    return self.stopped_;
}

// Reuses blocks that next and read have finished with, so a long text does not allocate one for
// each MiB.
std::vector<std::uint8_t> decoded_input::fresh_block() {
    std::vector<std::uint8_t> block;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!spare_.empty()) {
            block = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    // A spare block may have been cut to its contents, so the full size is restored. Done outside
    // the lock, because resize zeroes the bytes it adds.
    block.resize(block_size);
    return block;
}

// False means that the object is being destroyed and the item was dropped; the caller should then
// give up decoding.
bool decoded_input::post(item&& it) {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Only data blocks wait for room and count towards the limit. The marks for starts, ends,
        // skipped members and failures enter the queue at once.
        if (it.kind == item_kind::data) {
            room_wake_.wait(lock, [&] { return stopped_ || blocks_waiting_ < blocks_in_flight; });
            ++blocks_waiting_;
        }
        if (stopped_)
            return false;
        items_.push_back(std::move(it));
    }
    item_wake_.notify_one();
    return true;
}

// The state of a zstd stream's decoding.
struct zstd_decoding {
    struct stream_free {
        void operator()(ZSTD_DStream* decoder) const { ZSTD_freeDStream(decoder); }
    };
    std::unique_ptr<ZSTD_DStream, stream_free> stream{ZSTD_createDStream()};
    // The compressed bytes taken in stay at hand until the first decoded
    // bytes tell whether they are a tar archive, which libarchive reads.
    std::string taken;
    // While this holds, nothing has been posted, so the input can still be passed to libarchive
    // from its start.
    bool deciding         = true;
    bool started          = false;  // the text has begun
    // Starts at 1 so that an input that ends before anything was decoded counts as cut short.
    // After an error it holds the code that decode_zstd turns into words.
    std::size_t last_hint = 1;      // what the decoder still wants; 0 between frames
    std::vector<std::uint8_t> out;
    // The decoded bytes at the front of `out` that are not posted yet.
    std::size_t filled = 0;
};

bool decoded_input::post_zstd_block(zstd_decoding& z) {
    if (!z.started && !post({item_kind::text_start, {}, {}}))
        return false;
    z.started = true;
    z.out.resize(z.filled);
    if (!post({item_kind::data, std::move(z.out), {}}))
        return false;
    // The old block was moved into the queue, so the decoder needs a new one before it writes
    // again.
    z.out    = fresh_block();
    z.filled = 0;
    return true;
}

// Decodes one piece of input, posting a block whenever `out` is full. A text of 2.5 MiB leaves as
// two full blocks from here and half a block from end_zstd.
decoded_input::zstd_step decoded_input::decode_zstd_piece(zstd_decoding& z, const void* data,
                                                          std::size_t size) {
    if (z.deciding)
        z.taken.append(static_cast<const char*>(data), size);
    ZSTD_inBuffer in{data, size, 0};
    while (in.pos < in.size) {
        ZSTD_outBuffer o{z.out.data() + z.filled, z.out.size() - z.filled, 0};
        // Returns 0 when a frame is complete and written out. Input behind it begins another
        // frame, whose bytes go on in the same text.
        const std::size_t hint = ZSTD_decompressStream(z.stream.get(), &o, &in);
        z.last_hint            = hint;
        if (ZSTD_isError(hint))
            return zstd_step::failed;
        z.filled += o.pos;
        // The kind is judged once there are as many decoded bytes as an input's head has, or when
        // the first frame ends with fewer.
        if (z.deciding && (z.filled >= input_head_size || hint == 0)) {
            z.deciding = false;
            if (kind_of_input(z.out.data(), z.filled) == input_kind::tar)
                return zstd_step::tar;
            // The copy of the compressed bytes served only for starting over, and its memory need
            // not be held for the rest of the stream.
            z.taken.clear();
            z.taken.shrink_to_fit();
        }
        if (!z.deciding && z.filled == z.out.size() && !post_zstd_block(z))
            return zstd_step::stopped;
    }
    return zstd_step::read_on;
}

void decoded_input::end_zstd(zstd_decoding& z) {
    // A hint other than 0 means that the input ended inside a frame.
    if (z.last_hint != 0) {
        post({item_kind::failed, {}, "zstd: the compressed data is cut short"});
        return;
    }
    // A text that never filled a block has not been announced yet. An empty one is announced too,
    // so that the consumer sees one text of no bytes.
    if (!z.started && !post({item_kind::text_start, {}, {}}))
        return;
    if (z.filled > 0) {
        z.out.resize(z.filled);
        post({item_kind::data, std::move(z.out), {}});
    }
    post({item_kind::text_end, {}, {}});
    post({item_kind::end, {}, {}});
}

// False only for a tar archive, with the input set back for libarchive. True means that nothing is
// left to decode, whether the stream ended, failed or was stopped.
bool decoded_input::decode_zstd() {
    zstd_decoding z;
    if (z.stream == nullptr) {
        post({item_kind::failed, {}, "no memory for the decompressor"});
        return true;
    }
    z.out = fresh_block();
    for (;;) {
        const void* in_data = nullptr;
        const ssize_t got   = read_input(nullptr, this, &in_data);
        if (got < 0) {
            post({item_kind::failed,
                  {},
                  input_error_ != 0 ? error_text(input_error_) : std::string("stopped")});
            return true;
        }
        if (got == 0)
            break;
        switch (decode_zstd_piece(z, in_data, static_cast<std::size_t>(got))) {
            case zstd_step::read_on:
                break;
            case zstd_step::tar:
                // Read again from the start, by libarchive.
                head_      = std::move(z.taken);
                // The head now holds all the bytes read so far, so read_input delivers them again
                // without seeking, which works for a pipe too. The file still stands just behind
                // the head, as seek_input expects.
                head_used_ = 0;
                // The same bytes are counted again when they leave the head.
                bytes_in_.store(0, std::memory_order_relaxed);
                return false;
            case zstd_step::stopped:
                return true;
            case zstd_step::failed:
                post({item_kind::failed,
                      {},
                      std::string("zstd: ") + ZSTD_getErrorName(z.last_hint)});
                return true;
        }
    }
    end_zstd(z);
    return true;
}

// A failed read of the input is the real cause when there is one, so its text goes before the
// library's message.
void decoded_input::post_archive_failure(const archive_calls& lib, archive* a,
                                         const char* fallback) {
    std::string reason =
        input_error_ != 0 ? error_text(input_error_) : archive_reason(lib, a, fallback);
    post({item_kind::failed, {}, std::move(reason)});
}

// On failure the reason is already posted and the archive freed, so the caller just returns on
// null.
archive* decoded_input::open_archive(const archive_calls& lib) {
    archive* a = lib.archive_read_new();
    if (a == nullptr) {
        post({item_kind::failed, {}, "no memory for the decompressor"});
        return nullptr;
    }
    // The raw format takes any content as one text, so it is left out here: an archive that no
    // reader recognises then fails instead of passing as a text.
    if (is_archive(kind_)) {
        lib.archive_read_support_format_zip(a);
        lib.archive_read_support_format_7zip(a);
        lib.archive_read_support_format_tar(a);
        lib.archive_read_support_format_gnutar(a);
    } else {
        // A compressed stream holds one text, or a tar archive.
        lib.archive_read_support_format_tar(a);
        lib.archive_read_support_format_gnutar(a);
        lib.archive_read_support_format_raw(a);
        // The raw format does not accept a stream of no bytes; this one does.
        lib.archive_read_support_format_empty(a);
    }
    lib.archive_read_support_filter_all(a);

    lib.archive_read_set_callback_data(a, this);
    lib.archive_read_set_read_callback(a, &decoded_input::read_input);
    if (seekable_)
        lib.archive_read_set_seek_callback(a, &decoded_input::seek_input);
    else if (kind_ == input_kind::seven_zip) {
        // Its index lies at its end, which a stream reaches only once.
        post({item_kind::failed,
              {},
              "a 7z archive cannot be read from a pipe (its index lies at its end); give its "
              "file name"});
        lib.archive_read_free(a);
        return nullptr;
    }
    // Opening already reads input through read_input to find the compression, so a read error can
    // show up here.
    if (lib.archive_read_open1(a) != ARCHIVE_OK) {
        post_archive_failure(lib, a, "the compressed data is damaged or cut short");
        lib.archive_read_free(a);
        return nullptr;
    }
    return a;
}

// Gathers short reads into full blocks. True means that the member was read to its end; false that
// a failure was posted or the consumer has stopped.
bool decoded_input::post_member_data(const archive_calls& lib, archive* a) {
    for (;;) {
        std::vector<std::uint8_t> block = fresh_block();
        std::size_t filled              = 0;
        la_ssize_t n                    = 0;
        while (filled < block.size()
               && (n = lib.archive_read_data(a, block.data() + filled, block.size() - filled)) > 0)
            filled += static_cast<std::size_t>(n);
        // Bytes decoded before an error are posted ahead of the failure, so the consumer still
        // gets them.
        if (filled > 0) {
            block.resize(filled);
            if (!post({item_kind::data, std::move(block), {}}))
                return false;
        }
        if (n < 0) {
            post_archive_failure(lib, a, "the compressed data is damaged or cut short");
            return false;
        }
        // After a full block the loop asks once more: a member of exactly 1 MiB gives one block,
        // then a round that reads nothing and ends here without posting an empty one.
        if (n == 0 && filled < block_size)
            return true;
    }
}

void decoded_input::post_members(const archive_calls& lib, archive* a) {
    // `continue` also clears `first`, so only a stream without a single entry is treated as empty
    // below.
    for (bool first = true;; first = false) {
        archive_entry* entry = nullptr;
        const int status     = lib.archive_read_next_header(a, &entry);
        if (status == ARCHIVE_EOF) {
            // A compressed stream of no bytes holds one empty text.
            if (first && !is_archive(kind_)
                && (!post({item_kind::text_start, {}, {}}) || !post({item_kind::text_end, {}, {}})))
                return;
            post({item_kind::end, {}, {}});
            return;
        }
        // The library's codes fall as they get worse, so entries with a mere warning are still
        // read.
        if (status < ARCHIVE_WARN) {
            post_archive_failure(lib, a, "the archive is damaged or cut short");
            return;
        }
        // Known only once a header has been read. A raw stream's entry has a made-up path and no
        // real file type, so its name stays empty and the two checks below are passed over.
        const bool raw   = lib.archive_format(a) == ARCHIVE_FORMAT_RAW;
        const char* path = lib.archive_entry_pathname(entry);
        std::string name = raw || path == nullptr ? std::string() : std::string(path);
        // Directories are passed over silently; links and other special entries are reported as
        // skipped.
        if (!raw && lib.archive_entry_filetype(entry) != AE_IFREG) {
            if (lib.archive_entry_filetype(entry) != AE_IFDIR
                && !post({item_kind::skipped, {}, std::move(name)}))
                return;
            continue;
        }
        if (!raw && !ends_in_pgn(name)) {
            if (!post({item_kind::skipped, {}, std::move(name)}))
                return;
            continue;
        }
        // When post_member_data fails, no text_end follows: the consumer meets the failure inside
        // the text, or nothing more after a stop.
        if (!post({item_kind::text_start, {}, std::move(name)}) || !post_member_data(lib, a)
            || !post({item_kind::text_end, {}, {}}))
            return;
    }
}

void decoded_input::decode() {
    // A plain zstd stream is decoded by libzstd directly, which is faster;
    // anything else (a tar inside it included) by libarchive.
    if (kind_ == input_kind::zstd && decode_zstd())
        return;
    std::string problem;
    const archive_calls* loaded = archive_library(problem);
    if (loaded == nullptr) {
        // ELIBACC, the system's error for a shared library that cannot be accessed, lets the
        // consumer tell this failure from the others, which are posted without a number.
        post({item_kind::failed, {}, std::move(problem), ELIBACC});
        return;
    }
    archive* a = open_archive(*loaded);
    if (a == nullptr)
        return;
    post_members(*loaded, a);
    loaded->archive_read_free(a);
}

// Items still queued are delivered even after a stop; false comes only when the queue is empty as
// well.
bool decoded_input::take_item(item& it) {
    std::unique_lock<std::mutex> lock(mutex_);
    item_wake_.wait(lock, [&] { return stopped_ || !items_.empty(); });
    if (items_.empty())
        return false;
    it = std::move(items_.front());
    items_.pop_front();
    if (it.kind == item_kind::data) {
        // Frees the block's place and wakes a decoder that waits for room in post.
        --blocks_waiting_;
        room_wake_.notify_one();
    }
    return true;
}

// Moves on to the next text or skipped member. What the caller left unread of the current text is
// taken from the queue and dropped, its blocks going back to the spares.
decoded_input::step decoded_input::next(std::string& name) {
    name.clear();
    // A failure is final and is answered again at each call, since no item follows it.
    if (failed_)
        return step::failed;
    for (;;) {
        item it;
        if (!take_item(it))
            return step::end;
        switch (it.kind) {
            case item_kind::data: {
                const std::lock_guard<std::mutex> lock(mutex_);
                spare_.push_back(std::move(it.bytes));
                continue;
            }
            case item_kind::text_end:
                continue;
            case item_kind::text_start:
                name        = std::move(it.text);
                in_text_    = true;
                current_at_ = 0;
                // Drops the rest of the last block of the text before; its storage stays, so read
                // can pass it on to the spares.
                current_.bytes.clear();
                return step::text;
            case item_kind::skipped:
                name = std::move(it.text);
                return step::skipped;
            case item_kind::end:
                return step::end;
            case item_kind::failed:
                failed_ = true;
                reason_ = std::move(it.text);
                error_  = it.error;
                return step::failed;
        }
    }
}

// Copies from the current block and takes the next only when nothing has been copied yet. With
// requests of 10000 bytes, a block of 1048576 gives 104 full reads and then one of 8576. A count
// of 0 without an error means the end of the text.
int decoded_input::read(void* data, std::size_t size, std::size_t& count) {
    count = 0;
    auto* out = static_cast<std::uint8_t*>(data);
    while (count < size) {
        if (current_at_ < current_.bytes.size()) {
            const std::size_t left = current_.bytes.size() - current_at_;
            const std::size_t n    = left < size - count ? left : size - count;
            std::memcpy(out + count, current_.bytes.data() + current_at_, n);
            current_at_ += n;
            count += n;
            continue;
        }
        // Returns what it has rather than wait for the decoder. Outside a text it must not touch
        // the queue, where the next item may be the following text's start.
        if (count > 0 || !in_text_)
            return 0;
        // No item follows a failure, so take_item would wait in vain.
        if (failed_)
            return EIO;
        item it;
        if (!take_item(it)) {
            in_text_ = false;
            return 0;
        }
        if (it.kind == item_kind::data) {
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                // The used block goes back to fresh_block; before the first block there is no
                // storage worth keeping.
                if (current_.bytes.capacity() != 0)
                    spare_.push_back(std::move(current_.bytes));
            }
            current_.bytes = std::move(it.bytes);
            current_at_    = 0;
            continue;
        }
        if (it.kind == item_kind::failed) {
            failed_ = true;
            reason_ = std::move(it.text);
            error_  = it.error;
            return EIO;
        }
        // The end of the text (nothing else follows a text's data).
        in_text_ = false;
        return 0;
    }
    return 0;
}

}  // namespace konvert
