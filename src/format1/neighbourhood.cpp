/*
 * Gathers the pixels around a position by linear raster index, so a neighbour past a row's edge
 * wraps into another row and an index below 0 reads pixel 0.
 */
#include "format1/neighbourhood.h"

namespace tesmar {

Neighbourhood gatherNeighbourhood(const PixelPlane& plane, int x, int y) {
    const int w = plane.width;
    const long i = long(y) * w + x;
    const uint8_t* p = plane.pixels.data();
    auto read = [&](long index) { return p[index < 0 ? 0 : index]; };
    const long upRight = w == 1 ? i - 1 : i - w + 1;
    return Neighbourhood{read(i - 2L * w), read(i - w - 1), read(i - w), read(upRight), read(i - 4),
                         read(i - 3),      read(i - 2),     read(i - 1), read(i)};
}

}  // namespace tesmar
