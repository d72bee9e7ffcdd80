// The program's compression job: a BMP, PNG or GIF file in, a verified QVZ file out.
#pragma once

#include <string>

#include "common/console.h"
#include "jobs/file_tracker.h"
#include "jobs/staged_output.h"
#include "layout/compress_options.h"

namespace tesmar {

// The version a PNG or GIF file is written in when the options name none:
// the densest. A BMP file keeps the options' default.
inline constexpr FormatVersion pictureDefaultVersion = FormatVersion::v2_0;

struct CompressRequest {
    CompressOptions options;
    bool versionChosen = false;  // options.version was asked for (else it is the default)
};

struct Picture;

// Whether the picture is written as a 2.1 picture (its frames, metadata and
// kind): several frames, or 2.1 asked for. Otherwise as its one image.
bool codedAsPicture(const Picture& picture, const CompressOptions& options);

// The picture job's announcement: the compression line, the 2.1 suffix and,
// for several frames, their count.
void announcePicture(const Picture& picture, const std::string& inputName, const std::string& outputName,
                     Console& console);

// Announces the job, refuses an existing output as StagedOutput does, writes
// the stream through the one stream encoder (staged beside the output) with
// its records in a temporary file, reads the written file back through its
// descriptor to verify it, renames it into place with the input's mode and
// times, prints "\ncomplete.\n" and returns the sizes. Every failure throws Failure; the files it
// registered with the tracker are then the caller's to remove.
JobSizes compressFile(const std::string& inputName, const std::string& outputName, const CompressRequest& request,
                      RunOutputs& run, FileTracker& tracker, Console& console);

}  // namespace tesmar
