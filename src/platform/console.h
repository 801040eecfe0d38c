// The console: the dialogue on standard output, written through a buffer with
// its column tracked; lines read from standard input; failure lines on
// standard error. Requested output (dialogue, help, version) goes to standard
// output, failure lines ("konvert: FILE: reason") to standard error.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace konvert {

enum class read_status {
    line,         // a line, or what was left of the input at its end
    interrupted,  // a stop signal arrived while waiting
    failed,       // the read failed; see error()
};

class console {
  public:
    explicit console(int out_fd = 1, int in_fd = 0, int err_fd = 2);
    ~console();  // writes what the buffer still holds
    console(const console&)            = delete;
    console& operator=(const console&) = delete;

    bool output_is_terminal() const { return out_terminal_; }
    bool input_is_terminal() const { return in_terminal_; }

    // Output is collected in a buffer and reaches standard output when the
    // buffer is full and at flush(). After a failure it is dropped.
    void write(std::string_view text);
    // write() for a text that holds no line end (no CR, no LF).
    void write_in_line(std::string_view text);
    void line_end();
    // Moves to `column` (counted from 1) of the current line: a carriage
    // return, then blanks up to the column.
    void move_to_column(int column);
    // The column (counted from 1) in which the next character lands.
    int column() const { return column_ + 1; }
    // Writes the buffer; false when standard output has failed (now or before).
    bool flush();

    // Reads one line from standard input, without its line end (LF or CR LF).
    // At the end of the input the line holds what was left, possibly nothing.
    // Unless both sides are terminals (whose echo shows the answer and its
    // line end), the line end is written to the output, so that the dialogue
    // goes on on a new line as it does on a terminal.
    read_status read_line(std::string& line);

    // One line on standard error: "konvert: " and `text`. Standard output is
    // flushed first, and a line it left open on a terminal is ended.
    void failure_line(std::string_view text);
    // Text on standard error as it stands (the usage after a bad option).
    void error_text(std::string_view text);

    // The first failure of standard output or standard input, kept for the run.
    bool failed() const { return error_ != 0; }
    int error() const { return error_; }
    std::string_view failed_stream() const { return failed_stream_; }

  private:
    void note_failure(int error, std::string_view stream);
    void write_out();
    // Puts the text into the buffer, writing out a full buffer first.
    void append(std::string_view text);

    int out_fd_;
    int in_fd_;
    int err_fd_;
    bool out_terminal_;
    bool in_terminal_;
    bool err_terminal_;
    int column_      = 0;
    bool out_failed_ = false;
    int error_       = 0;
    std::string_view failed_stream_;
    std::size_t used_ = 0;
    // A progress line is about 50 bytes: one write per some 80 of them.
    std::array<char, 4096> buffer_;
};

}  // namespace konvert
