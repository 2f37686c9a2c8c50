"""The Python module kelmarix, built by the project's CMake files: the module's target alone, in a
release build of its own under setuptools' build folder, for the Python that runs this file. The
stub kelmarix.pyi goes beside the module. CMAKE_BUILD_PARALLEL_LEVEL sets the number of compile jobs
(else one per core); CMAKE_CXX_COMPILER_LAUNCHER is read by CMake as usual."""
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent


def project_version():
    found = re.search(r"project\(Kelmarix VERSION ([0-9.]+)", (ROOT / "CMakeLists.txt").read_text())
    if not found:
        raise RuntimeError("CMakeLists.txt gives no version of the project")
    return found.group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = Path(self.build_temp).resolve() / "cmake"
        configure = ["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                     "-DKELMARIX_PYTHON=ON", "-DKELMARIX_TESTS=OFF", "-DKELMARIX_SANITIZE=OFF",
                     "-DPython_EXECUTABLE=" + sys.executable]
        try:
            import pybind11
        except ImportError:
            pass  # CMake looks for pybind11's files itself
        else:
            configure.append("-Dpybind11_DIR=" + pybind11.get_cmake_dir())
        subprocess.run(configure, check=True)
        jobs = [] if "CMAKE_BUILD_PARALLEL_LEVEL" in os.environ else ["--parallel", str(os.cpu_count() or 1)]
        subprocess.run(["cmake", "--build", str(build), "--target", "kelmarix_python", *jobs], check=True)
        built = sorted((build / "python").glob("kelmarix*.so"))
        if len(built) != 1:
            raise RuntimeError("the build made no single module kelmarix in " + str(build / "python"))
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], target)
        shutil.copyfile(ROOT / "api" / "python" / "kelmarix.pyi", target.parent / "kelmarix.pyi")


# The module is the one extension; the checkout's folders are no Python packages.
setup(version=project_version(), packages=[], py_modules=[], ext_modules=[Extension("kelmarix", sources=[])],
      cmdclass={"build_ext": CMakeBuild})
