// SAN move words to the long form, found on the reader's board.
#include "pgn/san_parser.h"

#include <array>

#include "base/text_rules.h"
#include "chess/move_checks.h"
#include "chess/target_list.h"

namespace konvert {

namespace {

constexpr std::string_view piece_letters = "QRBNK";
constexpr std::string_view kept_at_end   = "12345678QRBN";
constexpr std::string_view promotions    = "QRBN";
constexpr std::string_view square_chars  = "12345678abcdefghABCDEFGH";

bool one_of(std::string_view set, char c) {
    return set.find(c) != std::string_view::npos;
}

// Removes characters from the end while the last is not one of `keep`.
void strip_end(text255& work, std::string_view keep) {
    while (!work.empty() && !one_of(keep, work.back()))
        work.pop_back();
}

// The destination as a square, or -1 when it is not a square text (a
// malformed word); such a destination is looked up in the list's text.
int destination_square(std::string_view destination) {
    if (destination.size() != 2 || destination[0] < 'a' || destination[0] > 'h'
        || destination[1] < '1' || destination[1] > '8')
        return -1;
    return square_index(destination[0] - 'a' + 1, destination[1] - '0');
}

// Does the destination occur in the target list's entries? The entries'
// text is "f3 h3 " or "e8Q e8R e8B e8N "; a square text occurs in it exactly
// at the entries of that square.
bool holds_destination(const target_list& targets, std::string_view destination, int to) {
    if (to >= 0) {
        for (int i = 0; i < targets.count; ++i)
            if (targets.entries[static_cast<std::size_t>(i)].square == to)
                return true;
        return false;
    }
    text255 entries;
    for (int i = 0; i < targets.count; ++i) {
        const target_entry& e = targets.entries[static_cast<std::size_t>(i)];
        entries.append(square_text(file_of(e.square), rank_of(e.square)).view());
        if (e.promotion != ' ')
            entries.push_back(e.promotion);
        entries.push_back(' ');
    }
    return find_text(entries.view(), destination) != 0;
}

move_text long_form(char piece, std::string_view origin, std::string_view destination,
                    std::string_view promotion) {
    move_text text;
    text.push_back(piece);
    text.append(origin);
    text.append(destination);
    text.append(promotion);
    return text;
}

}  // namespace

move_text parse_pgn_move(const position& pos, std::string_view word, game_record& game,
                         line_sink& sink) {
    const bool check_mark = word.find('+') != std::string_view::npos;  // "#" does not count
    // Castling is handed on as written; playing it decides.
    if (contains(word, "O-O"))
        return move_text(word);

    text255 work(word);
    char piece = 'P';
    if (!work.empty() && one_of(piece_letters, work.front())) {
        piece = work.front();
        work.erase_front(1);
    }
    strip_end(work, kept_at_end);  // "+", "#", "!", "?" and the like
    fixed_text<1> promotion;
    if (!work.empty() && one_of(promotions, work.back())) {
        promotion.push_back(work.back());
        work.pop_back();
        strip_end(work, square_chars);  // the "=" of e8=Q
    }
    fixed_text<2> destination;
    const std::size_t cut = work.size() < 2 ? work.size() : 2;
    destination           = work.view().substr(work.size() - cut);
    work.truncate(work.size() - cut);
    strip_end(work, square_chars);  // the "x" of a capture, the "-" or ":" of long notation
    fixed_text<2> hint(work.view().substr(0, 2));

    if (hint.size() == 2)  // a whole origin square: no search, playing it decides
        return long_form(piece, hint, destination, promotion);

    const int to            = destination_square(destination);
    const std::uint8_t cell = make_cell(kind_from_letter(piece), !pos.white_to_move);
    std::array<std::uint8_t, 64> candidates;
    int candidate_count = 0;
    for (int square = 0; square < 64; ++square) {
        if (pos.board[static_cast<std::size_t>(square)] != cell)
            continue;
        const int file = file_of(square);
        const int rank = rank_of(square);
        if (find_text(square_text(file, rank).view(), hint) == 0)
            continue;
        target_list targets;
        generate_targets(pos, file, rank, targets);
        if (!holds_destination(targets, destination, to))
            continue;
        candidates[static_cast<std::size_t>(candidate_count++)] = static_cast<std::uint8_t>(square);
        if (!hint.empty())
            break;  // a file or rank hint takes the first candidate, without the checks
    }

    int origin = -1;
    if (!hint.empty()) {
        if (candidate_count != 0)
            origin = candidates[0];
    } else {
        for (int i = 0; i < candidate_count; ++i) {
            const int square = candidates[static_cast<std::size_t>(i)];
            const move_text move =
                long_form(piece, square_text(file_of(square), rank_of(square)).view(), destination,
                          promotion);
            if (leaves_king_attacked(pos, move))
                continue;
            // The last candidate not dropped is the origin whether or not its
            // move gives check, so the check is only asked of earlier ones,
            // and of the last one when its text could fail to convert (that
            // failure prints a line).
            const bool last = i == candidate_count - 1;
            if ((!last || to < 0) && gives_check(pos, move, sink) == check_mark) {
                origin = square;
                break;
            }
            origin = square;  // the fallback, replaced by any later one
        }
    }

    if (origin < 0) {
        sink.write_line("  Illegal Move!!");
        game.omitted = true;
        return long_form(piece, hint, destination, promotion);
    }
    return long_form(piece, square_text(file_of(origin), rank_of(origin)).view(), destination,
                     promotion);
}

}  // namespace konvert
