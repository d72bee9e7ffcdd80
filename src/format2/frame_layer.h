// Format 2.1's pictures: the source's kind, the canvas, the loop count, the
// metadata and every frame (rectangle, palette, transparency, timing), each
// frame's pixels through the 2.x body with the frame before as extra model
// input (docs/format-2.1.md, "Frames and metadata"). Both directions.
#pragma once

#include <functional>

#include "coding/arithmetic_coder.h"
#include "layout/decoded_stream.h"
#include "tesmar/tesmar.h"

namespace tesmar {

// Codes picture (passed checkPicture) after a 2.1 marker whose header holds
// its canvas and pictureColourCount: the colour count, the picture flag, the
// layer and the frames. afterFrame(k) is called when frame k is done. The
// caller finishes the encoder.
void encodeFormat21Picture(ArithmeticEncoder& encoder, const Picture& picture,
                           const std::function<void(int)>& afterFrame = {});

// Reads the rest of a picture body after the colour count and the picture
// flag into stream.picture, with the first frame's palette and pixels in
// stream.palette, stream.alpha and stream.plane. Fails with
// Problem::damagedQvz for fields out of their ranges, a frame whose check
// value differs, or a layer check that differs; the bit reader's end of data.
void decodeFormat21Picture(ArithmeticDecoder& decoder, DecodedStream& stream,
                           const std::function<void(int)>& afterFrame = {});

// After a 2.1 header: the picture's kind, or bmp for a single image.
FileKind pictureKindAhead(ArithmeticDecoder& decoder);

}  // namespace tesmar
