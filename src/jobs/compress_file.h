// The program's compression job: a BMP, PNG or GIF file in, a verified QVZ file out.
#pragma once

#include <string>

#include "common/console.h"
#include "jobs/file_tracker.h"
#include "layout/compress_options.h"

namespace tesmar {

// Announces the job, deals with an existing output (deleted with overwrite,
// else Problem::qvzAlreadyExists), writes the stream through the one
// stream encoder with its records in a temporary file, reads the written file
// back to verify it, prints "\ncomplete.\n". Every failure throws Failure; the
// files it registered with the tracker are then the caller's to remove.
void compressFile(const std::string& inputName, const std::string& outputName, const CompressOptions& options,
                  bool overwriteExisting, FileTracker& tracker, Console& console);

}  // namespace tesmar
