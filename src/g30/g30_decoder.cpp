// Decoding a G30 game record: the header fields in their fixed order, then
// each move code undone on a replay board, with the piece numbering and the
// target lists the encoder used.
#include "g30/g30_decoder.h"

#include <bit>
#include <cassert>
#include <utility>

#include "base/byte_scan.h"
#include "chess/board_bits.h"
#include "chess/board_move.h"
#include "chess/kind_steps.h"
#include "chess/make_move.h"
#include "chess/nth_square.h"
#include "chess/position.h"
#include "chess/target_list.h"
#include "chess/target_order.h"
#include "g30/g30_layout.h"

namespace konvert {

namespace {

// Reads fields least significant bit first; refuses a field that would run
// past the end of the record.
class bit_reader {
  public:
    explicit bit_reader(std::span<const std::uint8_t> bytes)
        : bytes_(bytes), end_(static_cast<std::int64_t>(bytes.size()) * 8) {}

    // A field is at most 16 bits wide.
    [[nodiscard]] bool read(int width, unsigned& value) {
        if (width > end_ - pos_)
            return false;
        const auto first = static_cast<std::size_t>(pos_ / 8);
        if (first + 4 <= bytes_.size()) {
            // Four bytes from the field's first one hold it whole (7 + 16
            // bits), the first byte in the low bits.
            const std::uint32_t window = load_text_word32(bytes_.data() + first);
            value                      = window >> (pos_ % 8) & ((1u << width) - 1);
            pos_ += width;
            return true;
        }
        value = 0;
        for (int i = 0; i < width; ++i, ++pos_) {
            const unsigned bit = bytes_[static_cast<std::size_t>(pos_ / 8)] >> (pos_ % 8) & 1u;
            value |= bit << i;
        }
        return true;
    }
    // The next 57 bits or more, from the reader's place up; false near the
    // end of the record, where fields are read one by one.
    [[nodiscard]] bool peek_word(std::uint64_t& word) const {
        const auto first = static_cast<std::size_t>(pos_ / 8);
        if (first + 8 > bytes_.size())
            return false;
        word = load_text_word(bytes_.data() + first) >> (pos_ % 8);
        return true;
    }
    // The bits from the reader's place on, lowest first: at least 25 of
    // them, 0 beyond the end of the record. Nothing is consumed.
    std::uint32_t window() const {
        // The place is never negative: its byte and bit by shifts and masks.
        const auto place        = static_cast<std::uint32_t>(pos_);
        const std::size_t first = place >> 3;
        if (first + 4 <= bytes_.size())
            return load_text_word32(bytes_.data() + first) >> (place & 7);
        std::uint32_t window = 0;
        for (std::size_t b = 4; b-- != 0;)
            window = window << 8 | (first + b < bytes_.size() ? bytes_[first + b] : 0u);
        return window >> (place & 7);
    }
    // The number of bits from the reader's place to the end of the record.
    std::int64_t left() const { return end_ - pos_; }
    // Passes over `width` bits, no more than left().
    void skip(int width) { pos_ += width; }
    std::int32_t pos() const { return pos_; }
    std::int64_t end() const { return end_; }
    void seek(std::int32_t pos) { pos_ = pos; }

  private:
    std::span<const std::uint8_t> bytes_;
    std::int64_t end_;
    std::int32_t pos_ = g30_header_bits;
};

g30_status read_text(bit_reader& in, text255& text) {
    text.clear();
    // Eight characters at a time from one word while the record goes on
    // that far; the place after a problem is the same as one by one.
    std::uint64_t word = 0;
    while (in.peek_word(word)) {
        for (int k = 0; k < 8; ++k) {
            const auto c = static_cast<unsigned>(word >> (char_width * k)) & char_mask;
            if (c == 0) {
                in.skip(char_width * (k + 1));
                return text.empty() ? g30_status::empty_text : g30_status::ok;
            }
            if (text.full()) {
                in.skip(char_width * (k + 1));
                return g30_status::text_too_long;
            }
            text.push_back(static_cast<char>(c));
        }
        in.skip(char_width * 8);
    }
    for (;;) {
        unsigned c = 0;
        if (!in.read(char_width, c))
            return g30_status::field_past_end;
        // The encoder leaves a text without characters out, flag and all.
        if (c == 0)
            return text.empty() ? g30_status::empty_text : g30_status::ok;
        if (text.full())
            return g30_status::text_too_long;
        text.push_back(static_cast<char>(c));
    }
}

g30_status read_number(bit_reader& in, int width, std::int16_t& number) {
    unsigned value = 0;
    if (!in.read(width, value))
        return g30_status::field_past_end;
    number = static_cast<std::int16_t>(value);
    return g30_status::ok;
}

g30_status read_code(bit_reader& in, int width, int codes, std::uint8_t& code) {
    unsigned value = 0;
    if (!in.read(width, value))
        return g30_status::field_past_end;
    if (value == 0 || value > static_cast<unsigned>(codes))
        return g30_status::unknown_code;
    code = static_cast<std::uint8_t>(value);
    return g30_status::ok;
}

// The bits from the reader's place up to the next byte boundary are 0.
g30_status read_fill(bit_reader& in) {
    const int j = in.pos() % 8;
    if (j == 0)
        return g30_status::ok;
    unsigned fill = 0;
    if (!in.read(8 - j, fill))
        return g30_status::field_past_end;  // defensive: the byte holding the bit before exists
    return fill == 0 ? g30_status::ok : g30_status::nonzero_fill;
}

g30_status read_header(bit_reader& in, g30_game& out) {
    g30_status s = g30_status::ok;
    if (out.half_moves >= extension_from) {
        unsigned extension = 0;
        if (!in.read(extension_width, extension))
            return g30_status::field_past_end;
        if (extension != extension_value)
            return g30_status::bad_extension;
    }
    const auto has1 = [&](std::uint8_t flag) { return (out.flags1 & flag) != 0; };
    const auto has2 = [&](std::uint8_t flag) { return (out.flags2 & flag) != 0; };
    if (has1(flag_white) && (s = read_text(in, out.white)) != g30_status::ok)
        return s;
    if (has1(flag_black) && (s = read_text(in, out.black)) != g30_status::ok)
        return s;
    if (has1(flag_white_elo) && (s = read_number(in, elo_width, out.white_elo)) != g30_status::ok)
        return s;
    if (has1(flag_black_elo) && (s = read_number(in, elo_width, out.black_elo)) != g30_status::ok)
        return s;
    if (has1(flag_white_title)
        && (s = read_code(in, title_width, title_codes, out.white_title)) != g30_status::ok)
        return s;
    if (has1(flag_black_title)
        && (s = read_code(in, title_width, title_codes, out.black_title)) != g30_status::ok)
        return s;
    if (has1(flag_source) && (s = read_text(in, out.source)) != g30_status::ok)
        return s;
    if (has2(flag_year)) {
        std::int16_t stored = 0;
        if ((s = read_number(in, year_width, stored)) != g30_status::ok)
            return s;
        out.year = static_cast<std::int16_t>(year_base + stored);
    }
    if (has2(flag_result)
        && (s = read_code(in, result_width, result_codes, out.result)) != g30_status::ok)
        return s;
    if (has2(flag_round) && (s = read_number(in, round_width, out.round)) != g30_status::ok)
        return s;
    return read_fill(in);
}

// The encoder's numbering order of the mover's pieces: all queens, then
// knights, rooks, bishops, the king, pawns; each kind by square in the scan
// order a1, a2, ..., h8, which is the order of the square numbers.
//
// The replay keeps each side's number of pieces of every kind as one word,
// a byte per kind in that order (byte 0 the queens, byte 5 the pawns),
// brought up to date by each move without a look at the board's counts, so
// that the mover's number of pieces is one multiplication away. A side has
// at most 16 pieces, so the bytes add up without a carry.
using kind_counts                       = std::uint64_t;
constexpr kind_counts one_of_every_byte = 0x0101010101010101u;
// The kinds in the numbering order, byte k the k-th.
constexpr std::uint64_t kinds_in_order = std::uint64_t{queen} | std::uint64_t{knight} << 8
                                         | std::uint64_t{rook} << 16 | std::uint64_t{bishop} << 24
                                         | std::uint64_t{king} << 32 | std::uint64_t{pawn} << 40;
// One piece of a kind (indexed by the kind; 0 for no piece), as a count.
constexpr std::array<kind_counts, 8> one_piece_of = [] {
    std::array<kind_counts, 8> table{};
    for (int k = 0; k < 6; ++k)
        table[kinds_in_order >> (8 * k) & 0xFF] = kind_counts{1} << (8 * k);
    return table;
}();

// The counts of one side as the sets hold them: at the start and after the
// moves that change more than two cells.
kind_counts counts_of(const board_sets& sets, bool black) {
    const std::size_t colour = black ? black_piece : 0;
    kind_counts counts       = 0;
    for (int k = pawn; k <= king; ++k)
        counts += one_piece_of[static_cast<std::size_t>(k)]
                  * sets.count[colour + static_cast<std::size_t>(k)];
    return counts;
}

// The square of piece n (from 0, below the mover's piece count) of the
// side whose squares and numbers of pieces are the cells from `cells` and
// `counts` on (its kinds with its colour bit); `kind` receives the piece's
// kind. The kinds are passed over in a loop, whose branches the processor
// foresees well (they follow the pieces' kinds, which the branches of the
// moves before tell): forms without it measured slower. With `Deposit`, the
// square is found by the deposit form.
template <bool Deposit>
[[gnu::always_inline]] inline int piece_square(const std::uint64_t* cells,
                                               const std::uint8_t* counts, int n,
                                               piece_kind& kind) {
    constexpr std::array<piece_kind, 6> numbering_order = {queen, knight, rook, bishop, king, pawn};
    std::size_t k                                       = 0;
    while (n >= counts[numbering_order[k]])
        n -= counts[numbering_order[k++]];
    kind = numbering_order[k];
#if defined(KONVERT_BIT_DEPOSIT)
    if constexpr (Deposit)
        return nth_square_deposit(cells[kind], n);
#endif
    return nth_square_plain(cells[kind], n);
}

// The rest of a move code for a piece of kind K on `from`, piece n of the
// mover's c: the place in the piece's target list, in the field after the
// piece value (`raised` by the escape; `bits` holds both fields), then the
// move's text and the move made. `mine` and `theirs` are the two sides'
// counts, kept up to date with the move.
template <piece_kind K>
[[gnu::always_inline]] inline g30_status read_target(bit_reader& in, position& pos, int i,
                                                     move_text& move, g30_move_observer* observer,
                                                     int from, int n, int c, int pw, bool raised,
                                                     std::uint32_t bits, kind_counts& mine,
                                                     kind_counts& theirs) {
    target_order::entry_groups targets;
    target_order::list_in_order<K>(pos, from, targets);
    // The field is one bit shorter where the piece value left room for the
    // escape (n + c below 2^pw); without a branch, as the widths differ from
    // move to move.
    const int tw = code_width(targets.count) - int{(n + c < 1 << pw) & (targets.count > 1)};
    // One test for both fields; the place where the record ends is then
    // found as the fields are read one by one.
    if (pw + tw > in.left()) {
        if (pw <= in.left())
            in.skip(pw);
        return g30_status::moves_past_end;
    }
    in.skip(pw + tw);
    const int k    = static_cast<int>((bits >> pw & ((1u << tw) - 1)) | unsigned{raised} << tw);
    int to         = 0;
    char promotion = ' ';
    if (!targets.at(k, to, promotion))
        return g30_status::no_such_target;
    const board_move made{from, to, promotion};
    const coord_word text = coord_word_of(piece_letter(K), made);
    text.put(move);
    if (observer != nullptr)
        observer->before_move(pos, pos.sets, made, i);
    // Every entry passes the square test, so the board never refuses it; it
    // is made as make_coord_move makes the move's text. A move that changes
    // its two squares alone takes at most the piece on its destination, of
    // the other side; the others are counted anew.
    const std::uint8_t taken = pos.board[static_cast<std::size_t>(to)];
    bool plain               = true;
    if constexpr (K == pawn)
        plain = promotion == ' ' && !kind_steps::en_passant_move(taken, made);
    else if constexpr (K == king)
        plain = !kind_steps::castling_move(made);
    kind_steps::make_move_of<K>(pos, made, text);
    if (plain) {
        theirs -= one_piece_of[taken & 7u];
    } else {
        mine   = counts_of(pos.sets, pos.white_to_move);
        theirs = counts_of(pos.sets, !pos.white_to_move);
    }
    return g30_status::ok;
}

// Undoes one move code on `pos` (the position before half-move i) and makes
// the move.
template <bool Deposit>
[[gnu::always_inline]] inline g30_status read_move(bit_reader& in, position& pos, int i,
                                                   move_text& move, g30_move_observer* observer,
                                                   kind_counts& mine, kind_counts& theirs) {
    const bool black = i % 2 == 0;
    // The cells of one colour are its kinds 1 to 6 with the colour bit.
    const std::size_t colour         = black ? black_piece : 0;
    const std::uint64_t* const cells = &pos.sets.of_cell[colour];
    const int c  = static_cast<int>((mine * one_of_every_byte) >> 40 & 0xFF);  // the bytes' sum
    const int pw = code_width(c);
    // A mover without pieces has a piece value of no bits, which names no
    // piece; with c > 0 every value of pw bits names one (2^pw < 2c).
    if (c == 0)
        return g30_status::no_such_piece;

    // A move code has at most 16 bits, which the window holds whole; past
    // the end of the record it reads 0.
    const std::uint32_t bits = in.window();
    const int v              = static_cast<int>(bits & ((1u << pw) - 1));
    const bool raised        = v >= c;  // the escape: the target is beyond the shortened field
    const int n              = raised ? v - c : v;

    // A piece of the mover, who is the side to move: the replay starts with
    // White and every move made hands the turn on.
    piece_kind kind = no_piece;
    const int from  = piece_square<Deposit>(cells, &pos.sets.count[colour], n, kind);
    return kind_steps::with_kind(
        kind, g30_status::no_such_piece, [&](auto k) __attribute__((always_inline)) {
            return read_target<k.value>(in, pos, i, move, observer, from, n, c, pw, raised, bits,
                                        mine, theirs);
        });
}

// Every field as a game made anew holds it, but the move texts, of which
// only those up to moves_decoded are read: writing all of them again before
// each record would cost as much as decoding the moves of a short game.
void forget_record(g30_game& out) {
    out.flags1     = 0;
    out.flags2     = 0;
    out.half_moves = 0;
    out.white.clear();
    out.black.clear();
    out.source.clear();
    out.white_elo     = 0;
    out.black_elo     = 0;
    out.white_title   = 0;
    out.black_title   = 0;
    out.year          = 0;
    out.result        = 0;
    out.round         = 0;
    out.moves_decoded = 0;
    out.bit_offset    = 0;
}

g30_status decode_header(std::span<const std::uint8_t> bytes, g30_game& out, bit_reader& in) {
    if (bytes.size() < static_cast<std::size_t>(g30_header_bytes))
        return g30_status::too_short;
    if (bytes[0] != g30_record_mark)
        return g30_status::no_record_mark;
    out.flags1     = bytes[1];
    out.flags2     = bytes[2];
    out.half_moves = bytes[3];
    if ((out.flags1 & flags1_reserved) != 0 || (out.flags2 & flags2_reserved) != 0)
        return g30_status::reserved_flags;
    return read_header(in, out);
}

template <bool Deposit>
[[gnu::always_inline]] inline g30_status replay_moves(g30_game& out, bit_reader& in,
                                                      g30_move_observer* observer) {
    position pos;
    init_position(pos);
    kind_counts mine   = counts_of(pos.sets, false);
    kind_counts theirs = counts_of(pos.sets, true);
    for (int i = 1; i <= out.half_moves; ++i) {
        if (const g30_status s = read_move<Deposit>(
                in, pos, i, out.moves[static_cast<std::size_t>(i)], observer, mine, theirs);
            s != g30_status::ok)
            return s;
        std::swap(mine, theirs);
        assert(mine == counts_of(pos.sets, !pos.white_to_move));
        assert(theirs == counts_of(pos.sets, pos.white_to_move));
        out.moves_decoded = i;
        if (observer != nullptr && !observer->after_move(pos, pos.sets, i))
            return g30_status::stopped;
    }
    const std::int32_t last = in.pos();
    if (const g30_status s = read_fill(in); s != g30_status::ok) {
        in.seek(last);
        return s;
    }
    if (in.pos() != in.end())
        return g30_status::trailing_bytes;
    in.seek(last);
    return g30_status::ok;
}

// The replay in its two forms, and the one the processor runs best, chosen
// when the first record is decoded. Each is compiled once more for a replay
// without an observer (a check, a count), which then tests for none.
KONVERT_BIT_COUNT_CLONES
g30_status replay_plain(g30_game& out, bit_reader& in, g30_move_observer* observer) {
    if (observer == nullptr)
        return replay_moves<false>(out, in, nullptr);
    return replay_moves<false>(out, in, observer);
}
#if defined(KONVERT_BIT_DEPOSIT)
KONVERT_BIT_DEPOSIT_TARGET
g30_status replay_deposit(g30_game& out, bit_reader& in, g30_move_observer* observer) {
    if (observer == nullptr)
        return replay_moves<true>(out, in, nullptr);
    return replay_moves<true>(out, in, observer);
}
#endif

g30_status decode_moves(g30_game& out, bit_reader& in, g30_move_observer* observer) {
#if defined(KONVERT_BIT_DEPOSIT)
    static const bool deposit = bit_deposit_fast();
    if (deposit)
        return replay_deposit(out, in, observer);
#endif
    return replay_plain(out, in, observer);
}

}  // namespace

std::int64_t g30_problem_byte(g30_status status, const g30_game& game) {
    switch (status) {
        case g30_status::too_short:
        case g30_status::no_record_mark:
            return 0;
        case g30_status::reserved_flags:
            return (game.flags1 & flags1_reserved) != 0 ? 1 : 2;
        default:
            return game.bit_offset / 8;
    }
}

std::string_view g30_status_text(g30_status status) {
    switch (status) {
        case g30_status::ok:
            return "ok";
        case g30_status::too_short:
            return "shorter than the four header bytes";
        case g30_status::no_record_mark:
            return "byte 0 is not 0x80";
        case g30_status::reserved_flags:
            return "a reserved flag bit is set";
        case g30_status::bad_extension:
            return "the half-move extension does not hold 1";
        case g30_status::field_past_end:
            return "a header field runs past the end of the record";
        case g30_status::text_too_long:
            return "a text field of more than 255 characters";
        case g30_status::empty_text:
            return "a text field without characters";
        case g30_status::unknown_code:
            return "a title or result code not in its table";
        case g30_status::nonzero_fill:
            return "a fill bit is not 0";
        case g30_status::moves_past_end:
            return "the move section runs past the end of the record";
        case g30_status::no_such_piece:
            return "a piece value that names no piece";
        case g30_status::no_such_target:
            return "a target value past the end of the target list";
        case g30_status::trailing_bytes:
            return "bytes behind the last move";
        case g30_status::stopped:
            return "the replay was stopped before the last move";
    }
    return "unknown status";
}

g30_status decode_g30_record(std::span<const std::uint8_t> bytes, g30_game& out,
                             g30_move_observer* observer) {
    const g30_status s = decode_g30_header(bytes, out);
    return s == g30_status::ok ? decode_g30_moves(bytes, out, observer) : s;
}

g30_status decode_g30_header(std::span<const std::uint8_t> bytes, g30_game& out) {
    forget_record(out);
    bit_reader in(bytes);
    const g30_status s = decode_header(bytes, out, in);
    out.bit_offset     = s == g30_status::too_short ? 0 : in.pos();
    return s;
}

g30_status decode_g30_moves(std::span<const std::uint8_t> bytes, g30_game& out,
                            g30_move_observer* observer) {
    bit_reader in(bytes);
    in.seek(out.bit_offset);
    out.moves_decoded  = 0;
    const g30_status s = decode_moves(out, in, observer);
    out.bit_offset     = in.pos();
    return s;
}

}  // namespace konvert
