#!/bin/bash
# Prepares what the Windows build links, for x86_64-w64-mingw32, in one
# folder (build-windows/deps unless given): RE2 from Debian's own source of
# the version the Linux build links, its Unicode tables made by its own
# scripts from the system's Unicode data, and GoogleTest from the system's
# source. Static libraries only. Done once: a second run finds them made.
#
# Needs g++-mingw-w64-x86-64-posix, cmake, ninja-build, dpkg-dev, perl,
# python3, python3-six, unicode-data, googletest, and a deb-src line for
# Debian's suite so that apt-get source can fetch RE2.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
deps=${1:-$source_dir/build-windows/deps}
mkdir -p "$deps"
deps=$(cd "$deps" && pwd)
toolchain=$here/mingw-w64-x86_64.cmake
re2_version=20220601
stamp=$deps/.done-re2-$re2_version-gtest

if [ -f "$stamp" ]; then
  echo "Windows dependencies are ready in $deps"
  exit 0
fi

work=$deps/work
rm -rf "$work"
mkdir -p "$work"

# RE2: Debian's source, patched to read /usr/share/unicode.
(cd "$work" && apt-get source --download-only "re2=${re2_version}+dfsg-1" >/dev/null 2>&1) || {
  echo "apt-get source re2 failed: a deb-src line for Debian's suite is needed" >&2
  exit 1
}
(cd "$work" && dpkg-source -x --no-check re2_*.dsc re2 >/dev/null)
re2=$work/re2
# The tables are generated, not taken from the tarball.
(cd "$re2" &&
  perl re2/make_perl_groups.pl > re2/perl_groups.cc &&
  /usr/bin/python3 re2/make_unicode_casefold.py > re2/unicode_casefold.cc &&
  /usr/bin/python3 re2/make_unicode_groups.py > re2/unicode_groups.cc)

cmake -S "$re2" -B "$work/re2-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DRE2_BUILD_TESTING=OFF \
  -DCMAKE_INSTALL_PREFIX="$deps" >/dev/null
cmake --build "$work/re2-build" -j"$(nproc)" >/dev/null
cmake --install "$work/re2-build" >/dev/null

cmake -S /usr/src/googletest -B "$work/gtest-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON \
  -DCMAKE_INSTALL_PREFIX="$deps" >/dev/null
cmake --build "$work/gtest-build" -j"$(nproc)" >/dev/null
cmake --install "$work/gtest-build" >/dev/null

rm -rf "$work"
touch "$stamp"
echo "Windows dependencies are ready in $deps"
