// The library's BMP calls: the program's reader over memory and its writer.
#include <string>

#include "common/failure.h"
#include "common/messages.h"
#include "picture/bmp_reader.h"
#include "picture/bmp_writer.h"
#include "picture/byte_source.h"
#include "picture/image_form.h"
#include "tesmar/tesmar.h"

namespace tesmar {

Image readBmp(std::span<const uint8_t> bmp) {
    const MemorySource source(bmp.data(), bmp.size());
    return runStage(Problem::outOfMemory, [&] {
        // The header comes first: the palette and pixel reads both work from its info, and its
        // colour count goes into the finished Image.
        const BmpInfo info = readBmpHeader(source);
        const PaletteTable palette = readBmpPalette(source, info);
        return imageOf(readBmpPixels(source, info), palette, info.colours);
    });
}

std::vector<uint8_t> writeBmp(const Image& image) {
    // planeOf and paletteOf require an image that has passed checkImage, so this must stay ahead
    // of the stage that calls them.
    checkImage(image);
    return runStage(Problem::decoderOutOfMemory,
                    [&] { return buildBmpImage(planeOf(image), image.colours, paletteOf(image)).bytes; });
}

}  // namespace tesmar
