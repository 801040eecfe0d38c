// Writing the report and the rejects of omitted games.
#include "driver/omission_report.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace konvert {

namespace {

// The reasons in the order of the report's counts.
constexpr std::array<omit_reason, counted_reason_kinds> counted_reasons = {
    omit_reason::illegal_move,   omit_reason::setup_position, omit_reason::variant,
    omit_reason::too_many_moves, omit_reason::cut_line,       omit_reason::unencodable,
    omit_reason::duplicate};

// Gives the index into counted_reasons and reason_counts_. A reason that is not counted, such as
// none, gives the array's size, which the caller must test before indexing.
std::size_t reason_slot(omit_reason reason) {
    if (reason == omit_reason::too_many_words)
        reason = omit_reason::too_many_moves;  // both are "too-long"
    for (std::size_t i = 0; i < counted_reasons.size(); ++i)
        if (counted_reasons[i] == reason)
            return i;
    return counted_reasons.size();
}

std::string number_text(std::int64_t value) {
    // The longest 64-bit value, the lowest negative one, takes 20 characters, so to_chars cannot
    // run out of room.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return std::string(digits, static_cast<std::size_t>(end - digits));
}

// "12." for White's twelfth move, "12..." for Black's.
std::string move_number_text(std::int32_t ply) {
    // `ply` is the number of half-moves played before the move: 22 gives 22 / 2 + 1 = 12 and
    // "12.", 23 gives "12...".
    return number_text(ply / 2 + 1) + (ply % 2 == 0 ? "." : "...");
}

std::string text_or_null(std::string_view text) {
    return text.empty() ? std::string("null") : json_string(text);
}

// A game's first tag line can follow the moves of a game without a result on
// the same line ("... 41. Kg2 [Event "B"]"); those moves belong to no game,
// and the text kept starts at the "[". Where the first line starts with its
// "[" (after blanks), nothing is skipped.
std::size_t before_first_tag(std::string_view text) {
    const std::size_t line_end  = text.find_first_of("\r\n");
    const std::string_view line = text.substr(0, line_end);
    const std::size_t first     = line.find_first_not_of(' ');
    if (first == std::string_view::npos || line[first] == '[')
        return 0;
    // In "41. Kg2 [Event" the bracket is at 8, so eight bytes are skipped. A first line without a
    // bracket keeps the text whole.
    const std::size_t open = line.find('[', first);
    return open == std::string_view::npos ? 0 : open;
}

}  // namespace

std::string json_string(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    for (const char ch : text) {
        // Where char is signed, bytes from 128 up are negative and would pass the test for control
        // characters below.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(ch);
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out.append(escaped);
        } else if (c < 0x80) {
            out.push_back(ch);
        } else {
            // Latin-1 code points 128..255 in UTF-8.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            // Byte 0xE9, for example, becomes 0xC3 from the line above and 0xA9 from this one.
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    out.push_back('"');
    return out;
}

// report_file

report_file::~report_file() {
    // A failure met only here is seen by nobody, so the owner must call close first and then read
    // error().
    close();
}

void report_file::create(const std::string& name) {
    name_ = name;
    if (const int error = os_create(name, file_); error != 0 && error_ == 0)
        error_ = error;
}

// Copies in pieces, and empties the buffer only when it is full and more text waits: 20000 bytes
// into an empty buffer put 16384 in the file and leave 3616 in memory. A failure can therefore
// show long after the write that caused it.
void report_file::write(std::string_view text) {
    while (!text.empty()) {
        if (used_ == buffer_.size())
            write_out();
        const std::size_t n = std::min(text.size(), buffer_.size() - used_);
        std::memcpy(buffer_.data() + used_, text.data(), n);
        used_ += n;
        text.remove_prefix(n);
    }
}

// Does nothing to the file after the first failure, or when none is open.
void report_file::write_out() {
    if (error_ == 0 && used_ != 0 && file_.is_open()) {
        std::size_t written = 0;
        error_              = os_write(file_, buffer_.data(), used_, written);
    }
    // Emptied even when nothing could be written; otherwise the loop in write would find the
    // buffer full for ever.
    used_ = 0;
}

void report_file::close() {
    if (!file_.is_open())
        return;
    // The rest of the buffer must go out while the file is still open. The file is closed even if
    // that fails, and the earlier error is the one kept.
    write_out();
    if (const int error = os_close(file_); error != 0 && error_ == 0)
        error_ = error;
}

// omission_report

omission_report::omission_report(std::string report_name, std::string rejects_name)
    : report_name_(std::move(report_name)), rejects_name_(std::move(rejects_name)) {}

// Keeps the first failure with its file. Callers pass the report before the rejects, so the report
// is named when both have failed.
void omission_report::note(const std::string& file, int error) {
    if (error_ == 0 && error != 0) {
        error_       = error;
        failed_file_ = file;
    }
}

bool omission_report::start(const std::vector<std::string>& inputs) {
    // With no output asked for, started_ stays false, which turns begin_input, add and finish into
    // no-ops.
    if (!wanted())
        return true;
    started_ = true;
    // The games of one input name it; those of several cannot be told apart here.
    input_name_ = inputs.size() == 1 ? inputs[0] : std::string();
    if (!report_name_.empty()) {
        report_.create(report_name_);
        note(report_name_, report_.error());
    }
    if (!rejects_name_.empty()) {
        rejects_.create(rejects_name_);
        note(rejects_name_, rejects_.error());
    }
    std::string head = "{\n  \"inputs\": [";
    for (std::size_t i = 0; i < inputs.size(); ++i)
        head += (i == 0 ? "" : ", ") + json_string(inputs[i]);
    // The "omitted" array is left open: add puts in the entries and finish closes it. When only
    // the rejects are wanted, this text stays in the buffer of a file that was never opened and
    // goes nowhere.
    report_.write(head + "],\n  \"omitted\": [");
    return error_ == 0;
}

void omission_report::begin_input(const std::string& name) {
    if (started_)
        input_name_ = name;
}

void omission_report::write_rejects(std::int64_t game_number, const omission& why,
                                    std::optional<std::string_view> text) {
    std::string head = "% konvert: game " + number_text(game_number) + " of " + input_name_
                       + " omitted: " + std::string(reason_name(why.reason));
    if (why.has_word)
        head += ", \"" + std::string(why.word.view()) + "\"";
    // Zero is a real value here, the game's first move; -1 means that no move failed.
    if (why.ply >= 0)
        head += " at move " + move_number_text(why.ply);
    if (why.line > 0)
        head += ", line " + number_text(why.line);
    const std::int64_t length = why.text_end - why.text_start;
    if (!text && length > 0)
        head += "; its text of " + number_text(length) + " bytes is longer than konvert keeps";
    // A line end inside the name would end the escape line early.
    for (char& c : head)
        if (c == '\r' || c == '\n')
            c = ' ';
    head += "\n";
    rejects_.write(head);
    // A game whose text was not kept still has its "%" line.
    if (!text || text->empty())
        return;
    std::string_view bytes = *text;
    bytes.remove_prefix(before_first_tag(bytes));
    rejects_.write(bytes);
    // The game's text ends with a line end, then an empty line.
    rejects_.write(text->back() == '\n' ? "\n" : "\n\n");
}

void omission_report::add(std::int64_t game_number, const omission& why,
                          std::optional<std::string_view> text) {
    if (!started_ || finished_)
        return;
    // A failed write stops the run before its next game (as a failed log
    // does); what the files hold is kept.
    note(report_name_, report_.error());
    // These are failures of earlier calls. One caused by the writes below is noted at the next
    // add, or in finish.
    note(rejects_name_, rejects_.error());
    const std::size_t slot = reason_slot(why.reason);
    if (slot < reason_counts_.size())
        ++reason_counts_[slot];
    const std::int64_t line = why.line;
    if (report_.is_open()) {
        // The separator goes in front of each entry, so the array has no trailing comma whenever
        // the games end.
        std::string entry = entries_ == 0 ? "\n    {" : ",\n    {";
        entry += "\"game\": " + number_text(game_number);
        entry += ", \"input\": " + text_or_null(input_name_);
        entry += ", \"line\": " + (line > 0 ? number_text(line) : std::string("null"));
        entry += ", \"reason\": " + json_string(reason_name(why.reason));
        entry += ", \"word\": " + (why.has_word ? json_string(why.word.view()) : "null");
        entry += ", \"move\": " + (why.ply >= 0 ? json_string(move_number_text(why.ply)) : "null");
        entry += ", \"fen\": " + text_or_null(why.fen.view());
        entry += ", \"white\": " + text_or_null(why.white.view());
        entry += ", \"black\": " + text_or_null(why.black.view());
        entry += "}";
        report_.write(entry);
    }
    // Counts games even when no report is open; for the report it tells whether an entry has been
    // written.
    ++entries_;
    if (rejects_.is_open())
        write_rejects(game_number, why, text);
}

// Closing writes out the last buffered bytes, so a caller can learn of a failure there before it
// settles the exit code that finish puts in the report.
void omission_report::close_rejects() {
    rejects_.close();
    note(rejects_name_, rejects_.error());
}

// Takes effect once, and only after start. It also serves a start that failed, closing whichever
// file was created.
void omission_report::finish(const report_totals& totals) {
    if (!started_ || finished_)
        return;
    finished_ = true;
    if (report_.is_open()) {
        // Without entries the array closes on the same line, as "[]".
        std::string tail = entries_ == 0 ? "],\n" : "\n  ],\n";
        tail += "  \"games_examined\": " + number_text(totals.examined) + ",\n";
        tail += "  \"games_written\": " + number_text(totals.written) + ",\n";
        tail += "  \"games_omitted\": " + number_text(totals.omitted) + ",\n";
        tail += "  \"reasons\": {";
        // Reasons that never occurred are listed too, with 0, so the set of keys is the same in
        // every report.
        for (std::size_t i = 0; i < counted_reasons.size(); ++i) {
            tail += i == 0 ? "" : ", ";
            tail += json_string(reason_name(counted_reasons[i])) + ": "
                    + number_text(reason_counts_[i]);
        }
        tail += "},\n";
        tail += "  \"exit_code\": " + number_text(totals.exit_code) + ",\n";
        char figures[96];
        // A run timed at zero seconds gets the rate 0, since a division would give infinity or
        // NaN, which JSON cannot hold. 5000 games in 2.5 seconds give 2000.
        const double rate =
            totals.seconds > 0 ? static_cast<double>(totals.examined) / totals.seconds : 0;
        std::snprintf(figures, sizeof figures,
                      "  \"seconds\": %.3f,\n  \"games_per_second\": %.0f\n}\n", totals.seconds,
                      rate);
        tail += figures;
        report_.write(tail);
    }
    report_.close();
    rejects_.close();
    // Noted only after closing, because the last buffered bytes go out there and can still fail.
    note(report_name_, report_.error());
    note(rejects_name_, rejects_.error());
}

}  // namespace konvert
