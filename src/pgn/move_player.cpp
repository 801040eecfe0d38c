// Playing the move words of one game on a board of its own; an observer is
// told of each move before it is made.
#include "pgn/move_player.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "chess/board_bits.h"
#include "chess/board_move.h"
#include "chess/kind_steps.h"
#include "chess/make_move.h"
#include "chess/position.h"
#include "chess/target_list.h"
#include "chess/target_order.h"
#include "pgn/san_parser.h"

namespace konvert {

namespace {

// A G30 record stores the half-move count in one byte (and a flag for 128
// and more), so a game must stop short of its 256th half-move.
constexpr int max_played_half_moves = 255;
static_assert(max_played_half_moves < max_half_moves);

// Tells the observer, if any, of half-move n before it is made.
[[gnu::always_inline]] inline void tell(move_observer* observer, const position& board,
                                        const board_move& move, int n) {
    if (observer != nullptr)
        observer->before_move(board, move, n);
}

// Characters by what they can be in a move word of the common shape.
constexpr std::uint8_t file_class                    = 1;  // a-h
constexpr std::uint8_t rank_class                    = 2;  // 1-8
constexpr std::uint8_t mark_class                    = 4;  // + # ! ?
constexpr std::uint8_t piece_class                   = 8;  // K Q R B N
constexpr std::array<std::uint8_t, 256> word_classes = [] {
    std::array<std::uint8_t, 256> classes{};
    for (char c = 'a'; c <= 'h'; ++c)
        classes[static_cast<std::uint8_t>(c)] = file_class;
    for (char c = '1'; c <= '8'; ++c)
        classes[static_cast<std::uint8_t>(c)] = rank_class;
    for (const char c : std::string_view("+#!?"))
        classes[static_cast<std::uint8_t>(c)] = mark_class;
    for (const char c : std::string_view("KQRBN"))
        classes[static_cast<std::uint8_t>(c)] = piece_class;
    return classes;
}();

std::uint8_t class_of(char c) {
    return word_classes[static_cast<std::uint8_t>(c)];
}

// A move word of the common shape, taken apart.
struct plain_word {
    char piece;       // "PNBRQK"
    bool check_mark;  // a "+" among the marks
    int to;           // the destination square
    int hint;         // a file letter or rank digit before the destination, -1 for none
};

// The words most games are written in: a piece letter or none, a file or
// rank hint or none, an "x" or none, the destination, and marks ("e4",
// "Nbd7", "exd5", "Qxe7+", "Rd1#!"); no promotion, no castling. Taken apart
// directly, such a word gives the parts parse_pgn_move finds in it, and its
// check mark is a "+" among the marks. False for any other word.
[[gnu::always_inline]] inline bool split_plain_word(std::string_view word, plain_word& parts) {
    if (word.size() < 2 || word.size() > 8)
        return false;
    std::size_t begin = 0;
    parts.piece       = 'P';
    if (class_of(word[0]) == piece_class) {
        parts.piece = word[0];
        begin       = 1;
    }
    std::size_t end  = word.size();
    parts.check_mark = false;
    while (end > begin && class_of(word[end - 1]) == mark_class) {
        parts.check_mark = parts.check_mark || word[end - 1] == '+';
        --end;
    }
    if (end < begin + 2 || class_of(word[end - 2]) != file_class
        || class_of(word[end - 1]) != rank_class)
        return false;
    parts.to                 = square_of(word[end - 2], word[end - 1]);
    parts.hint               = -1;
    const std::size_t middle = end - 2 - begin;
    const char first         = word[begin];
    if (middle == 0)
        return true;
    if (middle == 1 && first == 'x')
        return true;
    if ((middle == 1 || (middle == 2 && word[begin + 1] == 'x'))
        && (class_of(first) & (file_class | rank_class)) != 0) {
        parts.hint = static_cast<std::uint8_t>(first);
        return true;
    }
    return false;
}

// Half-move n from a word of the common shape for a piece of kind K: the
// search, the long form in `entry`, the observer told, and the move made,
// the steps of parse_pgn_move and make_move with the kind known. False,
// with nothing changed, when no piece is found; the general steps then
// report it.
template <piece_kind K>
[[gnu::always_inline]] inline bool play_plain_word(int n, position& board, plain_word word,
                                                   move_text& entry, move_observer* observer) {
    const std::uint8_t cell = make_cell(K, !board.white_to_move);
    const int to            = word.to;
    const int origin =
        san_steps::search_origin_of<K>(board, cell, to, word.hint, ' ', word.check_mark);
    if (origin < 0)
        return false;
    // The word has no promotion letter: the long form is the text of the
    // squares, and a pawn that reaches the last rank becomes a queen.
    board_move move{origin, to, ' '};
    put_coord_text(entry, piece_letter(K), move);
    bool promotes = false;
    if constexpr (K == pawn) {
        promotes = end_rank(rank_of(to));
        if (promotes)
            move.promotion = 'Q';
    }
    tell(observer, board, move, n);
    if (promotes) {
        move_text text;
        put_coord_text(text, piece_letter(K), move);
        kind_steps::make_move_of<K>(board, move, text);
    } else {
        kind_steps::make_move_of<K>(board, move, entry);
    }
    return true;
}

// Whether the mover's target list holds the move. The board makes castling,
// and a move whose word gives its whole origin, whenever the square test
// passes, without asking the list; the reader plays such a move only when
// the list holds it, as it plays every move found by the search, so that
// each move of a game it keeps is one the database can store (by its place
// in that list).
bool listed(const position& board, const board_move& move) {
    int count = 0;
    return target_place(board, move.from, move.to, move.promotion, count) >= 0;
}

// The same for a long form read without the search: a text the board reads
// as castling (one with an "O") is the king's castling entry or nothing,
// never another piece's move.
bool may_play(const position& board, const board_move& move, const move_text& entry) {
    const bool castling_text = entry.view().find_first_of("Oo0") != std::string_view::npos;
    return listed(board, move)
           && (!castling_text || kind_of(board.board[static_cast<std::size_t>(move.from)]) == king);
}

// A move read without the search that the list does not hold: refused as the
// board refuses a text, with its line for the text in upper case.
void refuse_unlisted(position& board, const move_text& entry, line_sink& sink) {
    move_text text = entry;
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = upper_ascii(text[i]);
    report_illegal(board, text, sink);
    board.illegal = true;
}

// Castling as most games write it, "O-O" or "O-O-O" and marks: the king of
// the side to move on the e-file of its first rank to the g- or c-file, its
// rook along. The word is the long form, as parse_pgn_move hands it on, and
// the move is the king's move as make_san_move reads it, played when the
// king's list holds it (its castling entry). False, with nothing changed, for any other word,
// when the king is not there, or when its list does not hold the move (the
// general steps then refuse it).
bool play_castling(int n, position& board, std::string_view word, move_text& entry,
                   move_observer* observer) {
    std::size_t end = word.size();
    while (end > 0 && class_of(word[end - 1]) == mark_class)
        --end;
    const bool short_side = end == 3 && word[0] == 'O' && word[1] == '-' && word[2] == 'O';
    const bool long_side  = end == 5 && word[0] == 'O' && word[1] == '-' && word[2] == 'O'
                           && word[3] == '-' && word[4] == 'O';
    if (!short_side && !long_side)
        return false;
    const int rank          = board.white_to_move ? 1 : 8;
    const std::uint8_t cell = make_cell(king, !board.white_to_move);
    const board_move move{square_index(5, rank), square_index(long_side ? 3 : 7, rank), ' '};
    if (board.board[static_cast<std::size_t>(move.from)] != cell
        || !target_order::castling_open(board, move.to))
        return false;
    entry = word;
    tell(observer, board, move, n);
    make_move(board, move);
    return true;
}

// play_plain_word with the kind of the word's piece letter, or play_castling.
// The letters are switched on here rather than through kind_steps::with_kind:
// with the lambda in between, the compiler keeps this step out of the loop
// over the words or, forced, keeps more of it in memory (1-4% more
// instructions over a whole run).
[[gnu::always_inline]] inline bool play_plain_word(int n, position& board, std::string_view text,
                                                   move_text& entry, move_observer* observer) {
    plain_word word;
    if (!split_plain_word(text, word))
        return play_castling(n, board, text, entry, observer);
    switch (word.piece) {
        case 'P':
            return play_plain_word<pawn>(n, board, word, entry, observer);
        case 'N':
            return play_plain_word<knight>(n, board, word, entry, observer);
        case 'B':
            return play_plain_word<bishop>(n, board, word, entry, observer);
        case 'R':
            return play_plain_word<rook>(n, board, word, entry, observer);
        case 'Q':
            return play_plain_word<queen>(n, board, word, entry, observer);
        case 'K':
            return play_plain_word<king>(n, board, word, entry, observer);
        default:
            return false;
    }
}

}  // namespace

KONVERT_BIT_COUNT_CLONES
void play_move_words(game_record& game, const move_words& words, line_sink& sink,
                     move_observer* observer) {
    position board;
    init_position(board);
    const int count = words.count < max_move_words ? words.count : max_move_words;
    // Each move played adds one to the count, so word n is the n-th half-move.
    const int playable = count < max_played_half_moves ? count : max_played_half_moves;
    for (int n = 1; n <= playable && !game.omitted; ++n) {
        move_text& entry            = game.moves[static_cast<std::size_t>(n)];
        const std::string_view word = words.words[static_cast<std::size_t>(n)].view();
        // The board's latch is clear here: a set latch omits the game.
        if (play_plain_word(n, board, word, entry, observer))
            continue;
        board_move move;
        const bool found = parse_pgn_move(board, word, game, sink, entry, move);
        if (!game.omitted) {
            // make_san_move of the entry; a move found by a search is already
            // read, and its piece's list holds it.
            if (found || read_to_make(board, entry, sink, move)) {
                if (found || may_play(board, move, entry)) {
                    tell(observer, board, move, n);
                    make_move(board, move);
                } else {
                    refuse_unlisted(board, entry, sink);
                }
            }
            game.omitted = board.illegal;
        }
        if (game.omitted)
            game.reason = omit_reason::illegal_move;
    }
    if (!game.omitted && count > max_played_half_moves) {
        sink.write_line("  Game too long!!");
        game.omitted = true;
        game.reason  = omit_reason::too_many_moves;
    }
    game.half_moves = static_cast<std::int16_t>(board.move_count);
}

}  // namespace konvert
