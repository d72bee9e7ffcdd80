// The program's expansion job: a QVZ file in, a BMP or PNG file out.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/console.h"
#include "jobs/file_tracker.h"
#include "picture/bmp_writer.h"
#include "stream/stream_decoder.h"

namespace tesmar {

// The BMP file of a QVZ stream, as the job writes it: decodeStream's
// announcement, progress and failures, then the BMP writer's.
BmpImage expandToBmp(std::span<const uint8_t> qvz, const DecodeOptions& options, Console& console);

// The palette PNG file of a QVZ stream (writePng, with the alpha table when
// the image has one): decodeStream's announcement, progress and failures,
// then the PNG writer's.
std::vector<uint8_t> expandToPng(std::span<const uint8_t> qvz, const DecodeOptions& options, Console& console);

// The file of the kind asked for that a QVZ stream expands into: a 2.1
// picture through writePicture (what the kind cannot hold refused, or its
// metadata left out and a line saying how many), any other stream as
// expandToBmp and expandToPng give it, or as a one-frame GIF.
std::vector<uint8_t> expandTo(FileKind kind, std::span<const uint8_t> qvz, const DecodeOptions& options,
                              Console& console);

// The kind a 2.1 picture in the file came from (recordedKind); bmp for any
// other file, and for one that cannot be read (its expansion reports why).
FileKind recordedKind(const std::string& inputName);

// Expands a QVZ file into a BMP, PNG or GIF file. An existing output fails with
// Problem::bmpAlreadyExists (pngAlreadyExists, gifAlreadyExists) unless overwriteExisting. The
// output is created (mode 0666 less the umask) and recorded with the tracker
// before the input is opened; on any failure after that its descriptor is
// left open for the tracker's clean-up. Failures: bmpCannotOpen
// (pngCannotOpen), qvzCannotOpen (also for an input that is not a regular
// file), damagedQvz (short read), diskFull (write or close),
// expansionInputOutOfMemory, and the decoder's own failures.
void decompressFile(const std::string& inputName, const std::string& outputName, FileKind kind, bool overwriteExisting,
                    const DecodeOptions& options, FileTracker& tracker, Console& console);

}  // namespace tesmar
