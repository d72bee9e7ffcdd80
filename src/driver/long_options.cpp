// The long-option table of the program, its parser and the --help text.
#include "driver/long_options.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "driver/command_line.h"
#include "layout/format_version.h"

namespace tesmar {

namespace {

// Covers the usage and the single-letter options only; helpText appends the long options from
// their table. A letter added to the switch in parseCommandLine has to be described here by hand.
constexpr std::string_view helpIntro =
    "usage: tesmar [options] <BMP, PNG or GIF file>...  compress into QVZ files\n"
    "       tesmar -d [options] <QVZ file>...           expand into BMP or PNG files\n"
    "\n"
    "compression options:\n"
    "  -1 ... -9       speed first ... ratio first (default -6)\n"
    "  -t <bytes>      convergence threshold of the weight estimation (> 0)\n"
    "  -l <count>      limit of the weight estimation's passes (>= 1)\n"
    "  -v              do not verify the written file\n"
    "  -p              store the palette uncompressed\n"
    "  -c              write the version 1.0 format (as --format=1.0)\n"
    "  (-1 ... -9, -t, -l and -p concern the formats 1.x only)\n"
    "expansion options:\n"
    "  -n              do not use the dedicated sixteen-colour decoder\n"
    "options of both:\n"
    "  -f              overwrite an existing output file\n"
    "  -o <dir>        write the output files into dir\n";
constexpr size_t helpColumn = 18;  // where the help texts start

// --threads: a decimal count of at least 1 and nothing else.
std::optional<Fault> setThreads(CommandLine& line, std::string_view value) {
    // from_chars skips no blanks and takes no plus sign, and it stops at the first character that
    // does not fit. Comparing end with the end of the text therefore refuses "4x", which strtol
    // would read as 4. A number too large for int comes back as an error. The setting is written
    // only after every test has passed, so a refused value leaves the default count in place.
    int threads = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), threads);
    if (value.empty() || error != std::errc() || end != value.data() + value.size() || !validThreadCount(threads)) {
        return Fault(Problem::invalidThreads);
    }
    line.settings.compression.threads = threads;
    return std::nullopt;
}

// --png, --gif, --bmp: the kind expansion writes.
template <FileKind kind>
std::optional<Fault> setOutputKind(CommandLine& line, std::string_view) {
    line.outputKind = kind;
    // The views point at string literals, so outputKindOption stays valid after the arguments are
    // gone. parseCommandLine names this option when it refuses an output kind without -d.
    line.outputKindOption = kind == FileKind::png ? "--png" : kind == FileKind::gif ? "--gif" : "--bmp";
    return std::nullopt;
}

// One entry per long option: the name without its dashes, the placeholder for its value, the help
// text and the action. An empty placeholder marks an option that takes no value, and
// applyLongOption relies on that. The order here is the order of the help lines. The array size
// must match the number of entries: a larger one compiles and leaves empty entries at the end.
const std::array<LongOption, 14> programOptions = {
    LongOption{"format", "V",
               "format version written: 1.0, 1.1, 2.0 or 2.1 (default: 2.0 for PNG and GIF, 1.1 for BMP)",
               [](CommandLine& line, std::string_view value) -> std::optional<Fault> {
                   // The text must equal a format's name exactly, so "2" does not stand for "2.0".
                   const auto named = std::find_if(std::begin(formatVersions), std::end(formatVersions),
                                                   [&](FormatVersion v) { return formatName(v) == value; });
                   if (named == std::end(formatVersions)) return Fault(Problem::invalidFormatVersion);
                   line.settings.compression.version = *named;
                   // Records that the version was asked for rather than left at its default, just
                   // as -c does; runJob passes this on to compressFile.
                   line.settings.versionChosen = true;
                   return std::nullopt;
               }},
    LongOption{"help", "", "print this help and exit",
               [](CommandLine& line, std::string_view) -> std::optional<Fault> {
                   // parseCommandLine stops as soon as the action is no longer runFiles, so
                   // arguments after this one are not checked.
                   line.action = ProgramAction::help;
                   return std::nullopt;
               }},
    LongOption{"version", "", "print the name and version and exit",
               [](CommandLine& line, std::string_view) -> std::optional<Fault> {
                   line.action = ProgramAction::version;
                   return std::nullopt;
               }},
    LongOption{"threads", "N", "threads to compress with (default: the processors, at most 8)", setThreads},
    LongOption{"png", "", "expand into PNG files (with -d; default: the kind compressed)",
               setOutputKind<FileKind::png>},
    LongOption{"gif", "", "expand into GIF files (with -d)", setOutputKind<FileKind::gif>},
    LongOption{"bmp", "", "expand into BMP files (with -d)", setOutputKind<FileKind::bmp>},
    LongOption{"strip", "", "leave out the metadata of PNG and GIF files (text, profiles, extensions)",
               [](CommandLine& line, std::string_view) -> std::optional<Fault> {
                   line.settings.compression.stripMetadata = true;
                   return std::nullopt;
               }},
    LongOption{"stdin", "", "one image from standard input to standard output (no file)",
               [](CommandLine& line, std::string_view) -> std::optional<Fault> {
                   line.readStdin = true;
                   return std::nullopt;
               }},
    LongOption{"stdout", "", "write the one file's output to standard output",
               [](CommandLine& line, std::string_view) -> std::optional<Fault> {
                   line.writeStdout = true;
                   return std::nullopt;
               }},
    LongOption{"recursive", "", "a folder stands for every BMP, PNG, GIF (with -d: QVZ) file below it; -o mirrors it",
               [](CommandLine& line, std::string_view) -> std::optional<Fault> {
                   line.recursive = true;
                   return std::nullopt;
               }},
    LongOption{"quiet", "", "print nothing but failures",
               [](CommandLine& line, std::string_view) -> std::optional<Fault> {
                   line.quiet = true;
                   return std::nullopt;
               }},
    LongOption{"verbose", "", "end each file with its sizes (as on a terminal)",
               [](CommandLine& line, std::string_view) -> std::optional<Fault> {
                   line.verbose = true;
                   return std::nullopt;
               }},
    LongOption{"keep-going", "", "after a failed file, go on with the next (exit code: the first failure's)",
               [](CommandLine& line, std::string_view) -> std::optional<Fault> {
                   line.keepGoing = true;
                   return std::nullopt;
               }},
};

}  // namespace

std::span<const LongOption> longOptions() { return programOptions; }

// Applies the long option at args[i], which must be longer than the two dashes. On return i stands
// on the last argument used, either the option itself or its separate value, and the caller steps
// past it.
std::optional<Fault> applyLongOption(std::span<const LongOption> table, const std::vector<std::string>& args, size_t& i,
                                     CommandLine& line) {
    const std::string_view argument = args[i];
    const size_t equals = argument.find('=');
    // Without "=", equals is npos and substr keeps the whole argument. For "--threads=4" equals is
    // 9, which leaves "--threads" here and "threads" for the lookup. Only the first "=" separates,
    // so a value may contain more of them.
    const std::string_view spelled = argument.substr(0, equals);  // "--name"
    const auto option = std::find_if(table.begin(), table.end(),
                                     [&](const LongOption& entry) { return entry.name == spelled.substr(2); });
    if (option == table.end()) return Fault(Problem::unknownLongOption, spelled);
    const bool takesValue = !option->valueName.empty();
    if (equals != std::string_view::npos) {
        // Refuses "--quiet=" as well: the "=" alone counts as giving a value.
        if (!takesValue) return Fault(Problem::longOptionValue, spelled);
        // The value may be empty, as in "--format=", and is then left to the option's own check.
        return option->apply(line, argument.substr(equals + 1));
    }
    if (!takesValue) return option->apply(line, {});
    // Unlike -o, -t and -l, which take nothing at the end of the list, a long option without its
    // value is a failure. The test also keeps the ++i below within args.
    if (i + 1 == args.size()) return Fault(Problem::longOptionNeedsValue, spelled);
    // The next argument is the value even if it begins with "-". Moving i onto it keeps the caller
    // from reading it again as an option.
    return option->apply(line, args[++i]);
}

std::string helpText(std::span<const LongOption> table) {
    std::string text(helpIntro);
    for (const LongOption& option : table) {
        const size_t start = text.size();
        text.append("  --").append(option.name);
        if (!option.valueName.empty()) text.append("=").append(option.valueName);
        // Pads to helpColumn, or by a single space when the option reaches that far. "  --stdin"
        // is 9 characters long and gets max(18, 10) - 9 = 9 spaces; one of 20 characters would get
        // max(18, 21) - 20 = 1. The + 1 inside max keeps the unsigned difference from falling
        // below 1.
        text.append(std::max(helpColumn, text.size() - start + 1) - (text.size() - start), ' ');
        text.append(option.help).append("\n");
    }
    return text;
}

}  // namespace tesmar
