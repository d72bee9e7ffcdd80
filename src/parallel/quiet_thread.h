// Threads the codec starts for itself take no asynchronous signals: the
// process's handlers (the program's interrupt handler) then always run on the
// thread that called the codec, so that thread stops where it is instead of
// going on printing while another thread cleans up.
#pragma once

#include <signal.h>

#include <thread>
#include <utility>

namespace tesmar {

// std::thread(f, args...) with every signal blocked in the new thread; the
// caller's own mask is unchanged. Throws as std::thread does.
template <class F, class... Args>
std::thread startQuietThread(F&& f, Args&&... args) {
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    struct Restore {
        const sigset_t& mask;
        ~Restore() { pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
    } restore{previous};
    return std::thread(std::forward<F>(f), std::forward<Args>(args)...);
}

}  // namespace tesmar
