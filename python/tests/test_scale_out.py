# The README's scale-out example: a folder compressed one file after another,
# with GNU parallel and on a Dask local cluster gives the same bytes.
import os
import re
import shutil
import subprocess
import sys

from conftest import DATA, REPO


def readme_block(name):
    """The shell command between <!-- name --> and <!-- /name --> in README.md, as .ci/run reads it."""
    text = (REPO / "README.md").read_text()
    block = re.search(rf"^<!-- {name} -->\n```sh\n(.*?)```\n<!-- /{name} -->$", text, re.S | re.M)
    assert block, f"README.md has no {name} block"
    return block.group(1)


def test_readme_scale_out_gives_the_sequential_bytes(cli, tmp_path):
    assert shutil.which("parallel"), "GNU parallel (Debian: parallel) is not installed"
    out = tmp_path / "out"
    env = dict(os.environ, TESMAR=str(cli), PYTHON=sys.executable, OUT=str(out))
    result = subprocess.run(["bash", "-c", readme_block("scale-out")], cwd=REPO, env=env, capture_output=True)
    assert result.returncode == 0, result.stderr.decode(errors="replace")[-3000:]
    names = sorted(p.stem + ".qvz" for p in (DATA / "images").glob("*.bmp"))
    sequential = {p.name: p.read_bytes() for p in (out / "sequential").iterdir()}
    assert sorted(sequential) == names
    for way in ("parallel", "dask"):
        assert {p.name: p.read_bytes() for p in (out / way).iterdir()} == sequential, way


def test_dask_example_stops_at_a_refused_file_as_the_program(tmp_path):
    (tmp_path / "broken.png").write_bytes(b"\x89PNG\r\n\x1a\n" + bytes(30))
    example = REPO / "python" / "examples" / "dask_compress.py"
    good = DATA / "images" / "xshisen_tile.bmp"
    result = subprocess.run(
        [sys.executable, str(example), "-o", str(tmp_path / "out"), str(good), str(tmp_path / "broken.png")],
        capture_output=True,
    )
    assert result.returncode == 9
    assert result.stderr.decode().endswith(f"{tmp_path / 'broken.png'}: invalid PNG file.\n")
    assert [p.name for p in (tmp_path / "out").iterdir()] == ["xshisen_tile.qvz"]
