// The program's expansion job: a QVZ file in, a BMP or PNG file out.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "picture/bmp_writer.h"
#include "common/console.h"
#include "stream/stream_decoder.h"
#include "jobs/file_tracker.h"

namespace tesmar {

// The BMP file of a QVZ stream, as the job writes it: decodeStream's
// announcement, progress and failures, then the BMP writer's.
BmpImage expandToBmp(std::span<const uint8_t> qvz, const DecodeOptions& options, Console& console);

// The palette PNG file of a QVZ stream (writePng, with the alpha table when
// the image has one): decodeStream's announcement, progress and failures,
// then the PNG writer's.
std::vector<uint8_t> expandToPng(std::span<const uint8_t> qvz, const DecodeOptions& options, Console& console);

enum class ExpandedKind { bmp, png };

// Expands a QVZ file into a BMP or PNG file. An existing output fails with
// "BMP file %s already exist.\n" ("PNG file ...", code 9) unless
// overwriteExisting. The output is created (mode 0666 less the umask) and
// recorded with the tracker before the input is opened; on any failure after
// that its descriptor is left open for the tracker's clean-up. Failures:
// "BMP file %s cannot open.\n" ("PNG file ..."), "QVZ file %s cannot
// open.\n" (also for an input that is not a regular file), "invalid QVZ
// file.\n" (short read), "disk full.\n" (write or close), all code 9; "out
// of memory.\n" code 1 when the input does not fit in memory; and the
// decoder's own failures.
void decompressFile(const std::string& inputName, const std::string& outputName, ExpandedKind kind,
                    bool overwriteExisting, const DecodeOptions& options, FileTracker& tracker, Console& console);

}  // namespace tesmar
