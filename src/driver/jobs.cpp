#include "driver/jobs.h"

#include <algorithm>

#include "jobs/compress_file.h"
#include "jobs/expand_file.h"

namespace tesmar {

std::string outputNameFor(const std::string& inputName, const std::string& outputDirectory,
                          bool decompressMode) {
    std::string name;
    if (outputDirectory.empty()) {
        name = inputName;
    } else {
        size_t slash = inputName.find_last_of("/\\");
        name = outputDirectory + (slash == std::string::npos ? inputName : inputName.substr(slash + 1));
    }
    name.resize(name.size() - std::min<size_t>(4, name.size()));
    name += decompressMode ? ".bmp" : ".qvz";
    return name;
}

void runJob(const std::string& inputName, const CommandLine& commandLine, FileTracker& tracker,
            Console& console) {
    const Settings& settings = commandLine.settings;
    std::string outputName = outputNameFor(inputName, commandLine.outputDirectory, commandLine.decompressMode);
    if (commandLine.decompressMode) {
        decompressFile(inputName, outputName, settings.overwriteExisting, settings.expansion, tracker, console);
    } else {
        compressFile(inputName, outputName, settings.compression, settings.overwriteExisting, tracker, console);
    }
}

}  // namespace tesmar
