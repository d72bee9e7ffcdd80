// Kinds of input by signature, and the reader for each.
#include <cstring>

#include "picture/picture_form.h"
#include "picture/picture_io.h"

namespace tesmar {

// Chooses a file's reader from its first bytes, a choice readImage and readPicture share. Each
// length test comes before its memcmp, so a short file is not read past its end.
PictureKind pictureKindOf(std::span<const uint8_t> head) {
    if (head.size() >= 4 && std::memcmp(head.data(), "\x89PNG", 4) == 0) return PictureKind::png;
    if (head.size() >= 3 && std::memcmp(head.data(), "GIF", 3) == 0) return PictureKind::gif;
    return PictureKind::bmp;
}

Image readImage(std::span<const uint8_t> file) {
    switch (pictureKindOf(file)) {
    case PictureKind::png:
        return readPng(file);
    case PictureKind::gif:
        return readGif(file);
    case PictureKind::bmp:
        break;
    }
    return readBmp(file);
}

Picture readPicture(std::span<const uint8_t> file) {
    switch (pictureKindOf(file)) {
    case PictureKind::png:
        return readPngPicture(file);
    case PictureKind::gif:
        return readGifPicture(file);
    case PictureKind::bmp:
        break;
    }
    // The BMP reader gives a single image, so it is wrapped as a one-frame picture.
    return pictureOf(readBmp(file), FileKind::bmp);
}

}  // namespace tesmar
