// The two jobs as the file loop starts them: naming the output, then
// compressing a BMP file or expanding a QVZ file.
#pragma once

#include <string>

#include "common/console.h"
#include "common/file_tracker.h"
#include "decompress/decoder.h"
#include "driver/command_line.h"

namespace tesmar {

// Whether name can be opened for reading (a directory can). Opens nothing
// that stays open.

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

// Expands a QVZ file into a BMP file. An existing output fails with "BMP file
// %s already exist.\n" (code 9) unless overwriteExisting. The output is
// created (mode 0666 less the umask) and recorded with the tracker before the
// input is opened; on any failure after that its descriptor is left open for
// the tracker's clean-up. Failures: "BMP file %s cannot open.\n",
// "QVZ file %s cannot open.\n" (also for an input that is not a regular
// file), "invalid QVZ file.\n" (short read), "disk full.\n" (write or close),
// all code 9; "out of memory.\n" code 1 when the input does not fit in
// memory; and the decoder's own failures.
void decompressFile(const std::string& inputName, const std::string& outputName,
                    bool overwriteExisting, DecoderMode mode, FileTracker& tracker, Console& console);

}  // namespace tesmar
