#include "driver/program.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/failure.h"
#include "common/messages.h"
#include "driver/cleanup_registry.h"
#include "driver/command_line.h"
#include "driver/file_arguments.h"
#include "driver/interrupt_handler.h"
#include "driver/jobs.h"
#include "driver/stderr_console.h"
#include "jobs/file_checks.h"
#include "jobs/file_source.h"
#include "jobs/output_file.h"
#include "jobs/pipe_jobs.h"

namespace tesmar {

namespace {

int recover(const Failure& failure, Cleanup cleanup, Console& console);

// --stdin or --stdout: one image, held in memory, its output written to
// standard output once complete. Returns the exit code.
int runPipe(const std::vector<std::string>& args, const CommandLine& commandLine, StderrConsole& console) {
    if (::isatty(1) == 1) fail(Problem::stdoutIsTerminal);
    std::string inputName(msg::standardInputName);
    std::vector<uint8_t> input;
    if (commandLine.readStdin) {
        input = readAllFrom(0, largestPipedInput);
    } else {
        inputName = inputNameFor(args[commandLine.firstFile], commandLine.decompressMode);
        FileSource file;
        if (!file.open(inputName)) fail(inputCannotOpen(inputName, commandLine.decompressMode), inputName);
        input = file.readWhole(largestPipedInput, Problem::outOfMemory, Problem::damagedQvz);
    }
    NullConsole silent;
    Console& report = commandLine.quiet ? static_cast<Console&>(silent) : console;
    const Settings& settings = commandLine.settings;
    const std::string outputName(msg::standardOutputName);
    const JobSizes sizes =
        commandLine.decompressMode
            ? decompressToDescriptor(input, inputName, outputName,
                                     commandLine.outputKind ? *commandLine.outputKind : recordedKind(input),
                                     settings.expansion, 1, report)
            : compressToDescriptor(input, inputName, outputName, {settings.compression, settings.versionChosen}, 1,
                                   report);
    if (!commandLine.quiet && (commandLine.verbose || console.isTerminal())) {
        console.write(msg::sizesLine(inputName, sizes.input, sizes.output));
    }
    return 0;
}

// Makes folder (below top, which must exist) and the folders between them.
void mirrorFolder(const std::string& top, const std::string& folder) {
    std::error_code error;
    if (!std::filesystem::is_directory(top, error)) return;  // the job names the missing folder
    std::filesystem::create_directories(folder, error);
}

// Runs every file argument, in order, and returns the run's exit code: 0, or
// that of its first failure. An argument that cannot be opened is reported
// by name and the run goes on; a failed job ends the run, unless it is to
// keep going. When no argument can be opened, the run fails as it always has,
// with the not-found message alone.
int runFiles(const std::vector<std::string>& args, const CommandLine& commandLine, StderrConsole& console) {
    const std::vector<FileJob> jobs = fileJobs(args, commandLine);
    if (std::none_of(jobs.begin(), jobs.end(), [](const FileJob& job) { return canOpenForReading(job.inputName); })) {
        fail(commandLine.decompressMode ? Problem::qvzNotFound : Problem::bmpNotFound);
    }
    RunOutputs run(commandLine.settings.overwriteExisting);
    NullConsole silent;
    Console& report = commandLine.quiet ? static_cast<Console&>(silent) : console;
    const bool showSizes = !commandLine.quiet && (commandLine.verbose || console.isTerminal());
    int firstFailure = 0;
    for (const FileJob& job : jobs) {
        const std::string& name = job.inputName;
        bool opened = true;
        try {
            opened = canOpenForReading(name);
            if (!opened) fail(inputCannotOpen(name, commandLine.decompressMode), name);
            if (!job.outputDirectory.empty() && job.outputDirectory != commandLine.outputDirectory) {
                // A mirrored folder below the output folder, made as the tree needs it.
                mirrorFolder(commandLine.outputDirectory, job.outputDirectory);
            }
            const JobSizes sizes = runJob(name, job.outputDirectory, commandLine, run, cleanupRegistry(), report);
            if (showSizes) console.write(msg::sizesLine(name, sizes.input, sizes.output));
        } catch (const Fault& fault) {
            const int code = recover(fault, failureEntry(fault.problem).cleanup, console);
            if (firstFailure == 0) firstFailure = code;
            if (opened && !commandLine.keepGoing) return code;
            if (opened) console.write(msg::goingOn(name));
            // The clean-up is done: the next job needs the handler again.
            installInterruptHandler();
        }
    }
    return firstFailure;
}

// --help and --version answer on standard output, the one thing the program
// writes there; a failed write is the run's failure.
void printToStandardOutput(std::string_view text) {
    if (!writeAll(1, reinterpret_cast<const uint8_t*>(text.data()), text.size())) fail(Problem::diskFull);
}

// The usage text in its three writes. On a terminal that shows UTF-8 it is
// for a reader: converted, naming every input kind and --help.
void printUsage(StderrConsole& console) {
    if (!console.showsUtf8()) {
        console.write(msg::usageIntro);
        console.write(msg::usageCompression);
        console.write(msg::usageExpansion);
        return;
    }
    std::string intro(msg::usageIntro);
    for (size_t at = intro.find(msg::usageInputKind); at != std::string::npos;
         at = intro.find(msg::usageInputKind, at + msg::usageTerminalInputKind.size())) {
        intro.replace(at, msg::usageInputKind.size(), msg::usageTerminalInputKind);
    }
    console.writeShiftJis(intro);
    console.writeShiftJis(msg::usageCompression);
    console.writeShiftJis(msg::usageExpansion);
    console.write(msg::usageTerminalHelp);
}

// Prints the failure and removes the job's files; returns the failure's code.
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
            printUsage(console);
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
            if (parsed.commandLine.readStdin || parsed.commandLine.writeStdout) {
                return runPipe(args, parsed.commandLine, console);
            }
            return runFiles(args, parsed.commandLine, console);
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
