// The whole run: start-up, options, the file loop and the recovery point that
// every failure returns to.
#pragma once

namespace tesmar {

// Returns the process's exit code: 0 when at least one file was processed
// or for --help and --version, 1 for the usage text, else the code of the failure that ended the run
// (its message printed, the recorded files removed unless it says not to).
int runProgram(int argc, char** argv);

}  // namespace tesmar
