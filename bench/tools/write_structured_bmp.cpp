// Writes one generated structured image (tests/support/generated_image.h) as a
// BMP file, so the corpus comparison can run on images of any size.
// usage: write_structured_bmp WIDTH HEIGHT COLOURS SEED OUTPUT.bmp
#include <cstdio>
#include <cstdlib>
#include <string>

#include "picture/bmp_writer.h"
#include "support/generated_image.h"

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s WIDTH HEIGHT COLOURS SEED OUTPUT.bmp\n", argv[0]);
        return 2;
    }
    const int width = std::atoi(argv[1]);
    const int height = std::atoi(argv[2]);
    const int colours = std::atoi(argv[3]);
    const uint32_t seed = uint32_t(std::strtoul(argv[4], nullptr, 10));
    if (width < 1 || width > tesmar::maxImageSide || height < 1 || height > tesmar::maxImageSide ||
        (colours != 16 && colours != 256)) {
        std::fprintf(stderr, "width and height 1..4095, colours 16 or 256\n");
        return 2;
    }
    const tesmar::PixelPlane plane = tesmar::testing::generateStructuredImage(width, height, colours, seed);
    const tesmar::PaletteTable palette = tesmar::testing::generatePalette(colours, seed);
    const tesmar::BmpImage bmp = tesmar::buildBmpImage(plane, colours, palette);
    std::FILE* file = std::fopen(argv[5], "wb");
    if (file == nullptr || std::fwrite(bmp.bytes.data(), 1, bmp.bytes.size(), file) != bmp.bytes.size() ||
        std::fclose(file) != 0) {
        std::fprintf(stderr, "cannot write %s\n", argv[5]);
        return 1;
    }
    return 0;
}
