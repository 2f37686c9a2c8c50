#!/usr/bin/env bash
# Installs what the build and the tests need, builds with AddressSanitizer and UBSan, runs every test,
# then runs every fuzz target for a minute.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/common.sh"

ensure_packages g++ cmake make libgtest-dev libgmock-dev zlib1g-dev libzstd-dev parallel clang libclang-rt-14-dev
# The install tests format the manual pages with groff and read the package's dependencies with dpkg-dev;
# the terminal test runs kelmarix in a tmux pane (and is skipped without tmux); lintian checks the packages.
ensure_packages groff-base dpkg-dev tmux lintian
# The library: its Python module (built when pybind11 and Python's headers are there) and the example
# program, built against an installed prefix with pkg-config too.
ensure_packages pybind11-dev python3-dev pkg-config
# pip install of the checkout into a virtual environment, offline, with Debian's setuptools, wheel and
# pybind11 seen through --system-site-packages; the test skips without them.
ensure_packages python3-venv python3-setuptools python3-wheel python3-pybind11 ||
    echo "python3-venv, python3-setuptools, python3-wheel or python3-pybind11 not installed: the pip install test will be skipped"
# The ECO list of scid-data feeds the importer's full-size test; the test skips without it.
ensure_packages scid-data || echo "scid-data not installed: its test will be skipped"
# The statistics page is checked with python3 and rendered by a headless chromium; both tests skip
# without them.
ensure_packages python3 chromium || echo "python3 or chromium not installed: the page tests will be skipped"

build="$root/build-test"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DKELMARIX_SANITIZE=ON -DKELMARIX_TESTS=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
cd "$build"
ctest --output-on-failure -j"$(nproc)"

cd "$root"
bash fuzz/run.sh 60
