/*
 * Checks a written stream by decoding it and comparing the result with the palette and pixels that
 * went in. verifyOutput loads the named file whole into memory and passes the bytes to
 * verifyStream, which decodes and compares them. Each check that does not hold ends in fail, and
 * the steps after it rely on fail not returning.
 */
#include "compress/verification.h"

#include <algorithm>
#include <new>
#include <vector>

#include "bitmap/byte_source.h"
#include "common/failure.h"
#include "common/messages.h"
#include "decompress/decoder.h"

namespace tesmar {

void verifyStream(const uint8_t* data, size_t size, const PaletteTable& palette, int colours,
                  const PixelPlane& plane, Console& console) {
    const DecodedImage decoded = decode(data, size, DecoderMode::verification, console);
    const size_t paletteBytes = size_t(3 * colours);
    // The sizes are tested first, so equal lengths are compared. In decoded.bytes the pixels
    // follow the palette, from byte 48 with 16 colours or 768 with 256.
    const bool same = decoded.headerSize == paletteBytes && decoded.pixelSize == plane.pixels.size() &&
                      std::equal(palette.begin(), palette.begin() + long(paletteBytes), decoded.bytes.begin()) &&
                      std::equal(plane.pixels.begin(), plane.pixels.end(), decoded.bytes.begin() + long(paletteBytes));
    if (!same) fail(Problem::verifyError);
}

void verifyOutput(const std::string& name, const PaletteTable& palette, int colours,
                  const PixelPlane& plane, Console& console) {
    console.write(msg::verifyingHeader);
    FileSource file;
    if (!file.open(name)) fail(Problem::qvzCannotOpen, name);
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(size_t(file.size()));
    } catch (const std::bad_alloc&) {
        fail(Problem::verificationInputOutOfMemory);
    }
    if (file.readAt(0, bytes.data(), bytes.size()) != bytes.size()) fail(Problem::damagedQvz);
    file.close();
    verifyStream(bytes.data(), bytes.size(), palette, colours, plane, console);
}

}  // namespace tesmar
