// What the fuzz targets share: the input as a PGN file, the outcome of one
// run of a target, and the checks of a written record against the game it
// was made of. Header-only: the ordinary test build replays stored inputs
// through the same entry points.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "base/line_sink.h"
#include "chess/make_move.h"
#include "chess/position.h"
#include "chess/target_list.h"
#include "files/buffered_file.h"
#include "g30/g30_decoder.h"
#include "g30/g30_layout.h"
#include "pgn/game_record.h"

namespace konvert::fuzz {

using fuzz_bytes = std::span<const std::uint8_t>;

// The outcome of one input: empty when every invariant held, else what broke.
struct fuzz_result {
    std::string failure;
    bool ok() const { return failure.empty(); }
    // Keeps the first failure; later checks of the same input add nothing.
    void check(bool holds, std::string_view what) {
        if (!holds)
            fail(what);
    }
    void fail(std::string_view what) {
        if (failure.empty())
            failure = what.empty() ? "failed" : what;
    }
};

// For libFuzzer: a broken invariant is a crash, with its text.
inline int report(const fuzz_result& result) {
    if (!result.ok()) {
        std::fprintf(stderr, "konvert fuzz: %s\n", result.failure.c_str());
        std::abort();
    }
    return 0;
}

// Bytes in an anonymous in-memory file, named by its /proc name; for readers
// that open files by name.
class memory_file {
  public:
    explicit memory_file(fuzz_bytes bytes) {
        fd_              = ::memfd_create("konvert-fuzz", MFD_CLOEXEC);
        std::size_t done = 0;
        while (fd_ >= 0 && done < bytes.size()) {
            const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                return;
            done += static_cast<std::size_t>(n);
        }
        ok_ = fd_ >= 0;
    }
    ~memory_file() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    memory_file(const memory_file&)            = delete;
    memory_file& operator=(const memory_file&) = delete;

    bool ok() const { return ok_; }
    std::string name() const { return "/proc/self/fd/" + std::to_string(fd_); }

  private:
    int fd_  = -1;
    bool ok_ = false;
};

// The bytes as the PGN file of a reader with a buffer of `capacity` bytes:
// an anonymous in-memory file, opened through its /proc name as any PGN file
// is, so that refills and the end of the input behave as in a real run.
class memory_pgn {
  public:
    memory_pgn(fuzz_bytes bytes, std::int32_t capacity) : source_(bytes) {
        reset_io_state();
        if (!source_.ok())
            return;
        file.capacity = capacity;
        open_reader(file, source_.name());
        ok_ = !io_error;
    }
    ~memory_pgn() { close_reader(file); }
    memory_pgn(const memory_pgn&)            = delete;
    memory_pgn& operator=(const memory_pgn&) = delete;

    bool ok() const { return ok_; }
    buffered_file file;

  private:
    memory_file source_;
    bool ok_ = false;
};

// A small number taken from the bytes, so that one input always runs the
// same way (the buffer and line capacities a target picks).
inline std::size_t input_hash(fuzz_bytes bytes) {
    std::size_t h = bytes.size();
    for (const std::uint8_t b : bytes)
        h = h * 31 + b;
    return h;
}

// A text as a record holds it: 7-bit characters, those whose low 7 bits are
// 0 left out.
inline std::string stored_text(std::string_view text) {
    std::string s;
    for (const char c : text)
        if (stored_char(c))
            s.push_back(static_cast<char>(c & char_mask));
    return s;
}

// True when every stored move, converted on a replay board, moves a piece of
// the side to move to an entry of its target list: exactly the games whose
// moves can be coded. (A move whose origin square the PGN text gives in full
// is played without that test, so a game can be read that cannot be coded.)
inline bool moves_in_target_lists(const game_record& game) {
    position replay;
    init_position(replay);
    null_sink quiet;
    for (int i = 1; i <= game.half_moves; ++i) {
        move_text coord = game.moves[static_cast<std::size_t>(i)];
        san_to_coord(replay, coord, quiet);
        if (replay.illegal || coord.size() < 5)
            return false;
        const int from_file  = coord[1] - 'a' + 1;
        const int from_rank  = coord[2] - '0';
        const int to         = square_index(coord[3] - 'a' + 1, coord[4] - '0');
        const char promotion = coord.size() > 5 ? coord[5] : ' ';
        const std::uint8_t cell =
            replay.board[static_cast<std::size_t>(square_index(from_file, from_rank))];
        if (is_black(cell) == replay.white_to_move)
            return false;
        target_list targets;
        generate_targets(replay, from_file, from_rank, targets);
        bool listed = false;
        for (int k = 0; k < targets.count; ++k) {
            const target_entry& e = targets.entries[static_cast<std::size_t>(k)];
            listed                = listed || (e.square == to && e.promotion == promotion);
        }
        if (!listed)
            return false;
        make_coord_move(replay, coord.view());
    }
    return true;
}

// The record of `game` (written by write_g30_game) decodes to its header
// fields and, replayed, to its moves.
inline void check_record(const game_record& game, fuzz_result& result) {
    result.check(game.half_moves >= 0 && game.half_moves <= max_record_half_moves,
                 "half_moves outside 0..255 in a written game");
    result.check(game.byte_count >= g30_header_bytes && game.byte_count <= max_g30_record_bytes,
                 "byte_count outside the record's limits");
    if (!result.ok())
        return;
    const std::span<const std::uint8_t> record(game.game_bytes.data(),
                                               static_cast<std::size_t>(game.byte_count));
    static g30_game g;  // 3 KB of moves; one is enough
    const g30_status status = decode_g30_record(record, g);
    if (status != g30_status::ok) {
        result.fail("the record does not decode: " + std::string(g30_status_text(status)));
        return;
    }
    result.check(g.half_moves == game.half_moves, "decoded half-move count differs");
    result.check(g.white.view() == stored_text(game.white.view()), "decoded white differs");
    result.check(g.black.view() == stored_text(game.black.view()), "decoded black differs");
    result.check(g.source.view() == stored_text(game.source.view()), "decoded source differs");
    result.check(g.white_elo == (game.white_elo > 0 ? game.white_elo % 8192 : 0),
                 "decoded white_elo differs");
    result.check(g.black_elo == (game.black_elo > 0 ? game.black_elo % 8192 : 0),
                 "decoded black_elo differs");
    result.check(g.white_title == table_code(title_table, game.white_title.view()),
                 "decoded white_title differs");
    result.check(g.black_title == table_code(title_table, game.black_title.view()),
                 "decoded black_title differs");
    result.check(g.result == table_code(result_table, game.result.view()),
                 "decoded result differs");
    result.check(g.year == (game.year > year_base ? year_base + (game.year - year_base) % 256 : 0),
                 "decoded year differs");
    result.check(g.round == (game.round > 0 ? game.round % 128 : 0), "decoded round differs");

    // The stored long forms, converted on a replay board as the encoder does.
    position replay;
    init_position(replay);
    null_sink quiet;
    for (int i = 1; i <= game.half_moves && result.ok(); ++i) {
        move_text coord = game.moves[static_cast<std::size_t>(i)];
        san_to_coord(replay, coord, quiet);
        if (replay.illegal || !(g.moves[static_cast<std::size_t>(i)] == coord))
            result.fail("half-move " + std::to_string(i) + " decodes to another move");
        make_coord_move(replay, coord.view());
    }
}

}  // namespace konvert::fuzz
