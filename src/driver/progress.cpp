// Drawing the progress line.
#include "driver/progress.h"

#include <charconv>

namespace konvert {

namespace {

constexpr int progress_column  = 10;
constexpr auto redraw_interval = std::chrono::milliseconds(50);

// Two numbers of at most 20 digits and 33 characters of text fit.
void append_number(fixed_text<80>& text, std::int64_t value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    text.append(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

}  // namespace

fixed_text<80> progress_text(std::int64_t examined, std::int64_t omitted) {
    fixed_text<80> text;
    append_number(text, examined);
    text.append("  Games examined  ");
    append_number(text, omitted);
    text.append("  Games omitted");
    return text;
}

void progress_line::update(std::int64_t examined, std::int64_t omitted) {
    examined_ = examined;
    omitted_  = omitted;
    pending_  = true;
    if (!coalesce_) {
        draw();
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!drawn_once_ || now - last_draw_ >= redraw_interval) {
        draw();
        con_.flush();
        last_draw_ = now;
    }
}

void progress_line::settle() {
    if (!pending_)
        return;
    draw();
    if (coalesce_) {
        con_.flush();
        last_draw_ = std::chrono::steady_clock::now();
    }
}

void progress_line::draw() {
    con_.move_to_column(progress_column);
    con_.write(progress_text(examined_, omitted_).view());
    pending_    = false;
    drawn_once_ = true;
}

void console_sink::write_line(std::string_view text) {
    progress_.settle();
    con_.write(text);
    con_.line_end();
}

}  // namespace konvert
