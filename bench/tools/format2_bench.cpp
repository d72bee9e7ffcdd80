// Format 2.0 against 1.1 and paq8px -9A, side by side in one run. Per image:
// pixels, the 2.0 size, the 1.1 size (compressed here, with verification, as
// the program does), the paq8px size from the anchors table, the 2.0 encode
// and decode times, the 1.1 time, and the time ratio (2.0 encode + decode
// over 1.1) beside the ratio the target allows (0.1 x paq8px's time over
// 1.1's, both from the table). Every 2.0 round trip is checked.
//
// usage: format2_bench [--2.1] [--no-1.1] [--repeat N] [--write DIR] ANCHORS.tsv SOURCE...
//   --2.1  writes format 2.1 instead of 2.0
//   SOURCE  a BMP file, or gen:WIDTHxHEIGHT:COLOURS:SEED for a generated image
//   --no-1.1  skips the 1.1 compression (for very large images)
//   --repeat N  times every compression and expansion N times and reports the
//     fastest (on a shared machine the minimum is the figure that repeats)
//   --write DIR  also writes each 2.0 stream to DIR/<source name>.qvz, for
//     comparing builds byte for byte
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include "support/format2_stream.h"
#include "support/generated_image.h"
#include "tesmar/tesmar.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Anchor {
    long paqBytes = 0;
    double paqSeconds = 0;
    double v11Seconds = 0;
};

std::map<std::string, Anchor> readAnchors(const char* path) {
    std::map<std::string, Anchor> anchors;
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name;
        long pixels = 0, v11Bytes = 0;
        Anchor a;
        fields >> name >> pixels >> a.paqBytes >> a.paqSeconds >> v11Bytes >> a.v11Seconds;
        anchors[name] = a;
    }
    return anchors;
}

tesmar::Image load(const std::string& source) {
    using namespace tesmar;
    if (source.rfind("gen:", 0) == 0) {
        int w = 0, h = 0, colours = 0;
        unsigned seed = 0;
        std::sscanf(source.c_str(), "gen:%dx%d:%d:%u", &w, &h, &colours, &seed);
        const PixelPlane plane = testing::generateStructuredImage(w, h, colours, seed);
        const PaletteTable palette = testing::generatePalette(colours, seed);
        return {w, h, colours, std::vector<uint8_t>(palette.begin(), palette.begin() + 3 * colours), plane.pixels, {}};
    }
    std::ifstream file(source, std::ios::binary);
    const std::vector<uint8_t> bmp((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    Image image = readBmp(bmp);
    image.alpha.clear();
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tesmar;
    int a = 1;
    bool with11 = true;
    int repeat = 1;
    std::string writeDir;
    FormatVersion version = FormatVersion::v2_0;
    for (; a < argc && argv[a][0] == '-'; ++a) {
        const std::string option = argv[a];
        if (option == "--2.1") {
            version = FormatVersion::v2_1;
        } else if (option == "--no-1.1") {
            with11 = false;
        } else if (option == "--repeat" && a + 1 < argc) {
            repeat = std::max(1, std::atoi(argv[++a]));
        } else if (option == "--write" && a + 1 < argc) {
            writeDir = argv[++a];
        } else {
            break;
        }
    }
    if (argc - a < 2) {
        std::fprintf(stderr,
                     "usage: format2_bench [--2.1] [--no-1.1] [--repeat N] [--write DIR] ANCHORS.tsv SOURCE...\n");
        return 2;
    }
    const auto anchors = readAnchors(argv[a++]);
    std::printf(
        "file\tpixels\tv2_0_bytes\tv1_1_bytes\tpaq8px_bytes\tencode_ms\tdecode_ms\tv1_1_ms\ttime_ratio\tallowed\n");
    long total = 0, total11 = 0, totalPaq = 0;
    double totalEncode = 0, totalDecode = 0, total11Ms = 0;
    int failures = 0;
    for (; a < argc; ++a) {
        const std::string source = argv[a];
        const Image image = load(source);

        std::vector<uint8_t> stream;
        Image back;
        double encodeMs = 0, decodeMs = 0, ms11 = 0;
        size_t bytes11 = 0;
        for (int r = 0; r < repeat; ++r) {
            Clock::time_point start = Clock::now();
            stream = testing::format2Stream(image, {}, version);
            const double e = msSince(start);
            start = Clock::now();
            back = testing::readFormat2Stream(stream);
            const double d = msSince(start);
            encodeMs = r == 0 ? e : std::min(encodeMs, e);
            decodeMs = r == 0 ? d : std::min(decodeMs, d);
            if (with11) {
                start = Clock::now();
                bytes11 = tesmar::compress(image).size();
                const double t = msSince(start);
                ms11 = r == 0 ? t : std::min(ms11, t);
            }
        }
        const bool same = back.pixels == image.pixels && back.palette == image.palette && back.alpha.empty() &&
                          back.colours == image.colours && back.width == image.width && back.height == image.height;
        if (!same) ++failures;

        const std::string name = source.substr(source.find_last_of('/') + 1);
        if (!writeDir.empty()) {
            std::ofstream(writeDir + "/" + name + ".qvz", std::ios::binary)
                .write(reinterpret_cast<const char*>(stream.data()), std::streamsize(stream.size()));
        }
        const auto found = anchors.find(name);
        const Anchor anchor = found != anchors.end() ? found->second : Anchor{};
        const double ratio = ms11 > 0 ? (encodeMs + decodeMs) / ms11 : 0;
        const double allowed = anchor.v11Seconds > 0 ? 0.1 * anchor.paqSeconds / anchor.v11Seconds : 0;
        std::printf("%s\t%zu\t%zu\t%zu\t%ld\t%.1f\t%.1f\t%.1f\t%.2f\t%.2f%s\n", name.c_str(), image.pixels.size(),
                    stream.size(), bytes11, anchor.paqBytes, encodeMs, decodeMs, ms11, ratio, allowed,
                    same ? "" : "\tROUND TRIP FAILED");
        std::fflush(stdout);
        total += long(stream.size());
        total11 += long(bytes11);
        totalPaq += anchor.paqBytes;
        totalEncode += encodeMs;
        totalDecode += decodeMs;
        total11Ms += ms11;
    }
    std::printf("total\t\t%ld\t%ld\t%ld\t%.1f\t%.1f\t%.1f\n", total, total11, totalPaq, totalEncode, totalDecode,
                total11Ms);
    return failures == 0 ? 0 : 1;
}
