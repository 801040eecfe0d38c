// Drawing the progress line.
#include "driver/progress.h"

#include <charconv>
#include <cstring>

namespace konvert {

namespace {

constexpr int progress_column  = 10;
constexpr auto redraw_interval = std::chrono::milliseconds(50);

// Two numbers of at most 20 digits and 33 characters of text fit.
char* put_number(char* out, std::int64_t value) {
    return std::to_chars(out, out + 20, value).ptr;
}

char* put_text(char* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

}  // namespace

fixed_text<80> progress_text(std::int64_t examined, std::int64_t omitted) {
    char text[80];
    char* end = put_number(text, examined);
    end       = put_text(end, "  Games examined  ");
    end       = put_number(end, omitted);
    end       = put_text(end, "  Games omitted");
    return std::string_view(text, static_cast<std::size_t>(end - text));
}

void progress_line::update(std::int64_t examined, std::int64_t omitted) {
    examined_ = examined;
    omitted_  = omitted;
    if (quiet_)
        return;
    pending_ = true;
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
    con_.write_in_line(progress_text(examined_, omitted_).view());
    pending_    = false;
    drawn_once_ = true;
}

void console_sink::write_line(std::string_view text) {
    progress_.settle();
    con_.write(text);
    con_.line_end();
}

}  // namespace konvert
