// The key that tells copies of a game apart from other games: a 128-bit hash
// of a record's stored moves, and for whole games also of its players' names
// and its year, as the record stores them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "base/key_set.h"
#include "g30/g30_decoder.h"

namespace konvert {

enum class key_fields : std::uint8_t {
    game,   // the moves, White, Black and the year
    moves,  // the moves alone
};

// The key of the record `bytes`, whose header fields decode_g30_header has
// read into `header`; `moves_at` is the byte where its moves begin (the
// header's bit_offset / 8). The moves are the half-move count and the move
// section's bytes, which the same moves always give alike; an absent name or
// year differs from every present one.
key128 g30_record_key(std::span<const std::uint8_t> bytes, const g30_game& header,
                      std::size_t moves_at, key_fields fields);

// The keys of the records offered so far, for keeping only the first copy
// of each game: about 24 bytes per distinct record.
class record_copies {
  public:
    explicit record_copies(key_fields fields);
    // True when a record with the same key was offered before; otherwise
    // its key is kept. A record whose header does not decode is never a copy.
    bool seen_before(std::span<const std::uint8_t> record);

  private:
    key_fields fields_;
    key_set keys_;
    std::unique_ptr<g30_game> header_;
};

}  // namespace konvert
