// The two jobs as the file loop starts them: naming the output, then
// compressing a BMP file or expanding a QVZ file (src/jobs).
#pragma once

#include <string>

#include "common/console.h"
#include "driver/command_line.h"
#include "jobs/file_tracker.h"

namespace tesmar {

// The output name for inputName, which ends in the mode's four-character
// extension: without an output directory the input's own directory is kept,
// with one the base name (after the last "/" or "\\") goes into it; the last
// four characters are replaced by ".qvz" (compressing) or ".bmp" (expanding).
std::string outputNameFor(const std::string& inputName, const std::string& outputDirectory,
                          bool decompressMode);

// Runs one job on inputName with the run's settings; returns when it has
// completed, throws Failure otherwise (the tracker then holds what to remove).
void runJob(const std::string& inputName, const CommandLine& commandLine, FileTracker& tracker,
            Console& console);

}  // namespace tesmar
