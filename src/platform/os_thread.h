// Threads of the parallel run, on POSIX threads without exceptions: a thread
// the system refuses is reported, not thrown. A thread started here has the
// stop signals blocked, so that only the main thread, which makes the stop
// tests, ever runs their handler or has a wait cut short by one.
#pragma once

#include <pthread.h>

namespace konvert {

class os_thread {
  public:
    using entry = void (*)(void* context);

    os_thread() = default;
    ~os_thread() { join(); }
    os_thread(const os_thread&)            = delete;
    os_thread& operator=(const os_thread&) = delete;

    // Runs `run(context)` on a new thread; false when the system refuses to
    // start one (nothing runs then) or this one has not been joined yet.
    [[nodiscard]] bool start(entry run, void* context);
    // Waits until the thread has ended; returns at once when none runs.
    void join();

  private:
    static void* trampoline(void* self);

    entry run_     = nullptr;
    void* context_ = nullptr;
    bool started_  = false;
    pthread_t id_{};
};

// The number of processors the machine offers (at least 1).
int processor_count();

}  // namespace konvert
