# The module over the library: the program's bytes and failures, callbacks
# (progress, report, one that raises), and compression and expansion running
# in parallel threads with the GIL released.
import os
import pickle
import signal
import threading
import time
from pathlib import Path

import pytest

import tesmar
from conftest import DATA, VERSIONS, run_cli

XSHISEN = Path("images/xshisen_tile.bmp")


def image_of(name):
    return tesmar.read_image((DATA / name).read_bytes())


@pytest.mark.parametrize("version", VERSIONS)
@pytest.mark.parametrize("source", ["images/xshisen_tile.bmp", "originals/powermanga_next.png", "originals/apache2_c.gif"])
def test_library_writes_the_programs_bytes(source, version, cli, tmp_path):
    result = run_cli(cli, "-f", f"--format={version}", "-o", tmp_path, DATA / source)
    assert result.returncode == 0, result.stderr
    qvz = tesmar.compress(image_of(source), format_version=version, threads=2)
    program = (tmp_path / (Path(source).stem + ".qvz")).read_bytes()
    if version == "2.1" and Path(source).suffix != ".bmp":
        # The program's 2.1 file also holds its source's kind and metadata, which an Image has not.
        assert tesmar.decompress(program) == image_of(source)
    else:
        assert qvz == program
    assert tesmar.decompress(qvz) == image_of(source)
    assert tesmar.decompress(bytearray(qvz)) == image_of(source)


def test_image_fields():
    image = image_of("originals/powermanga_next.png")
    assert (image.width, image.height, image.colours) == (69, 34, 256)
    assert len(image.palette) == 3 * 256 and len(image.pixels) == 69 * 34 and len(image.alpha) == 256
    copy = tesmar.Image(image.width, image.height, image.colours, image.palette, image.pixels, image.alpha)
    assert copy == image
    copy.pixels = bytes(len(image.pixels))
    assert copy != image and image.pixels != copy.pixels


def stream(version="2.0"):
    return tesmar.compress(image_of(str(XSHISEN)), format_version=version)


def flipped(data, at):
    return data[:at] + bytes([data[at] ^ 0x10]) + data[at + 1 :]


@pytest.mark.parametrize(
    "data, message, exit_code",
    [
        (b"", "invalid QVZ file.\n", 2),
        (b"BM" + bytes(100), "invalid QVZ file.\n", 2),
        (b"Qv\x00\x00\x00\x00" + bytes(100), "invalid QVZ file.\n", 9),
        (b"Qv\x02\x80\x38\xa0" + bytes(100), "no support QVZ format.\n", 9),
        (b"Qv\x02\x80\x38\xf0" + bytes(100), "no support QVZ format.\n", 9),
        (stream()[:60], "invalid QVZ file.\n", 3),
        (flipped(stream(), 50), "invalid QVZ file.\n", 9),
    ],
    ids=["empty", "bmp", "zero-size", "marker-101", "marker-1111", "cut", "damaged"],
)
def test_decompress_failures(data, message, exit_code, cli, tmp_path):
    for decompress in (tesmar.decompress, tesmar.decompress_picture):
        with pytest.raises(tesmar.Error) as raised:
            decompress(data)
        assert (raised.value.message, raised.value.exit_code) == (message, exit_code), decompress
    assert str(raised.value) == message.rstrip("\n")
    # The program fails the same way on the same bytes.
    (tmp_path / "bad.qvz").write_bytes(data)
    result = run_cli(cli, "-d", "-o", tmp_path, tmp_path / "bad.qvz")
    assert (result.returncode, result.stderr.decode().endswith(message)) == (exit_code, True)


def test_picture_of_a_still_stream_is_its_image():
    image = tesmar.decompress(stream("1.1"))
    picture = tesmar.decompress_picture(stream("1.1"))
    assert (picture.kind, picture.width, picture.height, picture.loop) == ("bmp", 40, 56, -1)
    assert (picture.palette, picture.alpha) == (image.palette, image.alpha)
    [frame] = picture.frames
    assert (frame.left, frame.top, frame.width, frame.height, frame.pixels) == (0, 0, 40, 56, image.pixels)


def test_shown_frames_of_an_animation(cli, tmp_path):
    # 16 x 16, 12 frames of 70 ms, looping forever: a spinner whose pixel
    # (7, 3) darkens frame by frame; the counts of transparent pixels and
    # the colours are Pillow's reading of the GIF.
    source = DATA / "animated" / "wordpress_wpspin_light.gif"
    assert run_cli(cli, "-f", "-o", tmp_path, source).returncode == 0
    picture = tesmar.decompress_picture((tmp_path / "wordpress_wpspin_light.qvz").read_bytes())
    assert (picture.kind, picture.width, picture.height, picture.loop, len(picture.frames)) == ("gif", 16, 16, 0, 12)
    shown = tesmar.ShownFrames(picture)
    del picture  # the compositor keeps its picture alive
    assert len(shown) == 12
    frames = list(shown)
    assert [duration for _, duration in frames] == [70.0] * 12
    assert all(len(rgba) == 16 * 16 * 4 for rgba, _ in frames)
    assert [rgba[3::4].count(0) for rgba, _ in frames] == [52, 53, 53, 53, 53, 52, 52, 53, 53, 52, 52, 53]
    at = 4 * (3 * 16 + 7)
    assert [rgba[at : at + 4].hex() for rgba, _ in frames] == [
        f"{grey:02x}" * 3 + "ff" for grey in (0xE6, 0xDE, 0xD6, 0xC5, 0xBD, 0xB5, 0xAD, 0x9C, 0x94, 0xFF, 0xF7, 0xEF)
    ]
    assert list(shown) == []


@pytest.mark.parametrize(
    "change, options, message",
    [
        ({}, {"threads": -1}, "invalid --threads value.\n"),
        ({}, {"iteration_limit": 0}, "invalid -l value.\n"),
        ({}, {"convergence_threshold": 0.0}, "invalid -t value.\n"),
        ({"pixels": b"\x10" * (40 * 56)}, {}, "invalid BMP file.\n"),
        ({"alpha": b"\0"}, {}, "invalid BMP file.\n"),
        ({"colours": 17}, {}, "no support BMP format.\n"),
        ({"width": 5000}, {}, "too large BMP file.\n"),
    ],
    ids=["threads", "limit", "threshold", "pixel-index", "alpha-size", "colours", "width"],
)
def test_compress_failures(change, options, message):
    image = image_of(str(XSHISEN))
    for name, value in change.items():
        setattr(image, name, value)
    with pytest.raises(tesmar.Error) as raised:
        tesmar.compress(image, **options)
    assert (raised.value.message, raised.value.exit_code) == (message, 9)


def test_unknown_format_version_is_a_value_error():
    with pytest.raises(ValueError, match="format_version"):
        tesmar.compress(image_of(str(XSHISEN)), format_version="0.9")


def test_readers_fail_as_the_program():
    with pytest.raises(tesmar.Error) as raised:
        tesmar.read_png(b"\x89PNG\r\n\x1a\n" + bytes(30))
    assert (raised.value.message, raised.value.exit_code) == ("invalid PNG file.\n", 9)
    with pytest.raises(tesmar.Error, match="several images"):
        tesmar.read_image((DATA / "originals" / "perl_anim.gif").read_bytes())


def test_error_survives_pickling():
    # Dask and multiprocessing carry a worker's exception back by pickling it.
    error = pickle.loads(pickle.dumps(tesmar.Error("invalid QVZ file.\n", 3)))
    assert isinstance(error, Exception)
    assert (error.message, error.exit_code, str(error)) == ("invalid QVZ file.\n", 3, "invalid QVZ file.")


@pytest.mark.parametrize(
    "version, verify, stages",
    [
        ("1.1", True, ["model_creation", "encoding", "verification"]),
        ("1.0", False, ["model_creation", "encoding"]),
        ("2.0", True, ["encoding", "verification"]),
    ],
)
@pytest.mark.parametrize("threads", [1, 3])
def test_progress_reports_every_row_of_every_pass(version, verify, stages, threads):
    calls = []
    qvz = tesmar.compress(
        image_of(str(XSHISEN)),
        format_version=version,
        verify=verify,
        threads=threads,
        progress=lambda stage, row: calls.append((stage, row)),
    )
    assert calls == [(stage, row) for stage in stages for row in range(56)]
    calls.clear()
    tesmar.decompress(qvz, progress=lambda stage, row: calls.append((stage, row)))
    assert calls == [("decoding", row) for row in range(56)]


class Stop(Exception):
    pass


@pytest.mark.parametrize("call", ["compress", "decompress"])
def test_an_exception_from_the_progress_callback_ends_the_call(call):
    rows = []
    stop = Stop("enough")

    def progress(stage, row):
        rows.append(row)
        if row == 3:
            raise stop

    with pytest.raises(Stop) as raised:
        if call == "compress":
            tesmar.compress(image_of(str(XSHISEN)), threads=2, progress=progress)
        else:
            tesmar.decompress(stream(), progress=progress)
    assert raised.value is stop
    assert rows == [0, 1, 2, 3]


def test_an_exception_from_the_report_callback_ends_the_call():
    def report(text):
        raise Stop()

    with pytest.raises(Stop):
        tesmar.decompress(stream(), report=report)


def test_report_is_the_programs(cli, tmp_path):
    qvz = tmp_path / "x.qvz"
    qvz.write_bytes(stream("1.1"))
    chunks = []
    tesmar.decompress(qvz.read_bytes(), report=chunks.append)
    assert all(isinstance(chunk, bytes) for chunk in chunks)
    result = run_cli(cli, "-d", "-o", tmp_path, qvz)
    report = b"".join(chunks)
    # The program adds its announcement line before and the line "complete." after.
    assert report.startswith(b"40 x 56   16 color (1.1-format)\n")
    assert result.stderr.endswith(report + b"\ncomplete.\n")


def test_two_threads_decompress_at_once(cli_files):
    """Two threads decode while this one runs Python. Were the GIL held through
    a call, no Python could run in the middle of it: this thread's clock
    readings would leave a hole there."""
    qvz = cli_files[(Path("images/angband_tiles.bmp"), "2.0")].read_bytes()
    start = threading.Barrier(3)
    windows, results = {}, {}

    def work(k):
        start.wait()
        begin = time.perf_counter()
        results[k] = tesmar.decompress(qvz)
        windows[k] = (begin, time.perf_counter())

    threads = [threading.Thread(target=work, args=(k,)) for k in (0, 1)]
    for thread in threads:
        thread.start()
    start.wait()
    readings = []
    while any(thread.is_alive() for thread in threads):
        readings.append(time.perf_counter())
        time.sleep(0.001)
    for thread in threads:
        thread.join()
    assert results[0] == results[1] and (results[0].width, results[0].height) == (512, 960)
    for begin, end in windows.values():
        quarter = (end - begin) / 4
        assert any(begin + quarter < t < end - quarter for t in readings), "Python stood still during a call"


def test_ctrl_c_ends_a_compression():
    image = image_of("images/angband_tiles.bmp")

    def interrupted(signum, frame):
        raise Stop("interrupted")

    previous = signal.signal(signal.SIGINT, interrupted)
    timer = threading.Timer(0.05, os.kill, (os.getpid(), signal.SIGINT))
    report = []
    try:
        timer.start()
        with pytest.raises(Stop, match="interrupted"):
            # Seconds of work; the signal arrives long before the verification.
            tesmar.compress(image, threads=1, convergence_threshold=0.1, report=report.append)
        # Raised by the call, not only once it had returned.
        assert b"verifying" not in b"".join(report)
    finally:
        timer.join()
        signal.signal(signal.SIGINT, previous)
