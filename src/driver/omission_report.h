// The two outputs about omitted games that a run writes on request: the
// report (a JSON document, written as the games come and completed at the
// end of every run that created it) and the rejects (the original text of
// every omitted game, each behind a "%" line naming its reason). The reading
// counts the lines and, for the rejects, keeps each game's bytes until the
// game is settled; both are handed in with the game.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/omission.h"
#include "platform/os_file.h"

namespace konvert {

// The reasons the report counts: illegal-move, setup-position, variant,
// too-long, line-too-long, unencodable, duplicate.
inline constexpr std::size_t counted_reason_kinds = 7;

// A file written through a buffer; the first failure is kept.
class report_file {
  public:
    report_file() = default;
    ~report_file();
    report_file(const report_file&)            = delete;
    report_file& operator=(const report_file&) = delete;

    void create(const std::string& name);
    void write(std::string_view text);
    void close();
    bool is_open() const { return file_.is_open(); }
    int error() const { return error_; }
    const std::string& name() const { return name_; }

  private:
    void write_out();
    std::string name_;
    os_file file_;
    int error_        = 0;
    std::size_t used_ = 0;
    std::array<char, 16384> buffer_;
};

struct report_totals {
    std::int64_t examined = 0;
    std::int64_t written  = 0;
    std::int64_t omitted  = 0;
    int exit_code         = 0;
    double seconds        = 0;
};

class omission_report {
  public:
    // Empty names: that output is not written.
    omission_report(std::string report_name, std::string rejects_name);
    omission_report(const omission_report&)            = delete;
    omission_report& operator=(const omission_report&) = delete;

    bool wanted() const { return !report_name_.empty() || !rejects_name_.empty(); }
    const std::string& report_name() const { return report_name_; }
    const std::string& rejects_name() const { return rejects_name_; }

    // Creates the files and writes the report's head, naming `inputs`. False
    // on a failure (failed_file and error say which); files created before
    // it are left for finish to close.
    bool start(const std::vector<std::string>& inputs);
    // The games from here on come from the input `name` (for a run of
    // several inputs).
    void begin_input(const std::string& name);
    // One omitted game, numbered among the examined games. `text` is its
    // original text, from text_start to text_end, when the rejects are
    // written and it was kept (none: it was too long to keep).
    void add(std::int64_t game_number, const omission& why, std::optional<std::string_view> text);
    // Closes the rejects file (its failure then shows in error()).
    void close_rejects();
    // Writes the summary and closes both files.
    void finish(const report_totals& totals);

    // The first failure: the file's name and the error number (0 for none).
    int error() const { return error_; }
    const std::string& failed_file() const { return failed_file_; }

  private:
    void note(const std::string& file, int error);
    void write_rejects(std::int64_t game_number, const omission& why,
                       std::optional<std::string_view> text);

    std::string report_name_;
    std::string rejects_name_;
    std::string input_name_;
    report_file report_;
    report_file rejects_;
    bool started_         = false;
    bool finished_        = false;
    std::int64_t entries_ = 0;
    std::array<std::int64_t, counted_reason_kinds> reason_counts_{};
    int error_ = 0;
    std::string failed_file_;
};

// `text` as a JSON string, quotes included: each byte read as Latin-1, so
// that any input gives valid JSON.
std::string json_string(std::string_view text);

}  // namespace konvert
