// libpng made safe to call from C++. Its error handler jumps back to the
// setjmp of a libpng call frame (a function that holds no C++ object with a
// destructor, so the jump skips nothing), nothing libpng says is printed, and
// an allocation it could not get is remembered so that the reader fails with Problem::outOfMemory rather
// than Problem::invalidPng. The structures are owned by the holder objects.
#pragma once

#include <png.h>

namespace tesmar {

struct LibpngErrors {
    bool outOfMemory = false;
};

enum class PngDirection { read, write };

// The png and info structures of one call; both null (and outOfMemory set)
// when libpng could not allocate them.
class PngStructs {
public:
    PngStructs(PngDirection direction, LibpngErrors& errors);
    ~PngStructs();
    PngStructs(const PngStructs&) = delete;
    PngStructs& operator=(const PngStructs&) = delete;

    png_structp png = nullptr;
    png_infop info = nullptr;

private:
    void destroy();

    PngDirection direction_;
};

}  // namespace tesmar
