# Compresses picture files on a Dask cluster through the tesmar module, one
# task per file, into QVZ files named as the program names them.
"""Usage: dask_compress.py [-o DIR] [--format V] [--scheduler ADDRESS] FILES...

Without --scheduler a local cluster of threads is started (the module
releases the GIL, so they compress in parallel); with it, the tasks go to
that cluster's workers, on any machines. The client reads each file and
sends its bytes with the task, so the workers need no shared file system
and only the tesmar package. Each output is the same as the program's
(tesmar -o DIR FILES...), byte for byte.
"""

import argparse
import sys
from pathlib import Path

from dask.distributed import Client, LocalCluster

import tesmar


def compress_file(data, format_version):
    # One thread per task: the cluster runs the files side by side, and the
    # output is the same for every thread count.
    return tesmar.compress(tesmar.read_image(data), format_version=format_version, threads=1)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("-o", dest="out", type=Path, default=Path("."), help="output folder")
    parser.add_argument("--format", dest="format_version", default="1.1", choices=tesmar.FORMAT_VERSIONS)
    parser.add_argument("--scheduler", help="address of a running Dask scheduler (default: a local cluster)")
    parser.add_argument("--workers", type=int, default=4, help="threads of the local cluster")
    parser.add_argument("files", nargs="+", type=Path)
    args = parser.parse_args()

    files = [(path, path.read_bytes()) for path in args.files]
    if args.scheduler:
        with Client(args.scheduler) as client:
            compress_on(client, files, args)
    else:
        with LocalCluster(
            processes=False, n_workers=1, threads_per_worker=args.workers, dashboard_address=None
        ) as cluster, Client(cluster) as client:
            compress_on(client, files, args)


def compress_on(client, files, args):
    futures = client.map(compress_file, [data for _, data in files], format_version=args.format_version, pure=False)
    args.out.mkdir(parents=True, exist_ok=True)
    for (path, _), future in zip(files, futures):
        try:
            qvz = future.result()
        except tesmar.Error as error:
            # As the program: the first failure ends the run with its message
            # and exit code; the files before it stay written.
            sys.stderr.write(f"{path}: {error.message}")
            sys.exit(error.exit_code)
        # The program's naming: the last four characters become ".qvz".
        (args.out / (path.name[:-4] + ".qvz")).write_bytes(qvz)


if __name__ == "__main__":
    main()
