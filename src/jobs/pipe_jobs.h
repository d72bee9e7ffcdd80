// The jobs on one image through a pipe (--stdin, --stdout): the input held
// in memory, the output written to a descriptor once complete; the
// verification works on the bytes in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/console.h"
#include "jobs/compress_file.h"
#include "jobs/decompress_file.h"
#include "stream/stream_decoder.h"

namespace tesmar {

// All of fd up to limit bytes; more is Problem::tooLargeInput, a failed read
// Problem::stdinCannotRead.
std::vector<uint8_t> readAllFrom(int fd, size_t limit);

// The largest input a pipe job takes: as a PNG or GIF file, and above any
// stream.
inline constexpr size_t largestPipedInput = size_t(1) << 28;

// Compresses input (a BMP, PNG or GIF file by its signature) and writes the
// verified stream to outputFd: the file job's announcement (naming inputName
// and outputName), report and failures, then Problem::diskFull for a failed
// write.
JobSizes compressToDescriptor(const std::vector<uint8_t>& input, const std::string& inputName,
                              const std::string& outputName, const CompressRequest& request, int outputFd,
                              Console& console);

// Expands qvz into a BMP, PNG or GIF file (decompressTo) written to outputFd,
// with the file job's report and failures.
JobSizes decompressToDescriptor(const std::vector<uint8_t>& qvz, const std::string& inputName,
                                const std::string& outputName, FileKind kind, const DecodeOptions& options,
                                int outputFd, Console& console);

}  // namespace tesmar
