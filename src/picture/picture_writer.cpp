// A picture as a file of any kind: the kind's writer when it is the kind the
// picture came from, an animation as the other animated kind, else the
// single image converted, or a refusal naming the option that would keep the
// picture whole.
#include <algorithm>

#include "common/failure.h"
#include "picture/animation_kinds.h"
#include "picture/image_form.h"
#include "picture/picture_form.h"
#include "picture/picture_io.h"
#include "picture/png_chunks.h"

namespace tesmar {
namespace {

const char* optionFor(FileKind kind) { return kind == FileKind::png ? "--png" : "--gif"; }

// The option of the kind that holds picture whole: its own kind, else PNG.
const char* optionHolding(const Picture& picture) {
    return optionFor(picture.kind == FileKind::gif ? FileKind::gif : FileKind::png);
}

// Chunks whose contents follow the source's colour type: a palette PNG
// holds them only from a palette source (a grey profile only from colour).
bool tiedToColourType(const Picture& picture, uint32_t tag) {
    if (picture.pngColourType == 3) return false;
    if (tag == chunkType("bKGD") || tag == chunkType("sBIT") || tag == chunkType("hIST")) return true;
    const bool grey = picture.pngColourType == 0 || picture.pngColourType == 4;
    return grey && tag == chunkType("iCCP");
}

Image singleImageOf(const Picture& picture) {
    Picture copy = picture;
    return singleImage(std::move(copy));
}

// A single image as a GIF picture: alpha only as one fully transparent entry.
Picture gifPictureOf(Image&& image, const Picture& source) {
    int transparent = -1;
    for (size_t k = 0; k < image.alpha.size(); ++k) {
        if (image.alpha[k] == 255) continue;
        if (image.alpha[k] != 0 || transparent >= 0) fail(Problem::gifCannotHold, optionHolding(source));
        transparent = int(k);
    }
    Picture picture = pictureOf(std::move(image), FileKind::gif);
    picture.alpha.clear();
    picture.frames.front().transparent = transparent;
    return picture;
}

}  // namespace

std::vector<uint8_t> writePictureTelling(const Picture& picture, FileKind kind, BeyondImage& leftOut) {
    checkPicture(picture);
    leftOut = {};
    std::vector<uint8_t> file;
    if (kind == picture.kind && kind != FileKind::bmp) {
        const bool tied = std::any_of(picture.metadata.begin(), picture.metadata.end(),
                                      [&](const Metadata& block) { return tiedToColourType(picture, block.tag); });
        if (kind == FileKind::gif) {
            file = writeGifPicture(picture);
        } else if (!tied) {
            file = writePngPicture(picture);
        } else {
            Picture kept = runStage(Problem::decoderOutOfMemory, [&] { return picture; });
            std::erase_if(kept.metadata, [&](const Metadata& block) { return tiedToColourType(picture, block.tag); });
            leftOut.metadata = picture.metadata.size() - kept.metadata.size();
            file = writePngPicture(kept);
        }
    } else if (picture.frames.size() > 1) {
        // Several frames come from a GIF or PNG file: the other kind may hold them.
        if (kind == FileKind::bmp) fail(Problem::bmpCannotHold, optionHolding(picture));
        leftOut.metadata = picture.metadata.size();
        leftOut.aspect = beyondImage(picture).aspect;
        file = kind == FileKind::png
                   ? writePngPicture(runStage(Problem::decoderOutOfMemory, [&] { return apngOfGif(picture); }))
                   : writeGifPicture(runStage(Problem::decoderOutOfMemory, [&] { return gifOfApng(picture); }));
    } else {
        leftOut = beyondImage(picture);
        Image image = runStage(Problem::decoderOutOfMemory, [&] { return singleImageOf(picture); });
        switch (kind) {
        case FileKind::bmp:
            if (!image.alpha.empty()) fail(Problem::bmpCannotHold, optionHolding(picture));
            file = writeBmp(image);
            break;
        case FileKind::png:
            file = writePng(image);
            break;
        case FileKind::gif:
            file = writeGifPicture(gifPictureOf(std::move(image), picture));
            break;
        }
    }
    return file;
}

std::vector<uint8_t> writePicture(const Picture& picture, FileKind kind, int* leftOut) {
    BeyondImage beyond;
    std::vector<uint8_t> file = writePictureTelling(picture, kind, beyond);
    if (leftOut != nullptr) *leftOut = int(beyond.metadata);
    return file;
}

}  // namespace tesmar
