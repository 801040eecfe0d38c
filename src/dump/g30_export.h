// A decoded game as text: PGN in export format that our own reader turns
// back into the same record, one line of coordinate moves, or one JSON
// object.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "base/fixed_text.h"
#include "dump/san_writer.h"
#include "g30/g30_decoder.h"

namespace konvert {

// Text built in a buffer allocated once. Appending past the capacity drops
// the rest; owners make room before each game (see max_game_text).
class text_out {
  public:
    explicit text_out(std::size_t capacity);
    text_out(const text_out&)            = delete;
    text_out& operator=(const text_out&) = delete;

    void push_back(char c) {
        if (size_ < capacity_)
            data_[size_++] = c;
    }
    void append(std::string_view s);
    // A fixed-capacity text: all N characters are copied at once where
    // there is room for them, and the size grows by the text's length.
    template <std::size_t N>
    void append(const fixed_text<N>& text) {
        if (room() < N) {
            append(text.view());
            return;
        }
        std::memcpy(data_.get() + size_, text.data(), N);
        size_ += text.size();
    }
    void append_number(std::int64_t n);
    void clear() { size_ = 0; }
    // At least `n` bytes of room: the buffer grows (keeping its text) when it
    // has less, and keeps its new size from then on.
    void make_room(std::size_t n);

    // Writing in place, for a writer that has made room: the place after
    // the text, and the text grown by the n characters written there.
    char* tail() { return data_.get() + size_; }
    void grow(std::size_t n) { size_ += n; }

    std::size_t size() const { return size_; }
    std::size_t room() const { return capacity_ - size_; }
    std::string_view view() const { return {data_.get(), size_}; }

  private:
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_;
};

// More than the text of any one game in any format: 255 moves and three
// texts of 255 characters, each character escaped as JSON's six.
inline constexpr std::size_t max_game_text = 16384;

enum class export_format : std::uint8_t { pgn, uci, json };

// The SAN words of a decoded game's moves, entries 1..moves_decoded.
using san_moves = std::array<san_text, 256>;

// Writes each move as SAN while the decoder replays the game: entry i of
// `san` for half-move i. The check mark is told by the position after the
// move, which also says whether the next mover starts in check.
class san_recorder final : public g30_move_observer {
  public:
    san_recorder(san_writer& writer, san_moves& san) : writer_(writer), san_(san) {}
    void before_move(const position& pos, const board_sets& sets, const board_move& move,
                     int i) override;
    bool after_move(const position& pos, const board_sets& sets, int i) override;

  private:
    san_writer& writer_;
    san_moves& san_;
    bool in_check_     = false;  // the side to move is in check before half-move i
    bool mark_pending_ = false;  // the word of half-move i lacks its check mark
};

// The game in PGN export format: the tags Event (the source text), Site,
// Date, Round, White, Black, Result (only when the record has one), the
// Elo ratings and titles the record has, and PlyCount; an empty line; the
// numbered moves wrapped before column 80 and the result; an empty line.
// Values are written so that our reader stores the same bits: an absent or
// empty text as "?", a stored 0 as the value that wrapped to it (year 2056,
// Elo 8192, round 128), and a character that a tag value cannot carry with
// its high bit set (the record keeps 7 bits, so this changes nothing).
// With `match_ply` 0 or more (the ply where a position search matched), a
// comment "{found at ply N}" follows that half-move (ply 0: before the first).
void write_pgn_game(text_out& out, const g30_game& game, const san_moves& san, int match_ply = -1);

// The game's moves as coordinate moves on one line ("e2e4 e7e5 e1g1 e7e8q").
void write_uci_game(text_out& out, const g30_game& game);

// The game as one JSON object on one line: its number, the header fields
// (null when absent; numbers as in the PGN), and the moves as SAN and as
// coordinate moves; with `match_ply` 0 or more, that ply as "match_ply"
// after "plies".
void write_json_game(text_out& out, std::int64_t number, const g30_game& game, const san_moves& san,
                     int match_ply = -1);

// The game in `format`, by one of the three above (`number` is the JSON
// object's game number).
void write_game(text_out& out, export_format format, std::int64_t number, const g30_game& game,
                const san_moves& san, int match_ply = -1);

}  // namespace konvert
