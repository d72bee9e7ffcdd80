// Turning the argument vector into a run's settings. Pure: nothing is printed
// or opened, so every rule can be tested from a list of strings.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/failure.h"
#include "driver/long_options.h"
#include "driver/settings.h"

namespace tesmar {

// What the run does: the files, or (--help, --version) print and end.
enum class ProgramAction { runFiles, help, version };

struct CommandLine {
    ProgramAction action = ProgramAction::runFiles;
    Settings settings;
    bool decompressMode = false;  // -d: expand QVZ files instead of compressing BMP files
    // --png, --gif, --bmp (the last given): the kind expansion writes; none:
    // the kind a 2.1 picture came from, else BMP.
    std::optional<FileKind> outputKind;
    std::string_view outputKindOption;  // the option that chose it, for its refusal without -d
    bool keepGoing = false;             // --keep-going: a failed job does not end the run
    bool readStdin = false;             // --stdin: one input from standard input, its output to standard output
    bool writeStdout = false;           // --stdout: the one file's output to standard output
    bool recursive = false;             // --recursive: a folder argument stands for the files below it
    bool quiet = false;                 // --quiet: nothing printed but failures
    bool verbose = false;               // --verbose: the sizes line also when standard error is no terminal
    std::string outputDirectory;        // empty, or ending in "/" or "\\"
    // Index of the first file argument. It is args.size() + 1 when a value
    // option was the last argument: then no file follows, but that is left to
    // the file loop (Problem::bmpNotFound or Problem::qvzNotFound) rather than Problem::invalidFilename.
    size_t firstFile = 0;
};

struct ParseResult {
    CommandLine commandLine;
    std::optional<Fault> failure;  // the first invalid option, or the missing file argument
};

// Arguments are taken from left to right until the first that does not begin
// with "-": clusters of single-letter options, and long options
// (long_options.h). The first --help or --version ends the parse; no file
// argument is then needed. --png without -d fails with Problem::expansionOnlyOption, before a missing file
// argument does.

// args[0] is the program name; args.size() >= 2 (the caller has dealt with a
// bare call by printing the usage text).
ParseResult parseCommandLine(const std::vector<std::string>& args);

// name with extension appended unless its last four characters already are
// the extension, compared without regard to case.
std::string withExtension(std::string name, std::string_view extension);

// The input file a file argument names. Expanding: withExtension(".qvz").
// Compressing: a name ending in ".png" or ".gif" (in any case) as given,
// every other name withExtension(".bmp"). The job tells the kinds apart by
// their signatures, not by these names.
std::string inputNameFor(const std::string& argument, bool decompressMode);

// The extension outputs get: ".qvz" compressing, the kind's (kind, else
// line.outputKind, else ".bmp") expanding.
std::string_view outputExtension(const CommandLine& line, std::optional<FileKind> kind = std::nullopt);

}  // namespace tesmar
