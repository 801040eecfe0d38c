// Fuzz entry point: a whole database (index and games file) on arbitrary
// bytes, streamed by the G30 reader through small and large buffers, every
// record it hands out decoded. The reader ends, numbers the games in order,
// hands out exactly the bytes the index names, and finds a problem exactly
// when the two files do not fit together.
#pragma once

#include <array>
#include <cstring>
#include <string>

#include "dump/g30_files.h"
#include "fuzz_support.h"
#include "g30/g30_reader.h"

namespace konvert::fuzz {

namespace detail {

// Entry i of an index file: 32 bits, most significant byte first.
inline std::uint32_t index_entry(fuzz_bytes index, std::size_t i) {
    return std::uint32_t{index[4 * i]} << 24 | std::uint32_t{index[4 * i + 1]} << 16
           | std::uint32_t{index[4 * i + 2]} << 8 | std::uint32_t{index[4 * i + 3]};
}

// The two files of a fuzz input: the first two bytes give the index file's
// length; the index follows, the games file is the rest. False for an input
// shorter than two bytes.
inline bool split_database(fuzz_bytes bytes, fuzz_bytes& index, fuzz_bytes& games) {
    if (bytes.size() < 2)
        return false;
    const std::size_t rest = bytes.size() - 2;
    const std::size_t index_size =
        (std::size_t{bytes[0]} | std::size_t{bytes[1]} << 8) % (rest + 1);
    index = bytes.subspan(2, index_size);
    games = bytes.subspan(2 + index_size);
    return true;
}

// The index entries fit the games file: whole 4-byte entries, the first 0,
// each at least the one before, no record longer than a record can be, the
// last the games file's length.
inline bool files_fit(fuzz_bytes index, std::size_t games_size) {
    if (index.size() < 4 || index.size() % 4 != 0)
        return false;
    const auto entry          = [&index](std::size_t i) { return index_entry(index, i); };
    const std::size_t entries = index.size() / 4;
    if (entry(0) != 0 || entry(entries - 1) != games_size)
        return false;
    for (std::size_t i = 1; i < entries; ++i)
        if (entry(i) < entry(i - 1) || entry(i) - entry(i - 1) > max_g30_record_bytes)
            return false;
    return true;
}

}  // namespace detail

// The input holds both files, as detail::split_database reads them.
inline fuzz_result check_g30_database(fuzz_bytes bytes) {
    fuzz_result result;
    fuzz_bytes index;
    fuzz_bytes games;
    if (!detail::split_database(bytes, index, games))
        return result;
    const memory_file index_file(index);
    const memory_file games_file(games);
    if (!index_file.ok() || !games_file.ok()) {
        result.fail("the database files cannot be made");
        return result;
    }

    constexpr std::array<std::size_t, 5> index_buffers = {4, 5, 7, 64, 1 << 16};
    constexpr std::array<std::size_t, 3> games_buffers = {363, 400, 1 << 18};
    const std::size_t h                                = input_hash(bytes);
    g30_reader reader(index_buffers[h % index_buffers.size()],
                      games_buffers[h / index_buffers.size() % games_buffers.size()]);
    const g30_names names{index_file.name(), games_file.name()};
    g30_files files;
    if (files.open(names) != 0) {
        result.fail("the database files cannot be opened");
        return result;
    }
    files.start(reader, names);
    result.check(reader.games_size() == static_cast<std::int64_t>(games.size()),
                 "the games file's length is misread");

    static g30_game decoded;
    const std::size_t max_steps = index.size() / 4 + 4;
    std::size_t steps           = 0;
    std::int64_t games_seen     = 0;
    bool problem                = false;
    g30_slot slot;
    for (;;) {
        if (++steps > max_steps) {
            result.fail("the reader does not come to an end");
            break;
        }
        const g30_step step = reader.next(slot, h % 2 == 0 || steps % 3 != 0);
        if (step == g30_step::end)
            break;
        if (step == g30_step::failed) {
            result.fail("a read of an in-memory file failed");
            break;
        }
        problem = problem || slot.problem != g30_problem::none;
        if (step != g30_step::game)
            continue;
        result.check(slot.game == ++games_seen, "the games are not numbered in order");
        if (slot.problem != g30_problem::none || slot.bytes.empty())
            continue;
        const bool inside = slot.start >= 0 && slot.start <= slot.end
                            && slot.end <= static_cast<std::int64_t>(games.size());
        result.check(inside, "a game without a problem lies outside the games file");
        if (!inside)
            break;
        result.check(
            slot.bytes.size() == static_cast<std::size_t>(slot.end - slot.start)
                && std::memcmp(slot.bytes.data(), games.data() + slot.start, slot.bytes.size())
                       == 0,
            "a record's bytes are not the games file's");
        (void)decode_g30_record(slot.bytes, decoded);
    }
    if (index.size() >= 4) {
        result.check(games_seen == static_cast<std::int64_t>(index.size() / 4) - 1,
                     "not one game for each index entry after the first");
    }
    result.check(problem != detail::files_fit(index, games.size()),
                 problem ? "a problem found in files that fit together"
                         : "files that do not fit together pass");
    return result;
}

}  // namespace konvert::fuzz
