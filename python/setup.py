"""Builds libcorvane2wav from the checkout this folder belongs to (CMake,
target corvane2wav_lib, into build/python-lib of the checkout) and puts the
shared library into the package, beside the module that loads it.

CORVANE2WAV_LIBRARY=/path/to/libcorvane2wav.so.1 takes that library
instead of building one."""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import setup
from setuptools.command.build_py import build_py

HERE = Path(__file__).resolve().parent
CHECKOUT = HERE.parent


def project_version():
    text = (CHECKOUT / "CMakeLists.txt").read_text(encoding="utf-8")
    return re.search(r"project\(Corvane2Wav VERSION ([0-9.]+)", text).group(1)


def library_names():
    if sys.platform == "win32":
        return ["corvane2wav.dll"]
    if sys.platform == "darwin":
        return ["libcorvane2wav.1.dylib"]
    return ["libcorvane2wav.so.1"]


def built_library():
    given = os.environ.get("CORVANE2WAV_LIBRARY")
    if given:
        return Path(given).resolve()
    build = CHECKOUT / "build" / "python-lib"
    subprocess.check_call(
        ["cmake", "-S", str(CHECKOUT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
         "-DCORVANE_BUILD_TESTS=OFF", "-DCORVANE_GUI=OFF", "-DCORVANE_SNDFILE=OFF"],
        stdout=subprocess.DEVNULL)
    jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(min(os.cpu_count() or 2, 6)))
    subprocess.check_call(["cmake", "--build", str(build), "--target", "corvane2wav_lib", "-j", jobs])
    for name in library_names():
        found = list((build / "src" / "lib").glob(name))
        if found:
            return found[0].resolve()
    raise RuntimeError("the build made no " + " or ".join(library_names()))


class BuildWithLibrary(build_py):
    def run(self):
        super().run()
        library = built_library()
        target = Path(self.build_lib) / "corvane2wav" / library_names()[0]
        shutil.copyfile(library, target)


setup(version=project_version(), cmdclass={"build_py": BuildWithLibrary},
      package_data={"corvane2wav": ["py.typed"]})
