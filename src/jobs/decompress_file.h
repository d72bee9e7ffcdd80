// The program's expansion job: a QVZ file in, a BMP or PNG file out.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/console.h"
#include "jobs/file_tracker.h"
#include "jobs/staged_output.h"
#include "picture/bmp_writer.h"
#include "stream/stream_decoder.h"

namespace tesmar {

// The BMP file of a QVZ stream, as the job writes it: decodeStream's
// announcement, progress and failures, then the BMP writer's.
BmpImage decompressToBmp(std::span<const uint8_t> qvz, const DecodeOptions& options, Console& console);

// The palette PNG file of a QVZ stream (writePng, with the alpha table when
// the image has one): decodeStream's announcement, progress and failures,
// then the PNG writer's.
std::vector<uint8_t> decompressToPng(std::span<const uint8_t> qvz, const DecodeOptions& options, Console& console);

// The file of the kind asked for that a QVZ stream expands into: a 2.1
// picture through writePicture (what the kind cannot hold refused, or its
// metadata left out and a line saying how many), any other stream as
// decompressToBmp and decompressToPng give it, or as a one-frame GIF.
std::vector<uint8_t> decompressTo(FileKind kind, std::span<const uint8_t> qvz, const DecodeOptions& options,
                                  Console& console);

// The kind a 2.1 picture in the file came from (recordedKind); bmp for any
// other file, and for one that cannot be read (its expansion reports why).
FileKind recordedKind(const std::string& inputName);

// Expands a QVZ file into a BMP, PNG or GIF file. The output is refused and
// staged as StagedOutput says (Problem::bmpAlreadyExists, bmpCannotOpen or
// the PNG and GIF ones), created before the input is opened and renamed into
// place with the input's mode and times once written. Failures besides:
// qvzCannotOpen (also for an input that is not a regular file), damagedQvz
// (short read), diskFull (write or close), expansionInputOutOfMemory, and the
// decoder's and picture writer's own failures; the tracker then holds the
// staged file to remove. Returns the sizes.
JobSizes decompressFile(const std::string& inputName, const std::string& outputName, FileKind kind, RunOutputs& run,
                        const DecodeOptions& options, FileTracker& tracker, Console& console);

}  // namespace tesmar
