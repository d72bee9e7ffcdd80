/*
 * Settles an output's kind and name, then hands the job to compressFile or decompressFile. When
 * expanding, the kind has to be known first, because both the extension and the decoder's output
 * depend on it.
 */
#include "driver/jobs.h"

#include <algorithm>

#include "jobs/compress_file.h"
#include "jobs/decompress_file.h"

namespace tesmar {

std::string outputNameFor(const std::string& inputName, const std::string& outputDirectory,
                          std::string_view extension) {
    std::string name;
    if (outputDirectory.empty()) {
        name = inputName;
    } else {
        size_t slash = inputName.find_last_of("/\\");
        name = outputDirectory + (slash == std::string::npos ? inputName : inputName.substr(slash + 1));
    }
    // Cuts the old extension by length alone, so "a.bmp" becomes "a" and then "a.qvz". The input
    // name must therefore already end in a four-character extension, as fileJobs ensures. The min
    // keeps a shorter name from wrapping the unsigned subtraction.
    name.resize(name.size() - std::min<size_t>(4, name.size()));
    name += extension;
    return name;
}

JobSizes runJob(const std::string& inputName, const std::string& outputDirectory, const CommandLine& commandLine,
                RunOutputs& run, FileTracker& tracker, Console& console) {
    const Settings& settings = commandLine.settings;
    if (commandLine.decompressMode) {
        // Without a kind asked for, a 2.1 picture expands into the kind it came from.
        const FileKind kind = commandLine.outputKind ? *commandLine.outputKind : recordedKind(inputName);
        const std::string outputName = outputNameFor(inputName, outputDirectory, outputExtension(commandLine, kind));
        return decompressFile(inputName, outputName, kind, run, settings.expansion, tracker, console);
    } else {
        const std::string outputName = outputNameFor(inputName, outputDirectory, outputExtension(commandLine));
        return compressFile(inputName, outputName, {settings.compression, settings.versionChosen}, run, tracker,
                            console);
    }
}

}  // namespace tesmar
