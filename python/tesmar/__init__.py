# tesmar for Python: QVZ compression and expansion of 16- and 256-colour
# palette images over the C++ library. Pillow support: import tesmar.pillow.
"""Lossless QVZ compression of 16- and 256-colour palette images.

    image = tesmar.read_image(open("pic.png", "rb").read())
    qvz = tesmar.compress(image, format_version="2.0")
    assert tesmar.decompress(qvz) == image

compress and decompress release the GIL, so threads run them in parallel.
Every failure raises tesmar.Error, with .message and .exit_code as the
program reports them. decompress_picture gives every frame of a 2.1 file
(tesmar.Picture), and ShownFrames(picture) the frames composited as a viewer
shows them, as RGBA with their durations. The pure-Python read_header tells a QVZ stream's size,
version and colour count from its first six bytes without decoding it.
"""

from tesmar._error import Error
from tesmar._header import Header, read_header
from tesmar._tesmar import (
    FORMAT_VERSIONS,
    Frame,
    Image,
    Picture,
    ShownFrames,
    compress,
    decompress,
    decompress_picture,
    read_bmp,
    read_gif,
    read_image,
    read_png,
    write_bmp,
    write_png,
)

__all__ = [
    "Error",
    "FORMAT_VERSIONS",
    "Frame",
    "Header",
    "Image",
    "Picture",
    "ShownFrames",
    "compress",
    "decompress",
    "decompress_picture",
    "read_bmp",
    "read_gif",
    "read_header",
    "read_image",
    "read_png",
    "write_bmp",
    "write_png",
]
