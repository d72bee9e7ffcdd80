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

Frames: a 2.1 file may hold several (an animated GIF or APNG). n_frames,
is_animated, seek and tell work as for Pillow's GIF plugin, and so do the
modes: frame 0 is a "P" image as above where it covers the canvas; every
later frame, and a first frame that leaves part of the canvas uncovered, is
"RGBA" (such a first frame reads "P" until it is loaded: the header cannot
tell), composited as a viewer shows it (tesmar.ShownFrames: disposal
"background" clears to transparent, as browsers do; APNG's hidden default
image is not a frame). info["duration"] is the frame's delay in
milliseconds as stored (0 stays 0), info["loop"] the file's repetition count
(0 forever) when it has one. Asking for n_frames of a 2.1 file decodes it
(once); 1.x and 2.0 files hold one frame.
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


class _Frames:
    """A 2.1 file's picture, decoded once, and the compositor's place in it:
    the frames a viewer shows are made one after the other, so going back
    starts again from the first."""

    def __init__(self, data):
        self.picture = tesmar.decompress_picture(data)
        self._shown = tesmar.ShownFrames(self.picture)
        self.count = len(self._shown)
        self._at = -1
        self._last = None

    def stored(self, k):
        """The picture's frame that is shown k-th."""
        return self.picture.frames[k + (1 if self.picture.first_frame_hidden else 0)]

    def shown(self, k):
        """(rgba, duration) of the k-th frame shown."""
        if k < self._at:
            self._shown = tesmar.ShownFrames(self.picture)
            self._at = -1
        while self._at < k:
            self._last = next(self._shown)
            self._at += 1
        return self._last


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
        self._frames = None  # 2.1: decoded when a frame count or a frame is asked for
        self._frame = 0
        self.tile = [(_DECODER, (0, 0) + self.size, 0, (self._decoded,))]

    def _picture_frames(self):
        if self._frames is None:
            self.fp.seek(0)
            self._frames = _Frames(self.fp.read())
        return self._frames

    @property
    def n_frames(self):
        return self._picture_frames().count if self.info["qvz_version"] == "2.1" else 1

    @property
    def is_animated(self):
        return self.n_frames > 1

    def seek(self, frame):
        if not self._seek_check(frame):
            return
        self._frame = frame
        # The frame is made at load; a frame after the first is always RGBA.
        self.im = None
        self.mode = "P" if frame == 0 else "RGBA"
        self.tile = [(_DECODER, (0, 0) + self.size, 0, (self._decoded,))]

    def tell(self):
        return self._frame

    def load(self):
        if self.tile and self.info["qvz_version"] == "2.1":
            self._load_frame()
        return super().load()

    def _load_frame(self):
        """Makes the current frame of a 2.1 file: "P" from the stored frame
        where it is the first and covers the canvas, else the compositor's RGBA."""
        frames = self._picture_frames()
        picture = frames.picture
        rgba, duration = frames.shown(self._frame)
        stored = frames.stored(self._frame)
        self.info["duration"] = duration
        if picture.loop >= 0:
            self.info["loop"] = picture.loop
        self.info.pop("transparency", None)
        if self._frame == 0 and (stored.left, stored.top, stored.width, stored.height) == (0, 0) + self.size:
            own = bool(stored.palette)
            self._set_palette(stored.palette if own else picture.palette, b"" if own else picture.alpha, stored)
            self.im = Image.frombytes("P", self.size, stored.pixels).im
            self.mode = "P"
        else:
            self.im = Image.frombytes("RGBA", self.size, rgba).im
            self.mode = "RGBA"
            self.palette = None
        self.tile = []

    def _set_palette(self, bgr, alpha, stored):
        """The palette (blue, green, red) padded with black to the header's
        colours, and info["transparency"] from alpha and the transparent index."""
        colours = max(self.info["qvz_colours"], len(bgr) // 3)
        rgb = bytearray(bgr.ljust(3 * colours, b"\0"))
        rgb[0::3], rgb[2::3] = rgb[2::3], rgb[0::3]
        self.palette = ImagePalette.raw("RGB", bytes(rgb))
        alpha = bytearray(alpha.ljust(colours, b"\xff"))
        if 0 <= stored.transparent < len(bgr) // 3:
            alpha[stored.transparent] = 0
        if min(alpha) < 255:
            self.info["transparency"] = bytes(alpha)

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
