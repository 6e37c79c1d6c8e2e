#!/bin/sh
# Installs from Debian what building ZEPHRAN needs:
#   tools/install-deps.sh tool   the compiler, CMake and zlib (which "/DEEP" inflates with): enough
#                                for the program and the demo data
#   tools/install-deps.sh test   the same, GoogleTest, python3 and jq, which the tests use to
#                                read the report for scripts back, and time, which the benchmark
#                                script's test needs
# Packages already installed are left alone, so on a machine that has them all this does
# nothing and needs no rights. Otherwise it runs apt-get as root, or through sudo for a user.
set -eu

tool_packages="cmake make g++ zlib1g-dev"
case "${1:-}" in
  tool) packages=$tool_packages ;;
  test) packages="$tool_packages libgtest-dev python3 jq time" ;;
  *)
    echo "usage: $0 tool|test" >&2
    exit 2
    ;;
esac

missing=""
for package in $packages; do
  status=$(dpkg-query -W -f '${db:Status-Status}' "$package" 2>/dev/null || true)
  [ "$status" = installed ] || missing="$missing $package"
done
[ -n "$missing" ] || exit 0

if [ "$(id -u)" = 0 ]; then
  as_root=""
elif command -v sudo >/dev/null; then
  as_root="sudo"
else
  echo "$0: installing$missing needs root: run this as root, or install sudo" >&2
  exit 1
fi
echo "installing$missing"
$as_root apt-get update -qq
# shellcheck disable=SC2086 # one word per package
$as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
