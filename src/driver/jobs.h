// The two jobs as the file loop starts them: naming the output, then
// compressing a BMP, PNG or GIF file or expanding a QVZ file (src/jobs).
#pragma once

#include <string>
#include <string_view>

#include "common/console.h"
#include "driver/command_line.h"
#include "jobs/file_tracker.h"
#include "jobs/staged_output.h"

namespace tesmar {

// The output name for inputName, which ends in a four-character extension:
// without an output directory the input's own directory is kept, with one
// the base name (after the last "/" or "\\") goes into it; the last four
// characters are replaced by extension (".qvz", ".bmp", ".png" or ".gif").
std::string outputNameFor(const std::string& inputName, const std::string& outputDirectory, std::string_view extension);

// Runs one job on inputName with the run's settings, its output going to
// outputDirectory (as CommandLine::outputDirectory); returns its sizes when
// it has completed, throws Failure otherwise (the tracker then holds what to
// remove).
JobSizes runJob(const std::string& inputName, const std::string& outputDirectory, const CommandLine& commandLine,
                RunOutputs& run, FileTracker& tracker, Console& console);

}  // namespace tesmar
