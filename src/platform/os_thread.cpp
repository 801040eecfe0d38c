// POSIX threads with the stop signals blocked.
#include "platform/os_thread.h"

#include <signal.h>

#include <thread>

#include "platform/signals.h"

namespace konvert {

bool os_thread::start(entry run, void* context) {
    if (started_)
        return false;
    run_     = run;
    context_ = context;
    // The new thread inherits the creator's signal mask: block the stop
    // signals around its creation, then put the creator's mask back.
    const sigset_t stops = stop_signal_set();
    sigset_t saved;
    pthread_sigmask(SIG_BLOCK, &stops, &saved);
    started_ = pthread_create(&id_, nullptr, &os_thread::trampoline, this) == 0;
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    return started_;
}

void os_thread::join() {
    if (!started_)
        return;
    pthread_join(id_, nullptr);
    started_ = false;
}

void* os_thread::trampoline(void* self) {
    const auto* thread = static_cast<const os_thread*>(self);
    thread->run_(thread->context_);
    return nullptr;
}

int processor_count() {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(n);
}

}  // namespace konvert
