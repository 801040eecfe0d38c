// Writing the report and the rejects of omitted games.
#include "driver/omission_report.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "files/buffer_scan.h"

namespace konvert {

namespace {

// The reasons in the order of the report's counts.
constexpr std::array<omit_reason, counted_reason_kinds> counted_reasons = {
    omit_reason::illegal_move,   omit_reason::setup_position, omit_reason::variant,
    omit_reason::too_many_moves, omit_reason::cut_line,       omit_reason::unencodable,
    omit_reason::duplicate};

std::size_t reason_slot(omit_reason reason) {
    if (reason == omit_reason::too_many_words)
        reason = omit_reason::too_many_moves;  // both are "too-long"
    for (std::size_t i = 0; i < counted_reasons.size(); ++i)
        if (counted_reasons[i] == reason)
            return i;
    return counted_reasons.size();
}

std::string number_text(std::int64_t value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return std::string(digits, static_cast<std::size_t>(end - digits));
}

// "12." for White's twelfth move, "12..." for Black's.
std::string move_number_text(std::int32_t ply) {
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
    const std::size_t open = line.find('[', first);
    return open == std::string_view::npos ? 0 : open;
}

}  // namespace

std::string json_string(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    for (const char ch : text) {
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
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    out.push_back('"');
    return out;
}

// report_file

report_file::~report_file() {
    close();
}

void report_file::create(const std::string& name) {
    name_ = name;
    if (const int error = os_create(name, file_); error != 0 && error_ == 0)
        error_ = error;
}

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

void report_file::write_out() {
    if (error_ == 0 && used_ != 0 && file_.is_open()) {
        std::size_t written = 0;
        error_              = os_write(file_, buffer_.data(), used_, written);
    }
    used_ = 0;
}

void report_file::close() {
    if (!file_.is_open())
        return;
    write_out();
    if (const int error = os_close(file_); error != 0 && error_ == 0)
        error_ = error;
}

// input_lines

input_lines::~input_lines() {
    if (file_.is_open())
        os_close(file_);
}

int input_lines::open(const std::string& name) {
    if (file_.is_open())
        os_close(file_);
    position_ = 0;
    line_     = 1;
    pending_  = 0;
    return os_open_read(name, file_);
}

std::int64_t input_lines::line_at(std::int64_t offset) {
    while (position_ < offset) {
        const std::int64_t want = offset - position_;
        const std::size_t size  = want < static_cast<std::int64_t>(buffer_.size())
                                      ? static_cast<std::size_t>(want)
                                      : buffer_.size();
        std::size_t count       = 0;
        if (os_read_at(file_, buffer_.data(), size, position_, count) != 0 || count == 0)
            break;
        for (std::size_t i = 0; i < count; ++i) {
            if (pending_ == 0) {
                // The text up to the next line end, sixteen bytes a step.
                i += find_any<'\r', '\n'>(buffer_.data() + i, count - i);
                if (i == count)
                    break;
            }
            const std::uint8_t b = buffer_[i];
            if (b != '\r' && b != '\n') {
                pending_ = 0;
                continue;
            }
            if (pending_ != 0 && b != pending_) {
                pending_ = 0;  // the second half of CR LF or LF CR
                continue;
            }
            ++line_;
            pending_ = b;
        }
        position_ += static_cast<std::int64_t>(count);
    }
    return line_;
}

// omission_report

omission_report::omission_report(std::string report_name, std::string rejects_name)
    : report_name_(std::move(report_name)), rejects_name_(std::move(rejects_name)) {}

void omission_report::note(const std::string& file, int error) {
    if (error_ == 0 && error != 0) {
        error_       = error;
        failed_file_ = file;
    }
}

bool omission_report::start(const std::vector<std::string>& inputs, const std::string& reread) {
    if (!wanted())
        return true;
    started_ = true;
    // The games of one input name it; those of several cannot be told apart here.
    input_name_ = inputs.size() == 1 ? inputs[0] : std::string();
    input_open_ = !reread.empty() && lines_.open(reread) == 0;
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
    report_.write(head + "],\n  \"omitted\": [");
    return error_ == 0;
}

void omission_report::begin_input(const std::string& name, const std::string& reread) {
    if (!started_)
        return;
    input_name_ = name;
    input_open_ = !reread.empty() && lines_.open(reread) == 0;
}

void omission_report::write_rejects(std::int64_t game_number, const omission& why,
                                    std::int64_t line) {
    std::string head = "% konvert: game " + number_text(game_number) + " of " + input_name_
                       + " omitted: " + std::string(reason_name(why.reason));
    if (why.has_word)
        head += ", \"" + std::string(why.word.view()) + "\"";
    if (why.ply >= 0)
        head += " at move " + move_number_text(why.ply);
    if (line > 0)
        head += ", line " + number_text(line);
    // A line end inside the name would end the escape line early.
    for (char& c : head)
        if (c == '\r' || c == '\n')
            c = ' ';
    head += "\n";
    rejects_.write(head);
    if (!input_open_ || why.text_start < 0 || why.text_end <= why.text_start)
        return;
    std::array<char, 16384> bytes;
    std::int64_t at = why.text_start;
    char last       = '\n';
    while (at < why.text_end) {
        const std::int64_t want = why.text_end - at;
        const std::size_t size  = want < static_cast<std::int64_t>(bytes.size())
                                      ? static_cast<std::size_t>(want)
                                      : bytes.size();
        std::size_t count       = 0;
        if (const int error = os_read_at(lines_.file(), bytes.data(), size, at, count);
            error != 0 || count == 0) {
            note(input_name_, error != 0 ? error : EIO);
            break;
        }
        std::string_view chunk(bytes.data(), count);
        if (at == why.text_start)
            chunk.remove_prefix(before_first_tag(chunk));
        rejects_.write(chunk);
        last = bytes[count - 1];
        at += static_cast<std::int64_t>(count);
    }
    // The game's text ends with a line end, then an empty line.
    rejects_.write(last == '\n' ? "\n" : "\n\n");
}

void omission_report::add(std::int64_t game_number, const omission& why) {
    if (!started_ || finished_)
        return;
    // A failed write stops the run before its next game (as a failed log
    // does); what the files hold is kept.
    note(report_name_, report_.error());
    note(rejects_name_, rejects_.error());
    const std::size_t slot = reason_slot(why.reason);
    if (slot < reason_counts_.size())
        ++reason_counts_[slot];
    const std::int64_t line =
        input_open_ && why.fail_offset >= 0 ? lines_.line_at(why.fail_offset) : 0;
    if (report_.is_open()) {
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
    ++entries_;
    if (rejects_.is_open())
        write_rejects(game_number, why, line);
}

void omission_report::close_rejects() {
    rejects_.close();
    note(rejects_name_, rejects_.error());
}

void omission_report::finish(const report_totals& totals) {
    if (!started_ || finished_)
        return;
    finished_ = true;
    if (report_.is_open()) {
        std::string tail = entries_ == 0 ? "],\n" : "\n  ],\n";
        tail += "  \"games_examined\": " + number_text(totals.examined) + ",\n";
        tail += "  \"games_written\": " + number_text(totals.written) + ",\n";
        tail += "  \"games_omitted\": " + number_text(totals.omitted) + ",\n";
        tail += "  \"reasons\": {";
        for (std::size_t i = 0; i < counted_reasons.size(); ++i) {
            tail += i == 0 ? "" : ", ";
            tail += json_string(reason_name(counted_reasons[i])) + ": "
                    + number_text(reason_counts_[i]);
        }
        tail += "},\n";
        tail += "  \"exit_code\": " + number_text(totals.exit_code) + ",\n";
        char figures[96];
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
    note(report_name_, report_.error());
    note(rejects_name_, rejects_.error());
}

}  // namespace konvert
