// Hashing the fields of a record that make it a copy of another.
#include "g30/record_key.h"

#include <array>
#include <cstring>

#include "base/byte_scan.h"
#include "g30/g30_layout.h"

namespace konvert {

namespace {

__extension__ using wide = unsigned __int128;

// The product's two halves folded: every bit of either factor reaches the
// answer.
std::uint64_t fold_product(std::uint64_t a, std::uint64_t b) {
    const wide p = static_cast<wide>(a) * b;
    return static_cast<std::uint64_t>(p) ^ static_cast<std::uint64_t>(p >> 64);
}

// The fields laid one after another, each text with its length in front, so
// that no two different sets of fields give the same bytes.
class key_bytes {
  public:
    void byte(unsigned v) { data_[size_++] = static_cast<std::uint8_t>(v); }
    void text(bool present, std::string_view t) {
        byte(present ? 1 : 0);
        byte(static_cast<unsigned>(t.size()));
        std::memcpy(data_.data() + size_, t.data(), t.size());
        size_ += t.size();
    }
    void bytes(std::span<const std::uint8_t> b) {
        std::memcpy(data_.data() + size_, b.data(), b.size());
        size_ += b.size();
    }
    key128 hash() {
        std::memset(data_.data() + size_, 0, 8);  // the last word's tail
        std::uint64_t h1 = 0x243F6A8885A308D3u ^ size_;
        std::uint64_t h2 = 0x13198A2E03707344u;
        for (std::size_t i = 0; i < size_; i += 8) {
            const std::uint64_t w = load_text_word(data_.data() + i);
            h1                    = fold_product(h1 ^ w, 0x9E3779B97F4A7C15u);
            h2                    = fold_product(h2 ^ w, 0xC2B2AE3D27D4EB4Fu) + h1;
        }
        const std::uint64_t high = fold_product(h1 ^ 0xA4093822299F31D0u, 0xD6E8FEB86659FD93u);
        const std::uint64_t low  = fold_product(h2 ^ high, 0x9FB21C651E98DF25u);
        return {high, low};
    }

  private:
    // Two names of 255 characters, the year, the count, and a record, and
    // the tail of the last word; only the bytes laid are read.
    std::array<std::uint8_t, 2 * 257 + 3 + max_g30_record_bytes + 8> data_;
    std::size_t size_ = 0;
};

}  // namespace

key128 g30_record_key(std::span<const std::uint8_t> bytes, const g30_game& header,
                      std::size_t moves_at, key_fields fields) {
    key_bytes k;
    k.byte(static_cast<unsigned>(header.half_moves));
    if (fields == key_fields::game) {
        k.text((header.flags1 & flag_white) != 0, header.white.view());
        k.text((header.flags1 & flag_black) != 0, header.black.view());
        const bool year = (header.flags2 & flag_year) != 0;
        k.byte(year ? 1 : 0);
        k.byte(year ? static_cast<unsigned>(header.year - year_base) : 0);
    }
    if (moves_at <= bytes.size() && bytes.size() - moves_at <= max_g30_record_bytes)
        k.bytes(bytes.subspan(moves_at));
    return k.hash();
}

record_copies::record_copies(key_fields fields)
    : fields_(fields), header_(std::make_unique<g30_game>()) {}

bool record_copies::seen_before(std::span<const std::uint8_t> record) {
    if (decode_g30_header(record, *header_) != g30_status::ok)
        return false;
    const auto moves_at = static_cast<std::size_t>(header_->bit_offset / 8);
    return !keys_.insert(g30_record_key(record, *header_, moves_at, fields_));
}

}  // namespace konvert
