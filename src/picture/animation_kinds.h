// An animation of one kind as the other: a GIF animation as an APNG and an
// APNG as a GIF animation, each shown as its source is, or refused naming
// the option that keeps it.
#pragma once

#include "tesmar/tesmar.h"

namespace tesmar {

// gif: a checked GIF picture. Every frame's colours (its table, its
// transparent index as one entry of alpha 0) in one palette: the global
// table in its order with the other colours after it, or, when that is more
// than 256 entries, the colours in order of first use; the transparent entry
// then changes places with entry 0. The first frame is
// widened to the canvas (the part it left uncovered transparent), as APNG
// needs; delays become n/100 s; disposal 0 and 4..7 become keep; the loop
// count is the number of plays, one without a loop extension. No metadata.
// Fails with Problem::pngCannotHold ("--gif") when the colours are more
// than 256, or a transparent entry is needed on top of 256.
Picture apngOfGif(const Picture& gif);

// png: a checked PNG picture. The palette becomes the global table; a frame
// takes a used entry of alpha 0 as its transparent index (the others of
// alpha 0 it uses become that one); delays are rounded to 1/100 s; one play
// is no loop extension. No metadata. Fails with Problem::gifCannotHold
// ("--png") for an image outside the animation, a used entry of alpha
// other than 0 and 255, a replacing frame with transparent pixels over
// what may not be transparent, or more plays than 65535.
Picture gifOfApng(const Picture& png);

}  // namespace tesmar
