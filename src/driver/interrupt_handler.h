// Ending the process cleanly on Ctrl-C (and on SIGTERM and SIGHUP, which mean
// the same to a console tool): "\nprogram terminated.\n", the recorded files
// removed, exit code 1.
#pragma once

namespace tesmar {

// Installs the handler for SIGINT, SIGTERM and SIGHUP, except for a signal the
// process was started with ignored (nohup keeps its meaning). Ignores SIGXFSZ
// so that a file-size limit shows up as a failed write (Problem::diskFull), and
// SIGPIPE so that a closed standard error does not end the job half done.
void installInterruptHandler();

// Gives the signals the handler took back their default action; from then on
// an interrupt ends the process at once, without the handler's clean-up.
void restoreDefaultSignalHandling();

}  // namespace tesmar
