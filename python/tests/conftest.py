# Shared fixtures of the Python tests: where the repository, its corpus and the
# built tesmar program are, and QVZ files the program wrote from the corpus.
import os
import subprocess
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parents[2]
DATA = REPO / "tests" / "data" / "corpus"
# The shared corpus beside the clone when it is there (CI and developers have
# it), else the copies the repository keeps of it.
SHARED = REPO.parent / "shared" / "corpus"
CORPUS = SHARED if SHARED.is_dir() else DATA
VERSIONS = ("1.0", "1.1", "2.0", "2.1")


def cli_path():
    # Where the README's python command builds it.
    return Path(os.environ.get("TESMAR_CLI", REPO / "build-python" / "cli" / "tesmar"))


@pytest.fixture(scope="session")
def cli():
    path = cli_path()
    if not os.access(path, os.X_OK):
        pytest.fail(f"no tesmar program at {path}: build it (see the README's python command) or set TESMAR_CLI")
    return path


def run_cli(cli, *args):
    return subprocess.run([str(cli), *map(str, args)], capture_output=True)


def corpus_sources():
    """Every BMP, PNG and GIF file of the corpus, as paths relative to it."""
    return sorted(p.relative_to(CORPUS) for p in CORPUS.rglob("*") if p.suffix.lower() in (".bmp", ".png", ".gif"))


@pytest.fixture(scope="session")
def cli_files(cli, tmp_path_factory):
    """The program's output for each corpus source and version: {(source, version): Path or None}
    (None where the program refuses the source). Compressed up front, a few at a time."""
    root = tmp_path_factory.mktemp("cli")

    def compress(job):
        source, version = job
        out = root / version / source.parent
        out.mkdir(parents=True, exist_ok=True)
        result = run_cli(cli, "-f", "--threads=1", f"--format={version}", "-o", out, CORPUS / source)
        target = out / (source.name[:-4] + ".qvz")
        if result.returncode != 0:
            assert result.returncode == 9 and not target.exists(), result.stderr
            return job, None
        return job, target

    jobs = [(source, version) for source in corpus_sources() for version in VERSIONS]
    with ThreadPoolExecutor(max_workers=min(4, os.cpu_count() or 1)) as pool:
        return dict(pool.map(compress, jobs))
