// A slow, literal model of the position and its rules: a board of
// two-character cells with a margin round it, the whole move list, and every
// rule written out step by step as the rules of movement state it, with the
// move checks gathering the attacking side's target lists as text. The
// cross-check test compares the fast subsystem with it on many positions.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/fixed_text.h"
#include "chess/position.h"

namespace konvert::literal {

// Keeps a position as plain characters and answers questions about it by walking the board.
// test_squares is the gate that listed targets and played moves both pass, and list_targets writes
// out one piece's targets with it. A long-form move goes through san_to_coord, which turns it into
// coordinate text, and then make_coord_move, which changes the board. The check functions play a
// move on a copy, gather target lists and let king_among search them. list_targets answers only
// for the side to move, so white_to_move must be right before lists are gathered; a set illegal
// flag empties them.
struct cell {
    char colour = '.';
    char piece  = '.';
};

struct literal_position {
    // Indices run from 0 to 10, so a look one step past the edge stays inside the array. A pawn on
    // the a-file reads file 0 for a capture, finds '.' there and matches neither colour.
    std::array<std::array<cell, 11>, 11> board;  // [file][rank], 1..8 on the board
    bool white_to_move = true;
    // Move number n is stored at n % 400: the first move goes to entry 1, the 400th to entry 0,
    // and the 401st overwrites entry 1. The index never reaches 400.
    std::array<move_text, 401> moves;
    std::uint16_t move_count = 0;
    // A latch: a refused move sets it, and no move made afterwards clears it; init does.
    bool illegal             = false;
};

// With move_count 0 this reads entry 0, which init has cleared, so the text is empty before the
// first move.
inline std::string last_move(const literal_position& p) {
    return std::string(p.moves[p.move_count % 400].view());
}

inline char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}
// File 1 added to 'a' - 1 gives 'a', so (5, 4) becomes "e4". The numbers are not checked here;
// callers test the square first or just compare the text.
inline std::string square_name(int file, int rank) {
    return {static_cast<char>('a' - 1 + file), static_cast<char>('0' + rank)};
}

inline void init(literal_position& p) {
    p.white_to_move = true;
    p.illegal       = false;
    p.move_count    = 0;
    for (auto& m : p.moves)
        m.clear();
    // The margin is emptied along with the 64 squares, because the pawn rules read it directly.
    for (auto& file : p.board)
        for (auto& c : file)
            c = {'.', '.'};
    const char* back = "RNBQKBNR";
    for (int f = 1; f <= 8; ++f) {
        p.board[f][1] = {'W', back[f - 1]};
        p.board[f][2] = {'W', 'P'};
        p.board[f][7] = {'B', 'P'};
        p.board[f][8] = {'B', back[f - 1]};
    }
}

// The same position, read through the cell texts of the real one.
inline literal_position from_position(const position& pos) {
    literal_position p;
    for (auto& file : p.board)
        for (auto& c : file)
            c = {'.', '.'};
    for (int f = 1; f <= 8; ++f)
        for (int r = 1; r <= 8; ++r)
            p.board[f][r] = {cell_colour(pos, f, r), cell_piece(pos, f, r)};
    p.white_to_move               = pos.white_to_move;
    p.illegal                     = pos.illegal;
    p.move_count                  = pos.move_count;
    // The last move has to land at the index last_move reads. The earlier moves are not carried
    // over, and the rules here do not need them, since en passant looks at the last move alone.
    p.moves[pos.move_count % 400] = pos.last_move;
    return p;
}

// The range test comes before the board is read, so callers may pass numbers beyond the margin,
// such as a file of -1 from a knight on the a-file. Equal colours refuse an own piece on the
// target. Whose turn it is, how the piece moves and whether its path is free are left to the
// callers.
inline bool test_squares(const literal_position& p, int ff, int fr, int tf, int tr) {
    if (p.illegal)
        return false;
    for (const int n : {ff, fr, tf, tr})
        if (n < 1 || n > 8)
            return false;
    if (p.board[tf][tr].colour == p.board[ff][fr].colour)
        return false;
    return p.board[ff][fr].colour != '.' && p.board[ff][fr].piece != '.';
}

// The result is a four-character head and one entry with a trailing blank for each target: the
// knight on g1 in the starting position gives "Ng1-f3 h3 ". The text passed in must hold a file
// letter, in either case, and a rank digit.
inline std::string list_targets(const literal_position& p, const std::string& square) {
    const int file = upper(square[0]) - 64;
    const int rank = square[1] - 48;
    if (file < 1 || file > 8 || rank < 1 || rank > 8 || p.illegal)
        return "";
    const cell c = p.board[file][rank];
    if (c.colour == '.' || c.piece == '.')
        return "";
    // Pieces of the side not to move have no list, which is why gives_check turns white_to_move
    // back before it gathers.
    if (c.colour != (p.white_to_move ? 'W' : 'B'))
        return "";
    std::string text = std::string(1, c.piece) + square_name(file, rank) + "-";

    const auto format_target = [&](int f, int r) -> std::string {
        return test_squares(p, file, rank, f, r) ? square_name(f, r) + " " : "";
    };
    // One reachable square yields four entries, so e8 becomes "e8Q e8R e8B e8N ".
    const auto format_promotions = [&](int f, int r) -> std::string {
        if (!test_squares(p, file, rank, f, r))
            return "";
        const std::string s = square_name(f, r);
        return s + "Q " + s + "R " + s + "B " + s + "N ";
    };
    const auto walk_ray = [&](int df, int dr) -> std::string {
        std::string out;
        // The loop needs no limit of its own: each direction passed in changes the file or the
        // rank, so test_squares refuses by k = 8 at the latest. An own piece ends the ray before
        // its square is added.
        for (int k = 1;; ++k) {
            const int f = file + k * df, r = rank + k * dr;
            if (!test_squares(p, file, rank, f, r))
                break;
            out += square_name(f, r) + " ";
            // An opposing piece ends the ray after its square was added, so the capture is listed
            // but nothing behind it.
            if (p.board[f][r].colour != '.' && p.board[f][r].colour != c.colour)
                break;
        }
        return out;
    };

    switch (c.piece) {
        case 'N':
            for (const auto& [df, dr] : {std::pair{-1, -2},
                                         {-2, -1},
                                         {-2, +1},
                                         {-1, +2},
                                         {+1, +2},
                                         {+2, +1},
                                         {+2, -1},
                                         {+1, -2}})
                text += format_target(file + df, rank + dr);
            break;
        case 'K': {
            for (const auto& [df, dr] : {std::pair{-1, +1},
                                         {0, +1},
                                         {+1, +1},
                                         {+1, 0},
                                         {+1, -1},
                                         {0, -1},
                                         {-1, -1},
                                         {-1, 0}})
                text += format_target(file + df, rank + dr);
            // Castling is listed as a king move of two files, from e1 to g1 or c1 for White. It
            // asks for empty cells between king and corner, b1 included on the long side, and a
            // rook of the king's colour in the corner.
            const auto castle = [&](bool white, int r) {
                if (p.white_to_move != white || file != 5 || rank != r)
                    return;
                const char colour = white ? 'W' : 'B';
                if (p.board[6][r].colour == '.' && p.board[7][r].colour == '.'
                    && p.board[8][r].colour == colour && p.board[8][r].piece == 'R')
                    text += format_target(7, r);
                if (p.board[2][r].colour == '.' && p.board[3][r].colour == '.'
                    && p.board[4][r].colour == '.' && p.board[1][r].colour == colour
                    && p.board[1][r].piece == 'R')
                    text += format_target(3, r);
            };
            castle(true, 1);
            castle(false, 8);
            break;
        }
        case 'B':
            for (const auto& [df, dr] : {std::pair{-1, +1}, {+1, +1}, {+1, -1}, {-1, -1}})
                text += walk_ray(df, dr);
            break;
        case 'R':
            for (const auto& [df, dr] : {std::pair{0, +1}, {+1, 0}, {0, -1}, {-1, 0}})
                text += walk_ray(df, dr);
            break;
        case 'Q':
            for (const auto& [df, dr] : {std::pair{-1, +1},
                                         {0, +1},
                                         {+1, +1},
                                         {+1, 0},
                                         {+1, -1},
                                         {0, -1},
                                         {-1, -1},
                                         {-1, 0}})
                text += walk_ray(df, dr);
            break;
        case 'P': {
            const bool white   = c.colour == 'W';
            const int forward  = white ? 1 : -1;
            const char other   = white ? 'B' : 'W';
            const int ahead    = rank + forward;
            // For a pawn already on its last rank, ahead is 9 or 0. The margin cell there reads as
            // empty, and test_squares then refuses the square, so nothing is added.
            const bool on_last = white ? ahead >= 8 : ahead <= 1;
            if (p.board[file][ahead].colour == '.')
                text += on_last ? format_promotions(file, ahead) : format_target(file, ahead);
            for (const int f : {file - 1, file + 1})
                if (p.board[f][ahead].colour == other)
                    text += on_last ? format_promotions(f, ahead) : format_target(f, ahead);
            // En passant is recognised from the last move's text alone. For a white pawn on e5 the
            // expected texts are "Pd7d5" and "Pf7f5", and a match on the first adds d6.
            for (const int f : {file - 1, file + 1}) {
                const std::string expected =
                    "P" + square_name(f, rank + 2 * forward) + square_name(f, rank);
                if (last_move(p) == expected)
                    text += format_target(f, ahead);
            }
            // Both cells are tested, because a pawn may not jump over a piece on the square
            // between.
            if (white && rank == 2 && p.board[file][3].colour == '.'
                && p.board[file][4].colour == '.')
                text += format_target(file, 4);
            if (!white && rank == 7 && p.board[file][6].colour == '.'
                && p.board[file][5].colour == '.')
                text += format_target(file, 5);
            break;
        }
        default:
            break;
    }
    // A length of 4 means that just the head was written, so a piece without targets gives the
    // same empty text as an empty square.
    return text.size() == 4 ? "" : text;
}

inline bool is_rank_digit(char c) {
    return c >= '1' && c <= '8';
}

// Rewrites `text` in place; console lines are appended to `console`, each
// followed by a line break.
inline void san_to_coord(literal_position& p, std::string& text, std::string& console) {
    // Once the latch is set the text is emptied without a console line, so later moves do not
    // repeat the refusal.
    if (p.illegal) {
        text.clear();
        return;
    }
    for (char& ch : text)
        ch = upper(ch == '0' ? 'O' : ch);
    bool found = false;
    int ff = 0, fr = 0, tf = 0, tr = 0;
    // A single O is enough to take the text as castling. Exactly two mean the short side; one,
    // three or more mean the long side.
    if (text.find('O') != std::string::npos) {
        int count = 0;
        for (const char ch : text)
            count += ch == 'O';
        ff    = 5;
        tf    = count == 2 ? 7 : 3;
        fr    = p.white_to_move ? 1 : 8;
        tr    = fr;
        found = true;
    } else {
        // The target square is found from the end, which skips check signs and promotion letters.
        // In "NG1XF3" the last rank digit is at position 6, giving f3; the search goes on from
        // position 4, passes the X and stops at position 3, giving g1.
        int pos = static_cast<int>(text.size());  // 1-based position of the character looked at
        while (pos >= 1 && !is_rank_digit(text[pos - 1]))
            --pos;
        // Two squares take at least four characters, so "NF3", whose digit is at position 3, is
        // refused without looking for an origin.
        if (pos >= 4) {
            tr       = text[pos - 1] - 48;
            tf       = upper(text[pos - 2]) - 64;
            int pos2 = pos - 2;
            while (pos2 >= 1 && !is_rank_digit(text[pos2 - 1]))
                --pos2;
            if (pos2 >= 2) {
                fr    = text[pos2 - 1] - 48;
                ff    = upper(text[pos2 - 2]) - 64;
                found = true;
            }
        }
    }
    if (found && test_squares(p, ff, fr, tf, tr)) {
        const cell origin = p.board[ff][fr];
        // The piece letter comes from the board and not from the text, so "QE2E4" with a pawn on
        // e2 becomes "Pe2e4".
        std::string result =
            std::string(1, origin.piece) + square_name(ff, fr) + square_name(tf, tr);
        if (origin.piece == 'P' && (tr == 1 || tr == 8)) {
            // The promotion letter counts only as the very last character: "PE7E8N" gives a
            // knight, while "PE7E8N+" ends in a sign and gives a queen.
            const char last = text.back();
            result += last == 'N' || last == 'B' || last == 'R' || last == 'Q' ? last : 'Q';
        }
        text = result;
        return;
    }
    // The line must be written before the text is cleared. It shows the text in upper case and the
    // count of moves made so far.
    console += "  move: " + std::to_string(p.move_count) + "." + text + " illegal!!\n";
    p.illegal = true;
    text.clear();
}

// The first character is never read, so the piece that moves is whatever stands on the origin
// square. A refusal changes nothing but the latch.
inline void make_coord_move(literal_position& p, std::string text) {
    if (text.size() > 10)
        text.resize(10);
    if (text.size() < 5 || p.illegal) {
        p.illegal = true;
        return;
    }
    const int ff = upper(text[1]) - 64, fr = text[2] - 48;
    const int tf = upper(text[3]) - 64, tr = text[4] - 48;
    if (!test_squares(p, ff, fr, tf, tr)) {
        p.illegal = true;
        return;
    }
    ++p.move_count;
    // This has to be worked out before any cell changes, because it depends on the target being
    // empty.
    const bool en_passant =
        p.board[ff][fr].piece == 'P' && p.board[tf][tr].piece == '.' && ff != tf;
    // A king going from the e-file to c or g on rank 1 or 8 brings the corner cell along, whatever
    // it holds: h1 goes to f1, a1 to d1.
    for (const int r : {1, 8}) {
        if (fr == r && tr == r && ff == 5 && p.board[ff][fr].piece == 'K') {
            if (tf == 3) {
                p.board[4][r] = p.board[1][r];
                p.board[1][r] = {'.', '.'};
            }
            if (tf == 7) {
                p.board[6][r] = p.board[8][r];
                p.board[8][r] = {'.', '.'};
            }
        }
    }
    // The captured pawn stands on the target's file and the origin's rank: e5 to d6 empties d5.
    if (en_passant)
        p.board[tf][fr] = {'.', '.'};
    p.board[tf][tr] = p.board[ff][fr];
    p.board[ff][fr] = {'.', '.'};
    const char last = text.back();
    if (text.size() > 5 && (last == 'N' || last == 'B' || last == 'R' || last == 'Q'))
        p.board[tf][tr].piece = last;
    p.white_to_move             = !p.white_to_move;
    // The count was raised above, so this is the entry last_move will read.
    p.moves[p.move_count % 400] = text;
}

inline void make_san_move(literal_position& p, std::string text, std::string& console) {
    if (text.size() > 10)
        text.resize(10);
    // A refusal leaves the text empty, and make_coord_move then refuses it for being shorter than
    // five characters.
    san_to_coord(p, text, console);
    make_coord_move(p, text);
}

// The gathered target entries: texts of at most 254 characters, a piece's
// entries never split between two of them.
inline bool king_among(const std::string& king_square, const std::vector<std::string>& pieces) {
    // Searching for an empty text succeeds at position 0, so without this test a board lacking
    // that king would report an attack.
    if (king_square.empty())
        return false;  // no king of the king's colour
    std::vector<std::string> texts(1);
    for (const std::string& entries : pieces) {
        // With 250 characters collected, an entry group of 6 would make 256 and so opens a new
        // text.
        if (texts.back().size() + entries.size() >= 255)
            texts.emplace_back();
        texts.back() += entries;
    }
    for (const std::string& t : texts)
        if (t.find(king_square) != std::string::npos)
            return true;
    return false;
}

// After the move it is the opponent's turn, so list_targets answers for the attacker without a
// change of side. A refused move sets the latch in the copy, which empties the lists, and the
// result is false.
inline bool leaves_king_attacked(const literal_position& pos, const std::string& move) {
    literal_position copy = pos;
    make_coord_move(copy, move);
    const char attacking = copy.white_to_move ? 'W' : 'B';
    const char king      = copy.white_to_move ? 'B' : 'W';
    std::string king_square;
    std::vector<std::string> gathered;
    for (int r = 1; r <= 8; ++r) {
        for (int f = 1; f <= 8; ++f) {
            const cell c = copy.board[f][r];
            if (c.colour == king && c.piece == 'K')
                king_square = square_name(f, r);
            if (c.colour == attacking && c.piece != 'P') {
                const std::string list = list_targets(copy, square_name(f, r));
                // Dropping the four-character head leaves the bare entries, "f3 h3 " from "Ng1-f3
                // h3 ".
                gathered.push_back(list.size() > 4 ? list.substr(4) : "");
            }
        }
    }
    return king_among(king_square, gathered);
}

// The move is given in long form, and a refusal while converting it adds its line to the console
// and yields false. The position passed in is not changed.
inline bool gives_check(const literal_position& pos, const std::string& move,
                        std::string& console) {
    literal_position copy = pos;
    make_san_move(copy, move, console);
    const char attacking = copy.white_to_move ? 'B' : 'W';
    const char king      = copy.white_to_move ? 'W' : 'B';
    // The colours are picked first, while the side to move is still the opponent. The turn then
    // goes back to the mover, because list_targets answers only for that side.
    copy.white_to_move   = !copy.white_to_move;
    std::string king_square;
    std::vector<std::string> gathered;
    for (int r = 1; r <= 8; ++r) {
        for (int f = 1; f <= 8; ++f) {
            const cell c = copy.board[f][r];
            if (c.colour == king && c.piece == 'K')
                king_square = square_name(f, r);
            if (c.colour != attacking)
                continue;
            // A pawn's list also holds its straight steps, which attack nothing, so its two
            // diagonal squares are tested directly, whether empty or occupied by the other side.
            if (c.piece == 'P') {
                const int ahead = r + (attacking == 'W' ? 1 : -1);
                std::string entries;
                for (const int tf : {f - 1, f + 1})
                    if (test_squares(copy, f, r, tf, ahead))
                        entries += square_name(tf, ahead) + " ";
                gathered.push_back(entries);
            } else {
                const std::string list = list_targets(copy, square_name(f, r));
                gathered.push_back(list.size() > 4 ? list.substr(4) : "");
            }
        }
    }
    return king_among(king_square, gathered);
}

}  // namespace konvert::literal
