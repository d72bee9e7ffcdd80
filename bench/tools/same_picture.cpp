// Helper of bench/originals.sh and bench/animated.sh: whether two picture
// files (BMP, PNG or GIF) hold the same image, read by tesmar's readers: exit
// 0 when the sizes, palettes, pixels and alpha tables are equal (for files of
// several frames: every frame as stored, the palettes, the loop count), 1
// when they differ, 2 when a file cannot be read.
#include <tesmar/tesmar.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

namespace {

std::vector<uint8_t> bytesOf(const char* name) {
    std::ifstream file(name, std::ios::binary);
    return std::vector<uint8_t>{std::istreambuf_iterator<char>(file), {}};
}

bool same(const char* first, const char* second) {
    const tesmar::Picture a = tesmar::readPicture(bytesOf(first)), b = tesmar::readPicture(bytesOf(second));
    if (a.frames.size() == 1 && b.frames.size() == 1) {
        return tesmar::readImage(bytesOf(first)) == tesmar::readImage(bytesOf(second));
    }
    return a.frames == b.frames && a.palette == b.palette && a.alpha == b.alpha && a.loop == b.loop;
}

}  // namespace

int main(int argc, char** argv) try {
    if (argc != 3) {
        std::cerr << "usage: same_picture FILE FILE\n";
        return 2;
    }
    if (same(argv[1], argv[2])) return 0;
    std::cerr << argv[1] << " and " << argv[2] << " differ\n";
    return 1;
} catch (const tesmar::Failure& failure) {
    std::cerr << failure.message;
    return 2;
}
