#include "driver/program.h"

#include <new>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/messages.h"
#include "driver/cleanup_registry.h"
#include "driver/command_line.h"
#include "driver/interrupt_handler.h"
#include "driver/jobs.h"
#include "driver/stderr_console.h"
#include "jobs/file_checks.h"
#include "jobs/output_file.h"

namespace tesmar {

namespace {

// Runs every file argument that exists, in order; an argument that cannot be
// opened is skipped without a word.
void runFiles(const std::vector<std::string>& args, const CommandLine& commandLine, Console& console) {
    int processed = 0;
    RunOutputs run(commandLine.settings.overwriteExisting);
    for (size_t i = commandLine.firstFile; i < args.size(); ++i) {
        std::string name = inputNameFor(args[i], commandLine.decompressMode);
        if (!canOpenForReading(name)) continue;
        runJob(name, commandLine, run, cleanupRegistry(), console);
        ++processed;
    }
    if (processed == 0) fail(commandLine.decompressMode ? Problem::qvzNotFound : Problem::bmpNotFound);
}

// --help and --version answer on standard output, the one thing the program
// writes there; a failed write is the run's failure.
void printToStandardOutput(std::string_view text) {
    if (!writeAll(1, reinterpret_cast<const uint8_t*>(text.data()), text.size())) fail(Problem::diskFull);
}

int recover(const Failure& failure, Cleanup cleanup, Console& console) {
    // No interrupt may start a second clean-up while this one runs.
    restoreDefaultSignalHandling();
    console.write(failure.message);
    if (cleanup == Cleanup::removeOutputs) cleanUpOutputs();
    return failure.exitCode;
}

}  // namespace

int runProgram(int argc, char** argv) {
    cleanupRegistry().clear();
    StderrConsole console;
    try {
        installInterruptHandler();
        if (argc < 2) {
            console.write(msg::usageIntro);
            console.write(msg::usageCompression);
            console.write(msg::usageExpansion);
            return 1;
        }
        std::vector<std::string> args(argv, argv + argc);
        ParseResult parsed = parseCommandLine(args);
        if (parsed.failure) throw *parsed.failure;
        switch (parsed.commandLine.action) {
        case ProgramAction::help:
            printToStandardOutput(helpText(longOptions()));
            break;
        case ProgramAction::version:
            printToStandardOutput(msg::versionLine);
            break;
        case ProgramAction::runFiles:
            runFiles(args, parsed.commandLine, console);
            break;
        }
        return 0;
    } catch (const Fault& fault) {
        return recover(fault, failureEntry(fault.problem).cleanup, console);
    } catch (const std::bad_alloc&) {
        // Outside every stage: option parsing, names.
        return recover(Fault(Problem::outOfMemory), Cleanup::removeOutputs, console);
    }
}

}  // namespace tesmar
