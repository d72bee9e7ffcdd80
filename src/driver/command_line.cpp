/*
 * Turns the arguments into settings in one walk from left to right. A long option goes to
 * applyLongOption along with the walk's own index, any other argument that begins with "-" is read
 * letter by letter here, and both write into the same CommandLine, so of two options that set one
 * field the later wins. The first failure ends the walk, and combinations of options are judged
 * only after it, since the options may come in any order. The naming functions serve the later
 * steps, which turn file arguments into jobs and name their outputs.
 */
#include "driver/command_line.h"

#include <cctype>
#include <climits>
#include <cstdlib>

#include "common/messages.h"
#include "jobs/file_checks.h"
#include "parallel/thread_count.h"

namespace tesmar {

namespace {

// Leading decimal number like strtod; 0.0 when the text has none.
double readThreshold(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// Leading decimal integer like strtol; anything above INT_MAX counts as
// INT_MAX, so a huge limit means "no limit" instead of wrapping negative.
int readLimit(const std::string& text) {
    // strtoll saturates at the ends of its own range, so a number of any length reaches the clamps
    // below. Without them 4294967297 would narrow to 1. Text without a number gives 0, which is
    // left to the range check in parseCommandLine.
    long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

void setOutputDirectory(CommandLine& line, const std::string& value) {
    line.outputDirectory = value;
    // The empty test must come first, as back() on an empty string is undefined. "out" becomes
    // "out/", so that a file name can be appended directly.
    if (value.empty() || (value.back() != '/' && value.back() != '\\')) line.outputDirectory += '/';
}

}  // namespace

// Gives job names the four-character ending that outputNameFor later cuts off: "photo" becomes
// "photo.bmp", while "photo.BMP" stays as typed.
std::string withExtension(std::string name, std::string_view extension) {
    if (!hasExtension(name, extension)) name += extension;
    return name;
}

std::string inputNameFor(const std::string& argument, bool decompressMode) {
    if (decompressMode) return withExtension(argument, ".qvz");
    if (hasExtension(argument, ".png") || hasExtension(argument, ".gif")) return argument;
    // Any other ending counts as part of the name: "scan.tif" becomes "scan.tif.bmp".
    return withExtension(argument, ".bmp");
}

std::string_view outputExtension(const CommandLine& line, std::optional<FileKind> kind) {
    if (!line.decompressMode) return ".qvz";
    // The caller's kind goes before the option's, and BMP is the last resort.
    switch (kind.value_or(line.outputKind.value_or(FileKind::bmp))) {
    case FileKind::png:
        return ".png";
    case FileKind::gif:
        return ".gif";
    case FileKind::bmp:
        break;
    }
    return ".bmp";
}

ParseResult parseCommandLine(const std::vector<std::string>& args) {
    ParseResult result;
    CommandLine& line = result.commandLine;
    Settings& settings = line.settings;
    CompressOptions& compression = settings.compression;
    compression.threads = defaultThreadCount();
    const size_t count = args.size();

    size_t i = 1;
    while (i < count && !args[i].empty() && args[i][0] == '-') {
        // A bare "--" fails the length test and is read as a cluster, where its second "-" is
        // refused as an invalid option.
        if (args[i].size() > 2 && args[i].starts_with("--")) {
            result.failure = applyLongOption(longOptions(), args, i, line);
            if (result.failure || line.action != ProgramAction::runFiles) return result;
            ++i;
            continue;
        }
        // Bound once, because value options move i while the cluster is still being read: in "-ot
        // out 5" the o takes "out", then the t takes "5".
        const std::string& cluster = args[i];
        for (size_t k = 1; k < cluster.size(); ++k) {
            char option = cluster[k];
            // The cast matters: tolower is undefined for a negative char, which a non-ASCII byte
            // can be.
            switch (std::tolower(static_cast<unsigned char>(option))) {
            case '1':
                compression.iterationLimit = 1;
                break;
            case '2':
                compression.iterationLimit = 5;
                break;
            case '3':
                compression.convergenceThreshold = 50.0;
                break;
            case '4':
                compression.convergenceThreshold = 10.0;
                break;
            case '5':
                compression.convergenceThreshold = 5.0;
                break;
            case '6':
                break;  // the default level; it does not undo an earlier -3..-9
            case '7':
                compression.convergenceThreshold = 1.0;
                break;
            case '8':
                compression.convergenceThreshold = 0.5;
                break;
            case '9':
                compression.convergenceThreshold = 0.1;
                break;
            case 'c':
                compression.version = FormatVersion::v1_0;
                settings.versionChosen = true;
                break;
            case 'd':
                line.decompressMode = true;
                break;
            case 'f':
                settings.overwriteExisting = true;
                break;
            case 'n':
                settings.expansion.dedicatedPathAllowed = false;
                break;
            case 'p':
                compression.storeRawPalette = true;
                break;
            case 'v':
                compression.skipVerification = true;
                break;
            case 'o':
            case 't':
            case 'l': {
                // A value option takes the next argument whatever it looks
                // like; at the end of the list it takes nothing.
                if (i < count) ++i;
                // Leaves only the switch. The ++i after the cluster then makes i count + 1, the
                // value firstFile documents for this case.
                if (i == count) break;
                const std::string& value = args[i];
                char which = static_cast<char>(std::tolower(static_cast<unsigned char>(option)));
                if (which == 'o') {
                    setOutputDirectory(line, value);
                } else if (which == 't') {
                    double threshold = readThreshold(value);
                    if (!validConvergenceThreshold(threshold)) {
                        result.failure.emplace(Problem::invalidThreshold);
                        return result;
                    }
                    compression.convergenceThreshold = threshold;
                } else {
                    int limit = readLimit(value);
                    if (!validIterationLimit(limit)) {
                        result.failure.emplace(Problem::invalidLimit);
                        return result;
                    }
                    compression.iterationLimit = limit;
                }
                break;
            }
            default:
                result.failure.emplace(Problem::invalidOption, std::string(1, option));
                return result;
            }
        }
        ++i;
    }

    line.firstFile = i;
    // Compressing takes no output kind: a --png the user expected to act
    // must not be passed over in silence.
    if (line.outputKind && !line.decompressMode) {
        result.failure.emplace(Problem::expansionOnlyOption, line.outputKindOption);
    } else if (line.readStdin) {
        if (i < count) result.failure.emplace(Problem::stdinTakesNoFile);
    } else if (i == count) {
        // Tests for exactly count, so the count + 1 left by a value option without its value does
        // not end up here.
        result.failure.emplace(Problem::invalidFilename);
    } else if (line.writeStdout && i + 1 != count) {
        // Counts arguments, not files: a single folder with --recursive passes.
        result.failure.emplace(Problem::stdoutTakesOneFile);
    }
    return result;
}

}  // namespace tesmar
