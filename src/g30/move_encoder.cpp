// Coding each half-move of a game from the position before it, as the game
// reader plays it.
#include "g30/move_encoder.h"

#include <cassert>

#include "base/byte_scan.h"
#include "chess/board_move.h"
#include "chess/kind_steps.h"
#include "chess/make_move.h"
#include "chess/target_list.h"
#include "g30/g30_encoder.h"
#include "g30/g30_layout.h"

namespace konvert {

namespace {

// The place of each kind in the numbering order Q, N, R, B, K, P, indexed by
// the kind bits of a cell; the order is binding, a move is stored by this
// number. -1 for no piece (and the kind value no cell holds).
constexpr std::array<int, 8> kind_order = {
    -1,  // no_piece
    5,   // pawn
    1,   // knight
    3,   // bishop
    2,   // rook
    0,   // queen
    4,   // king
    -1,
};
constexpr int kind_count = 6;

}  // namespace

void list_side_pieces(const position& pos, bool black, side_pieces& out) {
    // One pass gathers each kind's squares in scan order; the kinds are then
    // joined in numbering order.
    std::array<std::array<std::uint8_t, 64>, kind_count> of_kind;
    std::array<int, kind_count> counts{};
    for (int square = 0; square < 64; ++square) {
        const std::uint8_t cell = pos.board[static_cast<std::size_t>(square)];
        const int order         = kind_order[kind_of(cell)];
        if (order < 0 || is_black(cell) != black)
            continue;
        const auto o                                      = static_cast<std::size_t>(order);
        of_kind[o][static_cast<std::size_t>(counts[o]++)] = static_cast<std::uint8_t>(square);
    }
    out.count = 0;
    for (std::size_t order = 0; order < kind_count; ++order)
        for (int i = 0; i < counts[order]; ++i)
            out.squares[static_cast<std::size_t>(out.count++)] =
                of_kind[order][static_cast<std::size_t>(i)];
}

void list_pieces(const position& pos, piece_lists& out) {
    list_side_pieces(pos, false, out.white);
    list_side_pieces(pos, true, out.black);
}

namespace {

// The code of a move from the mover's piece count c, the number n of its
// pieces before the moving one, the number of entries of the piece's target
// list and the place k of the move among them: the piece value in pw bits
// and then the place in tw bits, lowest bit first, one field of at most
// 6 + 5 bits. `width` receives pw + tw.
[[gnu::always_inline]] inline unsigned move_code(int c, int n, int entries, int k, int& width) {
    // Without a branch: whether the escape is free, and whether the place
    // needs it, differ from move to move.
    const int pw         = code_width(c);  // the mover has a piece or two at least
    const int free_value = n + c < 1 << pw ? 1 : 0;
    int tw               = code_width(entries);
    tw -= free_value & (tw > 0 ? 1 : 0);
    const int escaped     = free_value & (k >= 1 << tw ? 1 : 0);
    const int piece_value = n + (c & -escaped);
    const unsigned value  = static_cast<unsigned>(piece_value) & ((1u << pw) - 1);
    const unsigned place  = static_cast<unsigned>(k) & ((1u << tw) - 1);
    width                 = pw + tw;
    return value | place << pw;
}

// kinds_before[kind]: the bytes of the kinds numbered before `kind` in a word
// of counts indexed by kind; kinds_before[0] those of all six kinds (no
// piece comes before every kind).
constexpr std::array<std::uint64_t, 8> kinds_before = [] {
    std::array<std::uint64_t, 8> masks{};
    for (int kind = 0; kind < 8; ++kind)
        for (int other = pawn; other <= king; ++other)
            if (kind == no_piece
                || kind_order[static_cast<std::size_t>(other)]
                       < kind_order[static_cast<std::size_t>(kind)])
                masks[static_cast<std::size_t>(kind)] |= std::uint64_t{0xFF} << (8 * other);
    return masks;
}();

// The sum of the eight bytes of a word (at most 255).
constexpr int byte_sum(std::uint64_t bytes) {
    return static_cast<int>((bytes * 0x0101010101010101u) >> 56);
}

// Appends a code of `width` bits (at most 16) behind the codes. The four
// bytes from the one that holds the first new bit are stored whole: the bits
// below the first new one are kept, and those above the code are 0.
void append_code(move_codes& codes, unsigned code, int width) {
    const auto at          = static_cast<std::uint32_t>(codes.bit_count);  // never negative
    const std::size_t byte = at / 8;
    const unsigned shift   = at % 8;
    // 255 codes of at most 16 bits, and four bytes stored: see max_move_code_bytes.
    assert(byte + 4 <= codes.bytes.size());
    const std::uint32_t word = (codes.bytes[byte] & ((1u << shift) - 1)) | code << shift;
    codes.bytes[byte]        = static_cast<std::uint8_t>(word);
    codes.bytes[byte + 1]    = static_cast<std::uint8_t>(word >> 8);
    codes.bytes[byte + 2]    = static_cast<std::uint8_t>(word >> 16);
    codes.bytes[byte + 3]    = static_cast<std::uint8_t>(word >> 24);
    codes.bit_count += width;
    ++codes.half_moves;
}

}  // namespace

KONVERT_BIT_COUNT_CLONES
bool code_move(move_codes& codes, const position& pos, const board_move& move) {
    const board_sets& sets = pos.sets;
    // Only the pieces of the side to move have targets.
    const std::uint8_t mover = pos.board[static_cast<std::size_t>(move.from)];
    if (pos.illegal || !of_side_to_move(pos, mover))
        return false;
    int entries = 0;
    const int k = kind_steps::with_kind(
        kind_of(mover), -1, [&](auto kind) __attribute__((always_inline)) {
            return kind_steps::place_of<kind.value>(pos, move.from, move.to, move.promotion,
                                                    entries);
        });
    if (k < 0)
        return false;
    // c is the mover's piece count and n the number of its pieces before the
    // moving one in numbering order: every piece of a kind numbered before
    // the mover's kind, and those of its kind on squares before its own. The
    // cells of one colour are its kinds 1 to 6 with the colour bit; their
    // counts, as the bytes of a word, give c and n by sums.
    const std::size_t colour = is_black(mover) ? black_piece : 0;
    static_assert(sizeof sets.count >= 16);
    const std::uint64_t counts = load_text_word(sets.count.data() + colour);
    const int c                = byte_sum(counts & kinds_before[0]);
    const int n                = byte_sum(counts & kinds_before[kind_of(mover)])
                  + count_bits(sets.of_cell[mover] & (square_bit(move.from) - 1));
    int width           = 0;
    const unsigned code = move_code(c, n, entries, k, width);
    append_code(codes, code, width);
    return true;
}

move_coder::move_coder(move_codes& codes) : codes_(codes) {
    codes_.bit_count  = 0;
    codes_.half_moves = 0;
    codes_.uncodable  = false;
}

void move_coder::before_move(const position& pos, const board_move& move, int /*n*/) {
    // Defensive: the reader plays no more half-moves than a record holds,
    // and the codes have room for those alone.
    if (codes_.half_moves >= max_record_half_moves)
        codes_.uncodable = true;
    if (!codes_.uncodable && !code_move(codes_, pos, move))
        codes_.uncodable = true;
}

bool write_g30_move(game_record& game, position& pos, std::int16_t i, line_sink& sink) {
    move_text coord = game.moves[static_cast<std::size_t>(i)];
    san_to_coord(pos, coord, sink);
    if (coord.empty() || kind_from_letter(coord[0]) == no_piece) {
        sink.write_line("Error in write_g30_move");
        return false;
    }
    // A coordinate move: piece letter, origin, destination, and a promotion
    // letter for a pawn that reaches the last rank.
    const board_move move{square_of(coord[1], coord[2]), square_of(coord[3], coord[4]),
                          coord.size() > 5 ? coord[5] : ' '};
    if (!code_move(game.codes, pos, move)) {
        sink.write_line("Error in write_g30_move!!!");
        return false;
    }
    return true;
}

}  // namespace konvert
