// The key test of the game loop: whether a key press is waiting on standard
// input, asked without waiting and without reading it, so that the key stays
// for whatever reads the terminal after the program.
#pragma once

#include <termios.h>

#include <chrono>

namespace konvert {

// While it lives, a terminal on `fd` is in non-canonical mode without echo,
// so that a single key becomes readable without a line end; its destructor
// puts the terminal back as it was (also after a stop signal, which only ends
// the loop). Input that is not a terminal (a pipe, a file) never has a key
// waiting.
class key_watch {
  public:
    explicit key_watch(int fd = 0);
    ~key_watch();
    key_watch(const key_watch&)            = delete;
    key_watch& operator=(const key_watch&) = delete;

    // True when a key press is waiting; it is not read.
    bool key_pending() const;
    // The same for a loop that asks between games, thousands of times a
    // second: the terminal is asked at the first call and then at most once
    // a millisecond (a system call per game would cost more than the games'
    // console output), and a key once seen stays seen.
    bool key_noticed();
    // True when the input is a terminal whose mode was changed.
    bool active() const { return active_; }

  private:
    int fd_;
    bool active_  = false;
    bool noticed_ = false;
    bool asked_   = false;
    std::chrono::steady_clock::time_point last_asked_{};
    termios saved_{};
};

}  // namespace konvert
