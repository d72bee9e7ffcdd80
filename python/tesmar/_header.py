# The size, format version and colour count of a QVZ stream, read from its
# first six bytes in Python, without the library and without decoding it.
"""Which bytes the header occupies, and why they can be read as plain bits.

A QVZ stream is the magic b"Qv" (bytes 0-1) and one arithmetic-coded body.
The coder starts with the full 32-bit range, and the body opens with
symbols that are each uniform over a power of two: width and height over
4096, then the version marker and the colour count over 2 each. Such a
symbol's interval is exactly its value's bit prefix, which the coder shifts
out whole, so the range is full again for the next one: bytes 2-5, read as
one big-endian 32-bit number, carry the fields as plain bits, most
significant first:

    bits 31-20  width, 1..4095 (0 is a damaged stream)
    bits 19-8   height, 1..4095
    bit 7       marker 0: format 1.0, and bit 6 is the colour count
    bits 7-5    marker 1, 0, 0: format 1.1; 1, 1, 0: format 2.0; the
                colour count is bit 4 (for 2.x it opens the body, coded
                the same way); 1, 0, 1 is no known format
    bits 7-4    marker 1, 1, 1, 0: format 2.1, the colour count in bit 3;
                1, 1, 1, 1 is kept for later 2.x versions (not known here)
    colour bit  0: 16 colours, 1: 256

Past the end of the data the library's decoder reads zero bits, and so does
this reader, so the two agree on short files too.
"""

from collections import namedtuple

from tesmar._error import Error

MAGIC = b"Qv"
HEADER_BYTES = 6

Header = namedtuple("Header", "width height version colours")
Header.__doc__ = "A QVZ stream's header: width and height in pixels, version \"1.0\", \"1.1\", \"2.0\" or \"2.1\", colours 16 or 256."

_DAMAGED = "invalid QVZ file.\n"
_UNKNOWN_VERSION = "no support QVZ format.\n"


def read_header(data):
    """The Header of the QVZ stream whose first bytes are data (six suffice).

    Raises tesmar.Error as the library's decoder would on these bytes:
    "invalid QVZ file." with exit code 2 without the magic, 9 for a width or
    height of 0; "no support QVZ format." (9) for an unknown version marker.
    """
    data = bytes(data[:HEADER_BYTES])
    if data[:2] != MAGIC:
        raise Error(_DAMAGED, 2)
    bits = int.from_bytes(data[2:].ljust(4, b"\0"), "big")
    width = bits >> 20
    height = (bits >> 8) & 0xFFF
    if bits & 0x80 == 0:
        version, colour_bit = "1.0", bits & 0x40
    elif bits & 0xE0 == 0x80:
        version, colour_bit = "1.1", bits & 0x10
    elif bits & 0xE0 == 0xC0:
        version, colour_bit = "2.0", bits & 0x10
    elif bits & 0xF0 == 0xE0:
        version, colour_bit = "2.1", bits & 0x08
    else:  # 1, 0, 1 and 1, 1, 1, 1
        raise Error(_UNKNOWN_VERSION, 9)
    if width == 0 or height == 0:
        raise Error(_DAMAGED, 9)
    return Header(width, height, version, 256 if colour_bit else 16)
