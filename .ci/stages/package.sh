#!/usr/bin/env bash
# Packaging stage: lints the manual pages, builds the Debian package from a release build,
# checks it with lintian, installs it with dpkg, runs the installed /usr/bin/zephran on the demo
# data (its output and saved files must equal those of the tested build in ./build) and checks
# that `man zephran` renders in English and in Russian. The package is purged again at the end.
set -euo pipefail
cd "$(dirname "$0")/../.."

need=()
command -v lintian >/dev/null || need+=(lintian)
command -v man >/dev/null || need+=(man-db)
command -v mandoc >/dev/null || need+=(mandoc)
command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
command -v file >/dev/null || need+=(file)
command -v gzip >/dev/null || need+=(gzip)
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${need[@]}"
fi

jobs=$(nproc)
export LC_ALL=C.UTF-8 MANWIDTH=80

echo "-- manual pages: mandoc -Tlint and groff warnings"
for page in docs/man/zephran.1 docs/man/ru/zephran.1; do
  mandoc -Tlint "$page"
  warnings=$(man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    echo "$page: $warnings" >&2
    exit 1
  fi
done

echo "-- release build and cpack"
build=build-package
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DZEPHRAN_BUILD_TESTS=OFF -DZEPHRAN_WERROR=ON
cmake --build "$build" -j"$jobs"
rm -f "$build"/zephran_*.deb
(cd "$build" && cpack -G DEB)
deb=$(echo "$build"/zephran_*.deb)
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"

echo "-- lintian"
lintian --fail-on error --display-info "$deb"

echo "-- dpkg -i"
work=$(mktemp -d)
cleanup() {
  dpkg --purge zephran >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
dpkg -i "$deb"
for installed in /usr/bin/zephran /usr/share/man/man1/zephran.1.gz \
    /usr/share/man/ru/man1/zephran.1.gz /usr/share/doc/zephran/copyright; do
  if [ ! -e "$installed" ]; then
    echo "dpkg -i did not install $installed (a path-exclude in /etc/dpkg/dpkg.cfg.d?)" >&2
    exit 1
  fi
done

echo "-- the installed program on the demo data"
# The tested build (./build, which .ci/run has just built and tested) makes the demo data and
# gives the output to compare with; ZEPHRAN_TESTED_BUILD names another build directory.
root=$(pwd)
tested=${ZEPHRAN_TESTED_BUILD:-build}
[ -f "$tested/CMakeCache.txt" ] || cmake -S . -B "$tested" -DZEPHRAN_WERROR=ON
cmake --build "$tested" -j"$jobs" --target zephran zephran_demo
"$tested/zephran_demo" "$work/DEMO.DAT"
for run in installed built; do
  mkdir "$work/$run"
  cp "$work/DEMO.DAT" "$work/$run/"
done
status=0
(cd "$work/installed" && echo a | /usr/bin/zephran DEMO.DAT >../installed.out) || status=$?
[ "$status" -eq 0 ] || { echo "installed zephran ended with $status" >&2; exit 1; }
(cd "$work/built" && echo a | "$root/$tested/zephran" DEMO.DAT >../built.out)
cat "$work/installed.out"
cmp "$work/installed.out" "$work/built.out"
diff -r "$work/installed" "$work/built"
saved=$(cd "$work/installed" && ls mus_* 2>/dev/null | wc -l)
if [ "$saved" -eq 0 ]; then
  echo "the installed program saved nothing from the demo data" >&2
  exit 1
fi
echo "saved $saved finds, identical to the tested build's"

echo "-- man zephran"
[ "$(man -w zephran)" = /usr/share/man/man1/zephran.1.gz ]
english=$(MANPAGER=cat man zephran)
grep -q '^NAME$' <<<"$english"
grep -Eq 'zephran +- +find +music +modules' <<<"$english"
grep -q '^EXIT STATUS$' <<<"$english"
russian=$(man -P cat -L ru zephran)
grep -q '^ИМЯ$' <<<"$russian"
grep -Eq 'zephran +- +находит +музыкальные' <<<"$russian"
grep -q '^КОД ЗАВЕРШЕНИЯ$' <<<"$russian"
echo "man zephran renders (English and Russian)"
