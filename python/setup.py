# Builds the package's extension, tesmar._tesmar, by running CMake on
# python/CMakeLists.txt for the interpreter that runs this script.
import os
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = Path(__file__).resolve().parent


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    """Configures and builds the module target alone; the codec comes from
    the repository around this folder (or TESMAR_SOURCE_DIR)."""

    def build_extension(self, ext):
        output = Path(self.get_ext_fullpath(ext.name)).resolve().parent
        build = Path(self.build_temp).resolve() / "cmake"
        jobs = os.environ.get("TESMAR_BUILD_JOBS", str(min(4, os.cpu_count() or 1)))
        configure = [
            "cmake",
            "-S", str(HERE),
            "-B", str(build),
            "-DCMAKE_BUILD_TYPE=Release",
            # The module must fit the interpreter building it, not the first python3 on PATH.
            f"-DPython_EXECUTABLE={sys.executable}",
            f"-DTESMAR_PYTHON_OUTPUT_DIR={output}",
        ]
        if "TESMAR_SOURCE_DIR" in os.environ:
            configure.append(f"-DTESMAR_SOURCE_DIR={os.environ['TESMAR_SOURCE_DIR']}")
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", str(build), "-j", jobs, "--target", "_tesmar"], check=True)


setup(ext_modules=[CMakeExtension("tesmar._tesmar")], cmdclass={"build_ext": CMakeBuild})
