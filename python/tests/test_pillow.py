# The Pillow plugin: QVZ files the program wrote open as their sources read
# by Pillow (every frame of an animation), Pillow-written files expand in the program, only the header is
# read at open, and damaged or foreign files are refused.
import io
from pathlib import Path

import pytest
from PIL import Image, UnidentifiedImageError

import tesmar
import tesmar.pillow  # noqa: F401 (registers the plugin)
from conftest import CORPUS, DATA, VERSIONS, corpus_sources, run_cli


def alpha_of(im, entries):
    """Per-entry alpha of a "P" image as Pillow keeps it (an index or bytes
    in info["transparency"]), as a list of entries values."""
    transparency = im.info.get("transparency")
    if isinstance(transparency, int):
        return [0 if i == transparency else 255 for i in range(entries)]
    if isinstance(transparency, bytes):
        return list(transparency[:entries]) + [255] * (entries - len(transparency))
    return [255] * entries


def rgba_pixels(im):
    # Pillow keeps a 1-bit grey PNG's tRNS as the grey value (0 or 1) but its
    # pixels as 0 or 255, and so drops it in convert: put it on their scale.
    if im.mode == "1" and isinstance(im.info.get("transparency"), int):
        transparency = 255 * im.info["transparency"]
        im = im.convert("L")
        im.info["transparency"] = transparency
    return list(im.convert("RGBA").getdata())


# Sources whose frames Pillow composites wrongly, so it cannot be the oracle
# there (the C++ tests draw them with giflib instead).
PILLOW_MISCOMPOSITES = {
    "pidgin-themes_dj.gif": "Pillow 9.4 keeps a frame's disposal for the next frame whose disposal is 0",
}


def source_image(path):
    try:
        im = Image.open(path)
        im.load()
    except (UnidentifiedImageError, OSError, ValueError) as error:
        pytest.skip(f"Pillow does not read {path.name}: {error}")
    return im


@pytest.mark.parametrize("version", VERSIONS)
@pytest.mark.parametrize("source", corpus_sources(), ids=str)
def test_cli_file_opens_as_its_source(source, version, cli_files):
    qvz = cli_files[(source, version)]
    if qvz is None:
        pytest.skip("the program refuses this source")
    expected = source_image(CORPUS / source)
    if getattr(expected, "n_frames", 1) > 1:
        if source.name in PILLOW_MISCOMPOSITES:
            pytest.skip(PILLOW_MISCOMPOSITES[source.name])
        assert_frames_equal(qvz, expected)
        return
    with Image.open(qvz) as im:
        assert (im.format, im.mode, im.size) == ("QVZ", "P", expected.size)
        im.load()
        colours = im.info["qvz_colours"]
        palette = im.getpalette()
        assert len(palette) == 3 * colours
        alpha = alpha_of(im, colours)
        # Transparency turns 1.x into 2.0; a 2.x version, or an opaque image, keeps the version.
        assert im.info["qvz_version"] == ("2.0" if min(alpha) < 255 and version < "2" else version)
        if expected.mode == "P":
            assert im.tobytes() == expected.tobytes()
            defined = expected.getpalette()
            assert palette[: len(defined)] == defined
            assert not any(palette[len(defined) :]), "entries the source does not define are black"
            assert alpha[: len(defined) // 3] == alpha_of(expected, len(defined) // 3)
        else:
            assert rgba_pixels(im) == rgba_pixels(expected)


def shown_rgba(im):
    """im's pixels as RGBA, transparent black wherever alpha is 0: the
    compositor clears what it leaves transparent, Pillow keeps the palette
    entry's colour there."""
    rgba = im.convert("RGBA").tobytes()
    return b"".join(rgba[at : at + 4] if rgba[at + 3] else b"\0\0\0\0" for at in range(0, len(rgba), 4))


def assert_frames_equal(qvz, expected):
    """Every frame of the QVZ file as Pillow shows the source's (Pillow
    composites GIF frames itself), with the durations and the loop count."""
    with Image.open(qvz) as im:
        assert (im.format, im.size, im.info["qvz_version"]) == ("QVZ", expected.size, "2.1")
        assert (im.n_frames, im.is_animated) == (expected.n_frames, True)
        for k in range(expected.n_frames):
            im.seek(k)
            expected.seek(k)
            assert im.tell() == k
            assert shown_rgba(im) == shown_rgba(expected), f"frame {k}"
            assert k == 0 or im.mode == "RGBA"
            assert im.info["duration"] == expected.info["duration"], f"frame {k}"
            assert im.info.get("loop") == expected.info.get("loop")


def test_frames_can_be_visited_in_any_order(cli_files):
    qvz = cli_files[(Path("animated/wordpress_wpspin_light.gif"), "2.1")]
    source = Image.open(DATA / "animated" / "wordpress_wpspin_light.gif")
    with Image.open(qvz) as im:
        for k in [3, 1, 11, 0, 0, 5]:
            im.seek(k)
            source.seek(k)
            assert shown_rgba(im) == shown_rgba(source), f"frame {k}"
        # The first frame covers the canvas: "P" with the file's palette and
        # transparent index, as Pillow's GIF plugin gives it.
        im.seek(0)
        im.load()
        source.seek(0)
        assert (im.mode, im.tobytes()) == ("P", source.tobytes())
        entries = len(source.getpalette()) // 3
        assert im.getpalette()[: 3 * entries] == source.getpalette()
        assert alpha_of(im, entries) == alpha_of(source, entries)
        with pytest.raises(EOFError):
            im.seek(12)
        assert im.tell() == 0


def test_apng_default_image_is_not_a_frame(cli, tmp_path):
    # Written by Pillow: a default image outside the animation, then three
    # frames (the second disposed to previous, the last two blended over)
    # with a transparent entry. Pillow counts the default image as frame 0.
    def frame(pixels):
        im = Image.frombytes("P", (4, 2), bytes(pixels))
        im.putpalette([255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255] + [0] * (3 * 252))
        return im

    frames = [frame(pixels) for pixels in ([3] * 8, [0, 1, 2, 3] * 2, [1] * 4 + [2] * 4, [2, 2, 0, 0, 1, 1, 3, 3])]
    source = tmp_path / "apng.png"
    options = {"duration": [0, 100, 200, 300], "loop": 2, "disposal": [0, 2, 0, 0], "blend": [0, 1, 1, 1]}
    frames[0].save(source, save_all=True, append_images=frames[1:], default_image=True, transparency=1, **options)
    assert run_cli(cli, "-f", "-o", tmp_path, source).returncode == 0
    expected = Image.open(source)
    with Image.open(tmp_path / "apng.qvz") as im:
        assert im.n_frames == expected.n_frames - 1 == 3
        for k in range(3):
            im.seek(k)
            expected.seek(k + 1)
            assert shown_rgba(im) == shown_rgba(expected), f"frame {k}"
            assert (im.info["duration"], im.info["loop"]) == (expected.info["duration"], expected.info["loop"])


def test_pillow_written_file_expands_in_the_program(cli, tmp_path):
    sources = [DATA / "images" / "xshisen_tile.bmp", DATA / "originals" / "powermanga_next.png"]
    for source, version in [(s, v) for s in sources for v in VERSIONS]:
        expected = Image.open(source)
        qvz = tmp_path / f"{source.stem}-{version}.qvz"
        expected.save(qvz, format_version=version, threads=2)
        result = run_cli(cli, "-d", "--png", "-f", "-o", tmp_path, qvz)
        assert result.returncode == 0, result.stderr
        with Image.open(qvz.with_suffix(".png")) as png:
            assert png.mode == "P"
            assert png.tobytes() == expected.tobytes()
            entries = len(expected.getpalette()) // 3
            assert png.getpalette()[: 3 * entries] == expected.getpalette()
            assert alpha_of(png, entries) == alpha_of(expected, entries)


@pytest.mark.parametrize(
    "transparency, alpha",
    [
        (None, b""),
        (3, bytes(255 if i != 3 else 0 for i in range(16))),
        (b"\x00\x80", b"\x00\x80" + b"\xff" * 14),
    ],
    ids=["opaque", "one-index", "alpha-bytes"],
)
def test_save_and_open_round_trip(transparency, alpha, tmp_path):
    im = Image.frombytes("P", (7, 3), bytes(i % 5 for i in range(21)))
    im.putpalette([10, 20, 30, 40, 50, 60, 70, 80, 90, 1, 2, 3, 4, 5, 6])
    out = io.BytesIO()
    options = {} if transparency is None else {"transparency": transparency}
    im.save(out, format="QVZ", format_version="1.0", **options)
    header = tesmar.read_header(out.getvalue())
    assert (header.width, header.height, header.colours) == (7, 3, 16)
    assert header.version == ("1.0" if transparency is None else "2.0")
    out.seek(0)
    with Image.open(out) as back:
        back.load()
        assert back.tobytes() == im.tobytes()
        assert back.getpalette()[:15] == im.getpalette()[:15]
        assert back.info.get("transparency", b"") == alpha


def test_grey_image_is_saved_with_a_grey_palette_and_its_transparency(tmp_path):
    im = Image.frombytes("L", (16, 16), bytes(range(256)))
    im.save(tmp_path / "grey.qvz")
    im.save(tmp_path / "grey-alpha.qvz", transparency=7)
    with Image.open(tmp_path / "grey.qvz") as back:
        assert back.info["qvz_colours"] == 256
        assert list(back.convert("L").getdata()) == list(range(256))
        assert "transparency" not in back.info
    with Image.open(tmp_path / "grey-alpha.qvz") as back:
        assert back.info["qvz_version"] == "2.0"
        assert list(back.convert("LA").getdata()) == [(v, 0 if v == 7 else 255) for v in range(256)]


def test_modes_without_a_palette_are_not_saved(tmp_path):
    with pytest.raises(OSError, match="cannot write mode RGB"):
        Image.new("RGB", (2, 2)).save(tmp_path / "x.qvz")


class CountingReader(io.BytesIO):
    def __init__(self, data):
        super().__init__(data)
        self.most = 0

    def read(self, size=-1):
        chunk = super().read(size)
        self.most = max(self.most, self.tell())
        return chunk


@pytest.mark.parametrize(
    "source, version, size",
    [("images/angband_tiles.bmp", "2.0", (512, 960)), ("animated/xmahjongg_small.gif", "2.1", (40, 50))],
)
def test_open_reads_the_header_only(source, version, size, cli_files):
    data = cli_files[(Path(source), version)].read_bytes()
    reader = CountingReader(data)
    im = Image.open(reader)
    assert (im.size, im.mode, im.info["qvz_version"]) == (size, "P", version)
    assert reader.most <= 16, "Pillow's own prefix is 16 bytes; the plugin needs 6"
    im.load()
    assert reader.most == len(data)


def test_damaged_body_opens_but_fails_to_load(cli_files):
    data = cli_files[(Path("images/xshisen_tile.bmp"), "1.1")].read_bytes()
    cut = Image.open(io.BytesIO(data[: len(data) // 2]))
    assert cut.size == (40, 56)
    with pytest.raises(tesmar.Error) as cut_error:
        cut.load()
    assert (cut_error.value.message, cut_error.value.exit_code) == ("invalid QVZ file.\n", 3)


@pytest.mark.parametrize(
    "data",
    [
        b"",
        b"Qv",  # no width: zero bits past the end
        b"Qv\x00\x00\x00\x00" + b"\x55" * 20,
        b"Qv\x02\x80\x38\xa0" + b"\x55" * 20,  # marker 1, 0, 1: no version
        b"Qv\x02\x80\x38\xf0" + b"\x55" * 20,  # marker 1, 1, 1, 1: a later 2.x
        b"\x89PNG\r\n\x1a\n" + b"\0" * 20,  # foreign and broken
        b"Not a picture at all",
    ],
    ids=["empty", "magic-only", "zero-size", "marker-101", "marker-1111", "broken-png", "text"],
)
def test_unreadable_headers_are_not_identified(data):
    with pytest.raises(UnidentifiedImageError):
        Image.open(io.BytesIO(data))


def test_one_frame():
    im = Image.frombytes("P", (2, 2), b"\0\1\1\0")
    out = io.BytesIO()
    im.save(out, format="QVZ")
    out.seek(0)
    with Image.open(out) as back:
        assert (back.n_frames, back.is_animated, back.tell()) == (1, False, 0)
        back.seek(0)
        with pytest.raises(EOFError):
            back.seek(1)
