# Pillow plugin for QVZ files: importing this module registers it (Pillow has
# no plugin discovery), so Image.open reads .qvz files and im.save writes them.
"""QVZ images in Pillow.

    import tesmar.pillow
    from PIL import Image
    im = Image.open("pic.qvz")          # a "P" image; only the header is read
    im.save("pic.qvz", format_version="2.0", threads=4)

Image.open reads the header alone (tesmar.read_header: size, version,
colour count); the pixels, the palette (the library's blue-green-red turned
into Pillow's RGB) and the alpha table (info["transparency"]: one alpha byte
per palette entry, as Pillow keeps it for "P" images) come when the pixels
are first asked for. A damaged body raises tesmar.Error then. A file whose
header is damaged is not taken (Pillow raises UnidentifiedImageError).

Saving takes "P" and "L" images. Options: format_version ("1.0", "1.1" the
default, "2.0", "2.1"; an image with transparency asked for in 1.x is
written in 2.0),
threads (0: the library's default), verify (True: decode the result and
compare), progress (progress(stage, row), as for tesmar.compress), and
transparency (an index or per-entry alpha bytes, else im.info's).

A QVZ file holds one frame today: n_frames is 1 and seek(0) is the only
position. A later format version may add frames; then n_frames comes from
its header and each frame gets its own tile.
"""

from PIL import Image, ImageFile, ImagePalette

import tesmar
from tesmar._header import HEADER_BYTES, MAGIC

FORMAT = "QVZ"
_DECODER = "qvz"


def _accept(prefix):
    return prefix[: len(MAGIC)] == MAGIC


class _Decoded:
    """Where the decoder leaves the library's image for the image file (the
    palette and alpha table live in the coded body, beside the pixels)."""

    image = None


class QvzImageFile(ImageFile.ImageFile):
    format = FORMAT
    format_description = "tesmar QVZ palette image"

    def _open(self):
        try:
            header = tesmar.read_header(self.fp.read(HEADER_BYTES))
        except tesmar.Error as error:
            # Pillow takes a SyntaxError from _open as "not this format".
            raise SyntaxError(str(error)) from error
        self._size = (header.width, header.height)
        self.mode = "P"
        self.info["qvz_version"] = header.version
        self.info["qvz_colours"] = header.colours
        self._decoded = _Decoded()
        self.tile = [(_DECODER, (0, 0) + self.size, 0, (self._decoded,))]

    @property
    def n_frames(self):
        return 1

    @property
    def is_animated(self):
        return False

    def seek(self, frame):
        self._seek_check(frame)

    def tell(self):
        return 0

    def load_end(self):
        image = self._decoded.image
        if image is None:
            return
        rgb = bytearray(image.palette)
        rgb[0::3], rgb[2::3] = rgb[2::3], rgb[0::3]
        self.palette = ImagePalette.raw("RGB", bytes(rgb))
        if image.alpha:
            self.info["transparency"] = image.alpha
        self._decoded.image = None


class _QvzDecoder(ImageFile.PyDecoder):
    # The library decodes a whole stream at once: the decoder reads the file itself.
    _pulls_fd = True

    def decode(self, buffer):
        image = tesmar.decompress(self.fd.read())
        # The header was read at open; the file may have changed since.
        if (image.width, image.height) != (self.state.xsize, self.state.ysize):
            raise OSError("QVZ file changed since it was opened")
        self.set_as_raw(image.pixels, "P")
        self.args[0].image = image
        return -1, 0


def _palette_and_alpha(im, transparency):
    """The RGB palette (3 x entries bytes) and per-entry alpha (bytes, empty when opaque) of im."""
    if im.mode == "L":
        # A grey image's transparency (a grey value) becomes that entry's alpha like a palette index's.
        rgb, alpha = bytes(v for v in range(256) for _ in range(3)), b""
    elif im.palette and im.palette.mode == "RGBA":
        rgba = bytes(im.getpalette("RGBA"))
        rgb = bytes(b for i, b in enumerate(rgba) if i % 4 != 3)
        alpha = rgba[3::4]
    else:
        rgb = bytes(im.getpalette("RGB"))
        alpha = b""
    entries = len(rgb) // 3
    if isinstance(transparency, int):
        alpha = bytearray(alpha or b"\xff" * entries)
        if 0 <= transparency < entries:
            alpha[transparency] = 0
        alpha = bytes(alpha)
    elif isinstance(transparency, (bytes, bytearray)):
        alpha = bytes(transparency[:entries]).ljust(entries, b"\xff")
    return rgb, alpha


def _save(im, fp, filename):
    if im.mode not in ("P", "L"):
        raise OSError(f"cannot write mode {im.mode} as QVZ")
    options = im.encoderinfo
    transparency = options.get("transparency", im.info.get("transparency"))
    rgb, alpha = _palette_and_alpha(im, transparency)
    pixels = im.tobytes()
    entries = len(rgb) // 3
    colours = 16 if entries <= 16 and (not pixels or max(pixels) < 16) else 256
    if entries > colours:
        raise OSError(f"QVZ palette of {entries} entries: at most 256")
    bgr = bytearray(rgb.ljust(3 * colours, b"\0"))
    bgr[0::3], bgr[2::3] = bgr[2::3], bgr[0::3]
    if alpha:
        alpha = alpha.ljust(colours, b"\xff")
        if alpha == b"\xff" * colours:
            alpha = b""
    image = tesmar.Image(im.width, im.height, colours, bytes(bgr), pixels, alpha)
    fp.write(
        tesmar.compress(
            image,
            format_version=options.get("format_version", "1.1"),
            threads=options.get("threads", 0),
            verify=options.get("verify", True),
            progress=options.get("progress"),
        )
    )


Image.register_open(FORMAT, QvzImageFile, _accept)
Image.register_save(FORMAT, _save)
Image.register_decoder(_DECODER, _QvzDecoder)
Image.register_extension(FORMAT, ".qvz")
Image.register_mime(FORMAT, "image/x-qvz")
