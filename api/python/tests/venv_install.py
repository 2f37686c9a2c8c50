"""pip install of the checkout into a new virtual environment that sees the system's packages,
offline (--no-build-isolation --no-index), then the module imported and used from there, its stub
beside it. Run as: venv_install.py PYTHON SOURCE WORK, PYTHON the interpreter that makes the
environment, SOURCE the checkout, WORK a folder of the test's own (emptied first, removed after).
Skipped when PYTHON has no venv, pip, setuptools, wheel or pybind11, or no headers to build with."""
import os
import shutil
import subprocess
import sys

NEEDED = """
import ensurepip, os, sysconfig, venv
import setuptools, pybind11
from setuptools import __version__ as v
if tuple(int(p) for p in v.split(".")[:2]) < (70, 1):
    import wheel
if not os.path.exists(os.path.join(sysconfig.get_paths()["include"], "Python.h")):
    raise ImportError("no Python.h")
"""

# Run by the environment's interpreter from a folder outside the checkout.
USE = r"""
import os, pickle, sys
import kelmarix
site = os.path.dirname(kelmarix.__file__)
assert os.path.realpath(site).startswith(os.path.realpath(sys.prefix)), (site, sys.prefix)
assert os.path.isfile(os.path.join(site, "kelmarix.pyi")), os.listdir(site)
assert kelmarix.__version__ == sys.argv[1], (kelmarix.__version__, sys.argv[1])
index = kelmarix.Index.from_text("eco\tname\tpgn\nC42\tPetrov Defence\t1. e4 e5 2. Nf3 Nf6\n")
r = pickle.loads(pickle.dumps(index)).classify('[Event "a"]\n[Result "*"]\n\n1.e4 e5 2.Nf3 Nf6 *\n')
assert (r.status, r.change, r.code) == (kelmarix.Status.MATCHED, "added", "C42"), r
assert r.headers == {"Event": "a", "Result": "*", "ECO": "C42", "Opening": "Petrov Defence"}, r.headers
print("used", kelmarix.__file__)
"""


def run(command, **options):
    print("+", " ".join(command), flush=True)
    subprocess.run(command, check=True, **options)


def version_of(source):
    with open(os.path.join(source, "CMakeLists.txt")) as lists:
        for line in lists:
            if line.startswith("project(Kelmarix VERSION "):
                return line.split()[2]
    raise SystemExit("no version in CMakeLists.txt")


def main():
    python, source, work = sys.argv[1:4]
    missing = subprocess.run([python, "-c", NEEDED], capture_output=True, text=True)
    if missing.returncode != 0:
        print("skipped: " + python + " cannot build the module in a virtual environment: "
              + (missing.stderr.strip().splitlines() or ["?"])[-1])
        return
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    try:
        # A copy of the checkout, without its build folders, so that pip's build leaves the checkout as it is.
        checkout = os.path.join(work, "checkout")
        top = os.path.realpath(source)

        def left_out(folder, names):
            if os.path.realpath(folder) != top:
                return []
            return [n for n in names if n.startswith("build") or n == ".git" or n.endswith(".egg-info")]

        shutil.copytree(source, checkout, ignore=left_out)
        environment = os.path.join(work, "venv")
        run([python, "-m", "venv", "--system-site-packages", environment])
        bin_python = os.path.join(environment, "bin", "python")
        run([bin_python, "-m", "pip", "install", "--no-build-isolation", "--no-index", "--no-cache-dir", checkout])
        elsewhere = os.path.join(work, "elsewhere")
        os.makedirs(elsewhere)
        env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "LD_PRELOAD")}
        run([bin_python, "-c", USE, version_of(source)], cwd=elsewhere, env=env)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
