// The stream's start, shared by every version: magic, size, version marker.
#include "layout/stream_header.h"

#include <string>

#include "common/failure.h"
#include "common/messages.h"

namespace tesmar {

// Any count but 256 is written as flag 0 and so reads back as 16.
void writeColourCount(ArithmeticEncoder& encoder, int colours) { encoder.encodeUniform(colours == 256 ? 1 : 0, 2); }
int readColourCount(ArithmeticDecoder& decoder) { return decoder.decodeUniform(2) == 0 ? 16 : 256; }

// The magic bypasses the coder, so it has to reach the sink before the encoder's first byte does.
void writeStreamStart(ByteSink& sink, ArithmeticEncoder& encoder, const StreamHeader& header) {
    sink.write(qvzMagic, sizeof qvzMagic);
    writeStreamHeader(encoder, header);
}

// Must match readStreamHeader value for value: the coded stream marks no field boundaries, so a
// changed order or range would spoil everything decoded after it.
void writeStreamHeader(ArithmeticEncoder& encoder, const StreamHeader& header) {
    // A uniform value lies below its range, so the largest side that fits is 4095.
    encoder.encodeUniform(uint32_t(header.width), 4096);
    encoder.encodeUniform(uint32_t(header.height), 4096);
    if (header.version == FormatVersion::v1_0) {
        encoder.encodeUniform(0, 2);
    } else {
        encoder.encodeUniform(1, 2);
        encoder.encodeUniform(isFormatTwo(header.version) ? 1 : 0, 2);
        encoder.encodeUniform(header.version == FormatVersion::v2_1 ? 1 : 0, 2);
        if (header.version == FormatVersion::v2_1) encoder.encodeUniform(0, 2);
    }
    if (headerHoldsColourCount(header.version)) writeColourCount(encoder, header.colours);
}

StreamHeader readStreamHeader(ArithmeticDecoder& decoder) {
    StreamHeader header;
    header.width = int(decoder.decodeUniform(4096));
    header.height = int(decoder.decodeUniform(4096));
    if (decoder.decodeUniform(2) == 0) {
        header.version = FormatVersion::v1_0;
    } else {
        // Both flags are needed before deciding: 1.1 reads 0, 0 here and 2.0 reads 1, 0, while a
        // third flag of 1 calls for a fourth.
        const uint32_t second = decoder.decodeUniform(2);
        const uint32_t third = decoder.decodeUniform(2);
        if (third == 0) {
            header.version = second == 0 ? FormatVersion::v1_1 : FormatVersion::v2_0;
        } else {
            // 1, 0, 1 is no version; 1, 1, 1 opens 2.1 and the later 2.x versions.
            if (second == 0 || decoder.decodeUniform(2) != 0) fail(Problem::unsupportedQvz);
            header.version = FormatVersion::v2_1;
        }
    }
    // For 2.x colours keeps its default of 16 here, whatever the image has, until the body's flag
    // is read.
    if (headerHoldsColourCount(header.version)) header.colours = readColourCount(decoder);
    // No compressor writes an empty image; such a stream is damaged.
    if (header.width == 0 || header.height == 0) fail(Problem::damagedQvz);
    return header;
}

}  // namespace tesmar
