// Drawing the progress line.
#include "driver/progress.h"

#include <charconv>
#include <cstdio>
#include <cstring>

namespace konvert {

namespace {

// Keeps the newest counters and draws them from column 10, on a terminal at most once in 50 ms. An
// update that comes too soon stays pending until a later update or settle draws it. Messages
// settle the line first, so they follow the counters they belong to.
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

fixed_text<80> meter_text(std::int64_t done, std::int64_t total, double seconds) {
    // Besides hiding figures from too short a time, this keeps the divisions below from a zero
    // total, rate or time.
    if (total <= 0 || done <= 0 || seconds < 0.2)
        return std::string_view();
    if (done > total)
        done = total;
    const double rate = static_cast<double>(done) / seconds;  // bytes a second
    const int share =
        static_cast<int>(100.0 * static_cast<double>(done) / static_cast<double>(total));
    // Adding 0.5 rounds to the nearest second. With 50 of 200 MB done in 5 seconds the rate is 10
    // MB/s and 150 MB are left, shown as "25%", "10.0 MB/s" and "0:15 left".
    const auto left = static_cast<std::int64_t>(static_cast<double>(total - done) / rate + 0.5);
    char text[80];
    const int n = std::snprintf(
        text, sizeof text, "  %d%%  %.1f MB/s  %lld:%02lld left", share > 99 ? 99 : share,
        rate / 1e6, static_cast<long long>(left / 60), static_cast<long long>(left % 60));
    return std::string_view(text, n > 0 ? static_cast<std::size_t>(n) : 0);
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
    // The first update is drawn at once. One that is skipped here leaves `pending_` set, which is
    // how settle knows that the line is out of date.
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
    // The meter only where the line is redrawn in place: on a terminal.
    if (coalesce_ && meter_ != nullptr) {
        const std::chrono::duration<double> since = std::chrono::steady_clock::now() - started_;
        const fixed_text<80> meter = meter_text(meter_->read(), meter_total_, since.count());
        if (!meter.view().empty()) {
            con_.write_in_line(meter.view());
            // Blanks over what a longer line before left.
            con_.write_in_line("    ");
        }
    }
    pending_    = false;
    drawn_once_ = true;
}

void console_sink::write_line(std::string_view text) {
    // Must come before the write: the counters may still be held back by the redraw interval.
    progress_.settle();
    con_.write(text);
    con_.line_end();
}

}  // namespace konvert
