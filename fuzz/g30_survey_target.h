// Fuzz entry point: the survey of a whole database (index and games file) on
// arbitrary bytes. It names damage, or a cut that leaves a sound database; it
// finds a database sound exactly when its files fit together and every
// record decodes (a games file that ends in 4 zero bytes or more is taken
// for lost data even then); and a sound database is left as it is.
#pragma once

#include <cstring>

#include "fuzz_support.h"
#include "g30/g30_decoder.h"
#include "g30/g30_survey.h"
#include "g30_database_target.h"

namespace konvert::fuzz {

namespace detail {

class bytes_source final : public byte_source {
  public:
    explicit bytes_source(fuzz_bytes bytes) : bytes_(bytes) {}
    int read(void* data, std::size_t size, std::size_t& count) override {
        count = std::min(size, bytes_.size() - pos_);
        if (count != 0)
            std::memcpy(data, bytes_.data() + pos_, count);
        pos_ += count;
        return 0;
    }

  private:
    fuzz_bytes bytes_;
    std::size_t pos_ = 0;
};

inline g30_survey survey_bytes(fuzz_bytes index, fuzz_bytes games, fuzz_result& result) {
    bytes_source i(index), g(games);
    g30_survey s;
    result.check(survey_g30_database(i, static_cast<std::int64_t>(index.size()), g,
                                     static_cast<std::int64_t>(games.size()), true, s)
                     == 0,
                 "a read of memory failed");
    return s;
}

// Every record the index names decodes (the files fit together).
inline bool every_record_decodes(fuzz_bytes index, fuzz_bytes games) {
    static g30_game decoded;
    const auto entry = [&index](std::size_t i) { return index_entry(index, i); };
    for (std::size_t i = 1; i < index.size() / 4; ++i)
        if (decode_g30_record(games.subspan(entry(i - 1), entry(i) - entry(i - 1)), decoded)
            != g30_status::ok)
            return false;
    return true;
}

}  // namespace detail

// The input holds both files, as detail::split_database reads them.
inline fuzz_result check_g30_survey(fuzz_bytes bytes) {
    fuzz_result result;
    fuzz_bytes index;
    fuzz_bytes games;
    if (!detail::split_database(bytes, index, games))
        return result;
    const g30_survey s = detail::survey_bytes(index, games, result);

    std::size_t zeros = 0;
    while (zeros < games.size() && games[games.size() - 1 - zeros] == 0)
        ++zeros;
    const bool fits = detail::files_fit(index, games.size());
    if (s.sound())
        result.check(fits && detail::every_record_decodes(index, games),
                     "a database found sound whose files do not fit or whose records do not "
                     "decode");
    else if (zeros < 4)
        result.check(!fits || !detail::every_record_decodes(index, games),
                     "a sound database is not found sound");
    if (s.damage != g30_damage::none)
        return result;

    // The cut: a prefix of both files, sound.
    const std::size_t index_kept = 4 * static_cast<std::size_t>(s.games + 1);
    result.check(s.no_first_entry || index_kept <= index.size(),
                 "the cut keeps more entries than the index holds");
    result.check(s.games_end >= 0 && static_cast<std::size_t>(s.games_end) <= games.size(),
                 "the cut keeps more games bytes than the games file holds");
    if (!result.ok())
        return result;
    static const std::uint8_t zero_entry[4] = {0, 0, 0, 0};
    const fuzz_bytes cut_index =
        s.no_first_entry ? fuzz_bytes(zero_entry, 4) : index.first(index_kept);
    const fuzz_bytes cut_games = games.first(static_cast<std::size_t>(s.games_end));
    result.check(detail::survey_bytes(cut_index, cut_games, result).sound(),
                 "the cut does not leave a sound database");
    return result;
}

}  // namespace konvert::fuzz
