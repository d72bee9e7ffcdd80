// Proves a written stream by decoding it (general path) and comparing palette,
// alpha table and pixels with the image that was compressed.
#pragma once

#include <cstdint>
#include <span>

#include "coding/byte_feed.h"
#include "common/console.h"
#include "stream/stream_decoder.h"
#include "stream/stream_encoder.h"

namespace tesmar {

// Prints the decoder's progress (the caller has printed the stage header, before it fetched the stream).
// Fails with Problem::verifyError at the first difference, or with the decoder's failures.
void verifyStream(std::span<const uint8_t> stream, const SourceImage& image, Console& console);

// verifyStream's two halves, for the verification alongside the encoder:
// the decoding (printing its progress; the decoder's failures) and the
// comparison (Problem::verifyError).
DecodedStream decodeForVerification(ByteFeed& stream, Console& console);
void compareWithSource(DecodedStream& decoded, const SourceImage& image);

}  // namespace tesmar
