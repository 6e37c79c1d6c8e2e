#!/usr/bin/env bash
# Packaging stage: builds the Debian package from a hardened release build, checks that its
# compiler and linker flags carry every hardening flag of dpkg-buildflags, lints the manual
# pages, has lintian (info and pedantic tags included) find nothing, and checks the package's
# contents: its version is the program's, its copyright file quotes LICENSE, the bash completion
# completes, and the packaged program, unpacked into a throwaway directory, gives the same
# output and saved files on the demo data as the tested build in ./build. Nothing is installed
# on this machine: a zephran it already has is never touched.
set -euo pipefail
cd "$(dirname "$0")/../.."

need=()
command -v lintian >/dev/null || need+=(lintian)
command -v man >/dev/null || need+=(man-db)
command -v mandoc >/dev/null || need+=(mandoc)
command -v dpkg-buildflags >/dev/null || need+=(dpkg-dev)
command -v file >/dev/null || need+=(file)
command -v gzip >/dev/null || need+=(gzip)
command -v readelf >/dev/null || need+=(binutils)
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${need[@]}"
fi

jobs=$(nproc)
export LC_ALL=C.UTF-8 MANWIDTH=80
root=$(pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "-- release build and cpack"
build=build-package
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DZEPHRAN_BUILD_TESTS=OFF -DZEPHRAN_WERROR=ON
cmake --build "$build" -j"$jobs"
rm -f "$build"/zephran_*.deb
(cd "$build" && cpack -G DEB)
deb=$(echo "$build"/zephran_*.deb)
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"

echo "-- hardening: the flags of dpkg-buildflags (hardening=+all) in the build's commands"
compile=$(grep -o '"command": "[^"]*src/run/main.cpp' "$build/compile_commands.json")
link=$(cat "$build/CMakeFiles/zephran.dir/link.txt")
for flag in $(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CPPFLAGS) \
    $(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CXXFLAGS); do
  case $flag in
    -D_FORTIFY_SOURCE=* | -fstack-* | -fcf-protection* | -Wformat* | -Werror=format-security)
      grep -qF -- " $flag " <<<"$compile " || { echo "the compile lacks $flag" >&2; exit 1; } ;;
  esac
done
for flag in $(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get LDFLAGS); do
  case $flag in
    -Wl,-z,*) grep -qF -- " $flag " <<<"$link " || { echo "the link lacks $flag" >&2; exit 1; } ;;
  esac
done
mkdir "$work/unpacked"
dpkg-deb -x "$deb" "$work/unpacked"
program=$work/unpacked/usr/bin/zephran
readelf -h "$program" | grep 'Type: *DYN' >/dev/null || { echo "zephran is no PIE" >&2; exit 1; }
readelf -lW "$program" | grep GNU_RELRO >/dev/null || { echo "zephran has no RELRO segment" >&2; exit 1; }
readelf -dW "$program" | grep 'BIND_NOW' >/dev/null || { echo "zephran is not bound now" >&2; exit 1; }
readelf -sW "$program" | grep __stack_chk_fail >/dev/null || { echo "zephran has no stack protector" >&2; exit 1; }
echo "fortify, stack protector, relro, now and PIE"

echo "-- manual pages: mandoc -Tlint and groff warnings"
for page in "$build"/man/man1/zephran.1 "$build"/man/ru/man1/zephran.1; do
  mandoc -Tlint "$page"
  warnings=$(man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    echo "$page: $warnings" >&2
    exit 1
  fi
done

echo "-- lintian: no tag at all, info and pedantic ones included"
tags=$(lintian --display-info --pedantic --display-experimental "$deb" 2>&1 | grep -v 'running with root privileges' || true)
if [ -n "$tags" ]; then
  echo "$tags" >&2
  exit 1
fi
# The two overrides the package carries (tools/lintian/zephran says why): a tag that its own
# text calls a false positive here, and the bug to close that a package outside Debian lacks.
overridden=$(lintian --display-info --pedantic --show-overrides "$deb" 2>&1 | grep '^O: ' | sort || true)
expected_overrides="O: zephran: hardening-no-fortify-functions [usr/bin/zephran]
O: zephran: initial-upload-closes-no-bugs [usr/share/doc/zephran/changelog.Debian.gz:1]"
[ "$overridden" = "$expected_overrides" ] ||
  { echo "lintian overrides: $overridden" >&2; exit 1; }
echo "lintian: clean"

echo "-- the package's version, copyright and completion"
banner=$("$program" --version)
expected=$(sed -E 's/^ZEPHRAN ([^ ]+) (.*)$/\1~\2-1/; s/ //g' <<<"$banner")
version=$(dpkg-deb -f "$deb" Version)
[ "$version" = "$expected" ] || { echo "package $version, program \"$banner\"" >&2; exit 1; }
copyright=$work/unpacked/usr/share/doc/zephran/copyright
grep -qx 'Copyright: 2026 The ZEPHRAN authors' "$copyright"
sed -n '/^License: Expat$/,$p' "$copyright" | tail -n +2 | sed 's/^ //; s/^\.$//' >"$work/quoted"
diff "$work/quoted" LICENSE
completion=$work/unpacked/usr/share/bash-completion/completions/zephran
offered=$(bash --norc -c 'source "$1"; COMP_WORDS=(zephran A.DAT /x); COMP_CWORD=2; _zephran
  printf "%s\n" "${COMPREPLY[@]}"' _ "$completion")
[ "$offered" = /xm ] || { echo "the packaged completion offers: $offered" >&2; exit 1; }
echo "version $version, the licence quoted whole, the completion completes"

echo "-- the packaged program on the demo data"
# The tested build (./build, which .ci/run has just built and tested) makes the demo data and
# gives the output to compare with; ZEPHRAN_TESTED_BUILD names another build directory.
tested=${ZEPHRAN_TESTED_BUILD:-build}
[ -f "$tested/CMakeCache.txt" ] || cmake -S . -B "$tested" -DZEPHRAN_WERROR=ON
cmake --build "$tested" -j"$jobs" --target zephran zephran_demo
"$tested/zephran_demo" "$work/DEMO.DAT"
for run in packaged built; do
  mkdir "$work/$run"
  cp "$work/DEMO.DAT" "$work/$run/"
done
status=0
(cd "$work/packaged" && echo a | "$program" DEMO.DAT >../packaged.out) || status=$?
[ "$status" -eq 0 ] || { echo "the packaged zephran ended with $status" >&2; exit 1; }
(cd "$work/built" && echo a | "$root/$tested/zephran" DEMO.DAT >../built.out)
cat "$work/packaged.out"
cmp "$work/packaged.out" "$work/built.out"
diff -r "$work/packaged" "$work/built"
saved=$(cd "$work/packaged" && ls mus_* 2>/dev/null | wc -l)
if [ "$saved" -eq 0 ]; then
  echo "the packaged program saved nothing from the demo data" >&2
  exit 1
fi
echo "saved $saved finds, identical to the tested build's"

echo "-- man zephran, from the package's manual directory"
export MANPATH=$work/unpacked/usr/share/man
[ "$(man -w zephran)" = "$MANPATH/man1/zephran.1.gz" ]
english=$(MANPAGER=cat man zephran)
grep -q '^NAME$' <<<"$english"
grep -Eq 'zephran +- +find +music +modules' <<<"$english"
grep -q '^EXIT STATUS$' <<<"$english"
grep -q "zephran ${banner#ZEPHRAN }" <<<"$english"
russian=$(man -P cat -L ru zephran)
grep -q '^ИМЯ$' <<<"$russian"
grep -Eq 'zephran +- +находит +музыкальные' <<<"$russian"
grep -q '^КОД ЗАВЕРШЕНИЯ$' <<<"$russian"
grep -q "zephran ${banner#ZEPHRAN }" <<<"$russian"
echo "man zephran renders (English and Russian), with the program's version"
