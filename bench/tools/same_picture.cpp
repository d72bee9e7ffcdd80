// Helper of bench/originals.sh: whether two picture files (BMP, PNG or GIF)
// hold the same image, read by tesmar's readers: exit 0 when the sizes,
// palettes, pixels and alpha tables are equal, 1 when they differ, 2 when a
// file cannot be read.
#include <tesmar/tesmar.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

namespace {

tesmar::Image readPicture(const char* name) {
    std::ifstream file(name, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    return tesmar::readImage(bytes);
}

}  // namespace

int main(int argc, char** argv) try {
    if (argc != 3) {
        std::cerr << "usage: same_picture FILE FILE\n";
        return 2;
    }
    if (readPicture(argv[1]) == readPicture(argv[2])) return 0;
    std::cerr << argv[1] << " and " << argv[2] << " differ\n";
    return 1;
} catch (const tesmar::Failure& failure) {
    std::cerr << failure.message;
    return 2;
}
