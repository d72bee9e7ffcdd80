// Compresses a BMP, PNG or GIF file in memory, expands the result and checks that the image came back.
#include <fstream>
#include <iostream>
#include <iterator>
#include <tesmar/tesmar.h>

int main(int argc, char** argv) try {
    std::ifstream file(argc > 1 ? argv[1] : "picture.png", std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    tesmar::Image image = tesmar::readImage(bytes);
    std::vector<uint8_t> qvz = tesmar::compress(image, {.iterationLimit = 5});
    bool same = tesmar::decompress(qvz) == image;
    std::cout << bytes.size() << " -> " << qvz.size() << " bytes, " << (same ? "identical\n" : "DIFFERENT\n");
    return same ? 0 : 1;
} catch (const tesmar::Failure& failure) {
    std::cerr << failure.message;
    return failure.exitCode;
}
