#!/usr/bin/env bash
# Windows stage: cross-builds zephran.exe and the test suite with MinGW-w64 (Release, -Werror),
# runs the suite, the demo runs and a console session under Wine, and packs the release artefact
# zephran-<version>-win64.zip (the program, the manual as HTML, LICENSE) into out/.
#
#   .ci/stages/windows.sh [build dir]     # default build-win64
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
build=${1:-build-win64}

need=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-x86-64-posix)
command -v wine >/dev/null || need+=(wine)
[ -x /usr/lib/wine/wine64 ] || need+=(wine64)
[ -f /usr/x86_64-w64-mingw32/lib/libz.a ] || need+=(libz-mingw-w64-dev)
command -v zip >/dev/null || need+=(zip)
command -v unzip >/dev/null || need+=(unzip)
command -v mandoc >/dev/null || need+=(mandoc)
command -v python3 >/dev/null || need+=(python3)
[ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

jobs=${ZEPHRAN_JOBS:-$(nproc)}  # ZEPHRAN_JOBS caps it on a shared machine
work=$(mktemp -d)
# Wine runs without a display and keeps its Windows tree in a throwaway prefix; its server is
# stopped before the prefix goes.
export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
finish() {
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT
# The build lists the tests by running the test program, under Wine.
wineboot --init >/dev/null 2>&1 || true

echo "-- cross build (Release, -Werror)"
cmake -S . -B "$build" --toolchain cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
  -DZEPHRAN_WERROR=ON -DZEPHRAN_BUILD_TESTS=ON
cmake --build "$build" -j"$jobs"

echo "-- the program needs no DLL beyond those of Windows itself"
imports=$(x86_64-w64-mingw32-objdump -p "$build/zephran.exe" | sed -n 's/^\s*DLL Name: //p' | sort -u)
echo "$imports"
if grep -viE '^(kernel32|msvcrt|user32|shell32|advapi32|api-ms-win-[a-z0-9-]+)\.dll$' <<<"$imports"; then
  echo "zephran.exe needs the DLLs above, which a bare Windows lacks" >&2
  exit 1
fi

echo "-- the test suite under Wine (the transcripts included, compared with the Linux bytes)"
wine "$build/tests/zephran_tests.exe" --gtest_brief=1

echo "-- the demo runs under Wine: output, exit codes and saved files as on Linux"
runners=$work/runners
mkdir -p "$runners"
for program in zephran zephran_demo; do
  printf '#!/bin/sh\nexec wine "%s" "$@"\n' "$root/$build/$program.exe" >"$runners/$program"
  chmod +x "$runners/$program"
done
bash .ci/stages/demo_identity.sh "$runners"

echo "-- a console under Wine (a pseudo-terminal): a typed answer, colours, Ctrl-C"
wine "$build/zephran_demo.exe" "$work/DEMO.DAT" >/dev/null
python3 .ci/wine_console.py "$build/zephran.exe" "$work/DEMO.DAT"

echo "-- release artefact"
banner=$(wine "$build/zephran.exe" --version </dev/null)
version=$(sed -n 's/^ZEPHRAN //p' <<<"$banner" | tr -d '\r' | sed 's/ /-/; s/ //g')
[ -n "$version" ] || { echo "no version in \"$banner\"" >&2; exit 1; }
package=zephran-$version-win64
stage=$work/$package
mkdir -p "$stage" out
cp "$build/zephran.exe" "$stage/"
x86_64-w64-mingw32-strip "$stage/zephran.exe"
mandoc -T html -O style=none "$build/man/man1/zephran.1" >"$stage/zephran.html"
mandoc -T html -O style=none "$build/man/ru/man1/zephran.1" >"$stage/zephran.ru.html"
cp LICENSE "$stage/LICENSE.txt"
rm -f "out/$package.zip"
(cd "$work" && TZ=UTC zip -X -q -r "$root/out/$package.zip" "$package")
unzip -l "out/$package.zip"

echo "-- the packed program runs on its own"
mkdir "$work/unpacked"
(cd "$work/unpacked" && unzip -q "$root/out/$package.zip")
packed=$(wine "$work/unpacked/$package/zephran.exe" --version </dev/null | tr -d '\r')
[ "$packed" = "$(tr -d '\r' <<<"$banner")" ] || { echo "packed: \"$packed\"" >&2; exit 1; }
echo "out/$package.zip: $packed"
