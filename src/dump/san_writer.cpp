// SAN words that round-trip through parse_pgn_move: each candidate form is
// handed to the real parser on the same position, and the first one that it
// resolves to the move itself is taken.
#include "dump/san_writer.h"

#include <array>
#include <bit>

#include "base/line_sink.h"
#include "chess/kind_steps.h"
#include "chess/target_list.h"
#include "chess/target_order.h"
#include "pgn/san_parser.h"

namespace konvert {

namespace {

// How much of the origin square a word names, in the order they are tried.
enum class origin_hint : std::uint8_t { none, file, rank, square };
constexpr std::array<origin_hint, 4> hints_in_order = {origin_hint::none, origin_hint::file,
                                                       origin_hint::rank, origin_hint::square};

// The squares that share with `from` what the hint names.
std::uint64_t hint_squares(origin_hint hint, int from) {
    constexpr std::uint64_t a_file = 0xFF;                 // squares a1..a8
    constexpr std::uint64_t rank_1 = 0x0101010101010101u;  // squares a1, b1, ..., h1
    switch (hint) {
        case origin_hint::none:
            return ~std::uint64_t{0};
        case origin_hint::file:
            return a_file << (8 * (file_of(from) - 1));
        case origin_hint::rank:
            return rank_1 << (rank_of(from) - 1);
        case origin_hint::square:
            return 0;
    }
    return 0;
}

// Whether the move cannot leave the mover's king attacked, told without
// asking the board after it: the king was not attacked before the move
// (`may_be_in_check` false) and stays where it is, and the move makes no
// en passant capture (which empties two squares). The piece on the
// destination can then only block or take an attacker, and the one line
// that the move can open is the ray from the king through the origin: the
// king is safe unless the first piece on it after the move is a bishop,
// rook or queen of the other side that moves along it.
[[gnu::always_inline]] inline bool keeps_king_safe(const position& pos, const board_move& move,
                                                   piece_kind kind, bool may_be_in_check) {
    if (may_be_in_check || kind == king)
        return false;
    const bool black          = !pos.white_to_move;
    const std::uint64_t kings = pos.sets.of_cell[make_cell(king, black)];
    if (kings == 0 || (kings & (kings - 1)) != 0)
        return false;
    const bool en_passant = kind == pawn && file_of(move.from) != file_of(move.to)
                            && pos.board[static_cast<std::size_t>(move.to)] == 0;
    if (en_passant)
        return false;
    const int king_square = std::countr_zero(kings);
    const int direction =
        target_order::ray_orders
            .direction[static_cast<std::size_t>(king_square)][static_cast<std::size_t>(move.from)];
    if (direction < 0)
        return true;
    const std::uint64_t occupied =
        (pos.sets.occupied() & ~square_bit(move.from)) | square_bit(move.to);
    const int first = first_on_ray(king_square, direction, occupied);
    if (first == 64 || first == move.to)
        return true;
    const std::uint8_t cell = pos.board[static_cast<std::size_t>(first)];
    const auto along        = diagonal_direction(direction) ? bishop : rook;
    return is_black(cell) == black || (kind_of(cell) != queen && kind_of(cell) != along);
}

// Whether another piece of the kind on `pieces` (the mover's included) shares
// a step or a line of the kind with the destination: only such a piece can
// reach it, so only then need the board be searched for rivals.
[[gnu::always_inline]] inline bool may_reach(piece_kind kind, std::uint64_t pieces,
                                             const board_move& move) {
    const auto to              = static_cast<std::size_t>(move.to);
    const std::uint64_t others = pieces & ~square_bit(move.from);
    switch (kind) {
        case knight:
            return (knight_bits[to] & others) != 0;
        case bishop:
            return (line_bits[0][to] & others) != 0;
        case rook:
            return (line_bits[1][to] & others) != 0;
        case queen:
            return ((line_bits[0][to] | line_bits[1][to]) & others) != 0;
        default:
            return true;  // a king also castles
    }
}

// A SAN word put together in a register, a character at a time, and stored
// at once.
class word_bits {
  public:
    void put(char c) {
        bits_ |= std::uint64_t{static_cast<unsigned char>(c)} << (8 * size_);
        ++size_;
    }
    // The end of a SAN word: "x" for a capture, the destination square and
    // a promotion's "=" and letter.
    void put_destination(const board_move& move, bool capture) {
        if (capture)
            put('x');
        bits_ |= square_text_bits(move.to) << (8 * size_);
        size_ += 2;
        if (move.promotion != ' ') {
            put('=');
            put(move.promotion);
        }
    }
    void store(san_text& word) const {
        char chars[8];
        store_text_word(chars, bits_);
        word.assign_padded(chars, size_);
    }

  private:
    std::uint64_t bits_ = 0;
    unsigned size_      = 0;
};

}  // namespace

san_writer::san_writer() : scratch_(std::make_unique<game_record>()) {}

san_text san_writer::write(const position& pos, const board_move& move) {
    san_text word;
    write(pos, move, word);
    return word;
}

void san_writer::write(const position& pos, const board_move& move, san_text& word) {
    if (!write_unmarked(pos, move, true, word) && read_move_gives_check(pos, move))
        word.push_back('+');
}

bool san_writer::write_unmarked(const position& pos, const board_move& move, bool may_be_in_check,
                                san_text& word) {
    // Most moves take the first form at once: no other piece of the kind near
    // the destination, and a king known safe after the move or a pawn's
    // capture. That path calls nothing and keeps little; a king's move has a
    // path of its own, and the others go the whole way.
    const board_sets& sets   = pos.sets;
    const std::uint8_t cell  = pos.board[static_cast<std::size_t>(move.from)];
    const std::uint8_t taken = pos.board[static_cast<std::size_t>(move.to)];
    const auto kind          = static_cast<piece_kind>(kind_of(cell));
    const bool sideways      = kind == pawn && file_of(move.from) != file_of(move.to);
    const bool capture       = taken != 0 || sideways;
    if (kind == king)
        return write_king_move(pos, move, may_be_in_check, word);
    if ((kind != pawn && sets.count[cell] > 1 && may_reach(kind, sets.of_cell[cell], move))
        || !((kind == pawn && capture) || keeps_king_safe(pos, move, kind, may_be_in_check)))
        return write_in_full(pos, move, may_be_in_check, word);
    put_first_form(word, kind, move, capture);
    return false;
}

// A king's step (the lone king of the side to move, no castling, no other
// king to tell it from) is written as its first form unless it steps into
// an attack; the rest goes the whole way.
KONVERT_BIT_COUNT_CLONES
bool san_writer::write_king_move(const position& pos, const board_move& move, bool may_be_in_check,
                                 san_text& word) {
    const board_sets& sets  = pos.sets;
    const std::uint8_t cell = pos.board[static_cast<std::size_t>(move.from)];
    const bool black        = !pos.white_to_move;
    const int files         = file_of(move.to) - file_of(move.from);
    if (is_black(cell) != black || files > 1 || files < -1 || move.promotion != ' '
        || sets.of_cell[cell] != square_bit(move.from)
        || kind_steps::plain_move_leaves_king_attacked(sets, move, black, true))
        return write_in_full(pos, move, may_be_in_check, word);
    put_first_form(word, king, move, pos.board[static_cast<std::size_t>(move.to)] != 0);
    return false;
}

KONVERT_BIT_COUNT_CLONES
bool san_writer::write_in_full(const position& pos, const board_move& move, bool may_be_in_check,
                               san_text& word) {
    const board_sets& sets  = pos.sets;
    const std::uint8_t cell = pos.board[static_cast<std::size_t>(move.from)];
    const auto kind         = static_cast<piece_kind>(kind_of(cell));
    const int from_file     = file_of(move.from);
    const int to_file       = file_of(move.to);

    // Only castling moves a king two files; the board moves the rook as well.
    if (kind == king && from_file == 5 && (to_file == 7 || to_file == 3)) {
        word = to_file == 7 ? "O-O" : "O-O-O";
        return false;
    }

    // The other pieces of the kind that can go there without leaving their
    // king attacked: a word must tell the move apart from theirs. Never a
    // pawn: a push goes to an empty square that no capture reaches, and a
    // capture from a given file can only come from the one rank behind.
    std::uint64_t rivals  = 0;
    std::uint64_t origins = 0;
    if (kind != pawn && sets.count[cell] > 1 && may_reach(kind, sets.of_cell[cell], move)) {
        origins = origins_reaching(pos, cell, move.to);
        for (std::uint64_t others = origins & ~square_bit(move.from); others != 0;
             others &= others - 1) {
            const int square = std::countr_zero(others);
            if (!read_move_leaves_king_attacked(pos, board_move{square, move.to, move.promotion}))
                rivals |= square_bit(square);
        }
    }

    const bool capture =
        pos.board[static_cast<std::size_t>(move.to)] != 0 || (kind == pawn && from_file != to_file);
    // With rivals (a piece, not a pawn) the word needs a hint, and a hint
    // makes parse_pgn_move take the first of the pieces that reach the
    // square, in square order, on the hint's file or rank (see
    // search_origin_of): the first hint that leaves out every rival and
    // finds the mover first is the one the forms below would be asked about
    // until it is found; the whole square otherwise.
    if (rivals != 0) {
        put_hinted_form(word, kind, move, capture, origins, rivals);
        return false;
    }
    // Without rivals the first form tried below is the one parse_pgn_move
    // resolves to this move, and it need not be asked: a pawn's capture names
    // the file, from which one pawn alone can take there, and a word without
    // a hint has one candidate that the search keeps, unless the move leaves
    // the mover's king attacked (the search then drops it, and the forms are
    // tried in turn).
    const bool first_form_resolves =
        rivals == 0
        && ((kind == pawn && capture) || keeps_king_safe(pos, move, kind, may_be_in_check)
            || !read_move_leaves_king_attacked(pos, move));
    if (first_form_resolves) {
        put_first_form(word, kind, move, capture);
        return false;
    }
    return write_asked(pos, move, kind, rivals, capture, word);
}

// The first form of the order below, which needs no hint but a pawn
// capture's file.
[[gnu::always_inline]] inline void san_writer::put_first_form(san_text& word, piece_kind kind,
                                                              const board_move& move,
                                                              bool capture) {
    word_bits bits;
    if (kind != pawn)
        bits.put(piece_letter(kind));
    else if (capture)
        bits.put(file_letter(file_of(move.from)));
    bits.put_destination(move, capture);
    bits.store(word);
}

void san_writer::put_hinted_form(san_text& word, piece_kind kind, const board_move& move,
                                 bool capture, std::uint64_t origins, std::uint64_t rivals) {
    const auto found_first = [&](origin_hint hint) {
        const std::uint64_t squares = hint_squares(hint, move.from);
        const std::uint64_t found   = origins & squares;
        return (rivals & squares) == 0 && found != 0 && std::countr_zero(found) == move.from;
    };
    const bool by_file = found_first(origin_hint::file);
    const bool by_rank = !by_file && found_first(origin_hint::rank);
    word_bits bits;
    bits.put(piece_letter(kind));
    if (!by_rank)
        bits.put(file_letter(file_of(move.from)));
    if (!by_file)
        bits.put(rank_digit(rank_of(move.from)));
    bits.put_destination(move, capture);
    bits.store(word);
}

// The forms in turn, each asked of the reader, until it resolves one to the
// move itself; the whole origin square always fits.
bool san_writer::write_asked(const position& pos, const board_move& move, piece_kind kind,
                             std::uint64_t rivals, bool capture, san_text& word) {
    const int from_file = file_of(move.from);
    // The reader weighs the check mark when it chooses between candidates:
    // a word that it is asked about carries its mark.
    const bool check = read_move_gives_check(pos, move);

    null_sink quiet;
    for (const origin_hint hint : hints_in_order) {
        if (kind == pawn
            && (hint == origin_hint::rank || (hint == origin_hint::none && capture)
                || (hint == origin_hint::file && !capture)))
            continue;
        if (hint != origin_hint::square && (rivals & hint_squares(hint, move.from)) != 0)
            continue;
        word_bits bits;
        if (kind != pawn)
            bits.put(piece_letter(kind));
        if (hint == origin_hint::file || hint == origin_hint::square)
            bits.put(file_letter(from_file));
        if (hint == origin_hint::rank || hint == origin_hint::square)
            bits.put(rank_digit(rank_of(move.from)));
        bits.put_destination(move, capture);
        bits.store(word);
        if (check)
            word.push_back('+');
        // The whole square is taken as given: the last form always fits.
        if (hint == origin_hint::square)
            break;
        scratch_->omitted = false;
        move_text resolved;
        board_move read{};
        parse_pgn_move(pos, word.view(), *scratch_, quiet, resolved, read);
        move_text expected;
        put_coord_text(expected, piece_letter(kind), move);
        if (!scratch_->omitted && resolved == expected)
            break;
    }
    return true;
}

}  // namespace konvert
