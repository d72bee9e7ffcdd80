// Format 2.0 on a set of BMP files: per image the pixels, the 2.0 size, the
// 1.1 and paq8px -9A sizes from the anchors table, encode and decode times,
// with every round trip checked. Prints one tab-separated table and totals.
// usage: format2_bench ANCHORS.tsv IMAGE.bmp...
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "bitmap/bmp_reader.h"
#include "bitmap/byte_source.h"
#include "support/format2_stream.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Anchor {
    long paq = 0;
    long v11 = 0;
};

std::map<std::string, Anchor> readAnchors(const char* path) {
    std::map<std::string, Anchor> anchors;
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name, pixels, paq, paqSeconds, v11;
        fields >> name >> pixels >> paq >> paqSeconds >> v11;
        anchors[name] = Anchor{std::stol(paq), std::stol(v11)};
    }
    return anchors;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tesmar;
    if (argc < 3) {
        std::fprintf(stderr, "usage: format2_bench ANCHORS.tsv IMAGE.bmp...\n");
        return 2;
    }
    const auto anchors = readAnchors(argv[1]);
    std::printf("file\tpixels\tv2_0_bytes\tv1_1_bytes\tpaq8px_bytes\tencode_ms\tdecode_ms\n");
    long total = 0, total11 = 0, totalPaq = 0;
    double totalEncode = 0, totalDecode = 0;
    int failures = 0;
    for (int a = 2; a < argc; ++a) {
        FileSource input;
        if (!input.open(argv[a])) {
            std::fprintf(stderr, "cannot open %s\n", argv[a]);
            return 1;
        }
        const BmpInfo info = readBmpHeader(input);
        const PaletteTable palette = readBmpPalette(input, info);
        const PixelPlane plane = readBmpPixels(input, info);
        Format2Image image{info.width, info.height, info.colours,
                           std::vector<uint8_t>(palette.begin(), palette.begin() + 3 * info.colours), {},
                           plane.pixels};
        Clock::time_point start = Clock::now();
        const std::vector<uint8_t> stream = testing::format2Stream(image);
        const double encodeMs = msSince(start);
        start = Clock::now();
        const Format2Image back = testing::readFormat2Stream(stream);
        const double decodeMs = msSince(start);
        const bool same = back.pixels == image.pixels && back.palette == image.palette && back.alpha.empty() &&
                          back.colours == image.colours;
        if (!same) ++failures;
        std::string name = argv[a];
        name = name.substr(name.find_last_of('/') + 1);
        const auto found = anchors.find(name);
        const Anchor anchor = found != anchors.end() ? found->second : Anchor{};
        std::printf("%s\t%zu\t%zu\t%ld\t%ld\t%.1f\t%.1f%s\n", name.c_str(), image.pixels.size(), stream.size(),
                    anchor.v11, anchor.paq, encodeMs, decodeMs, same ? "" : "\tROUND TRIP FAILED");
        total += long(stream.size());
        total11 += anchor.v11;
        totalPaq += anchor.paq;
        totalEncode += encodeMs;
        totalDecode += decodeMs;
    }
    std::printf("total\t\t%ld\t%ld\t%ld\t%.1f\t%.1f\n", total, total11, totalPaq, totalEncode, totalDecode);
    return failures == 0 ? 0 : 1;
}
