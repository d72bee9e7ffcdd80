#include "driver/interrupt_handler.h"

#include <csignal>
#include <iterator>
#include <unistd.h>

#include "common/messages.h"
#include "driver/cleanup_registry.h"

namespace tesmar {

namespace {

constexpr int handledSignals[] = {SIGINT, SIGTERM, SIGHUP};
// Which of handledSignals carry the handler; written before it is installed.
volatile sig_atomic_t installed[std::size(handledSignals)] = {};

void setDefault(int signal) {
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

// May run at any instant of the main flow: only write, close, unlink,
// sigaction and _exit, and only lock-free reads of the record.
extern "C" void onInterrupt(int) {
    restoreDefaultSignalHandling();
    ssize_t ignored = ::write(2, msg::terminated.data(), msg::terminated.size());
    (void)ignored;
    cleanUpOutputs();
    ::_exit(1);
}

}  // namespace

void installInterruptHandler() {
    struct sigaction action = {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    // The handler never returns. The kernel resets the disposition on entry
    // and does not hold back a second signal, so a second interrupt during
    // the clean-up ends the process at once.
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (size_t k = 0; k < std::size(handledSignals); ++k) {
        struct sigaction previous = {};
        sigaction(handledSignals[k], nullptr, &previous);
        if (previous.sa_handler == SIG_IGN) continue;
        installed[k] = 1;
        sigaction(handledSignals[k], &action, nullptr);
    }
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, nullptr);
    // A closed standard error (tesmar ... 2>&1 | head) would otherwise end
    // the run with no clean-up; its messages have nobody to reach anyway.
    sigaction(SIGPIPE, &ignore, nullptr);
}

void restoreDefaultSignalHandling() {
    for (size_t k = 0; k < std::size(handledSignals); ++k) {
        if (installed[k]) setDefault(handledSignals[k]);
    }
}

}  // namespace tesmar
