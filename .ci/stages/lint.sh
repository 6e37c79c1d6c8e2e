#!/usr/bin/env bash
# Formatting and static analysis: clang-format must leave every source file as it is, clang-tidy
# (the checks in .clang-tidy) must find nothing in src/, and no field read in src/ may take the
# value of a checked helper's result without looking at it. All are errors here.
# The compile database comes from the build the CI entry has just made (build/).
set -euo pipefail
cd "$(dirname "$0")/../.."

need=()
command -v clang-format >/dev/null || need+=(clang-format)
command -v clang-tidy >/dev/null || need+=(clang-tidy)
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${need[@]}"
fi

# A computed-offset helper returns nullopt when the field runs past the bytes; dereferencing
# its result unchecked is undefined behaviour the moment an offset is wrong.
unchecked='\*(Le|Be|U8)[0-9]*At\('
if grep -rnE "$unchecked" src; then
  echo "lint: the field reads above take a computed-offset helper's result unchecked" >&2
  exit 1
fi
echo "lint: every computed-offset field read in src/ looks at its result"

[ -f build/compile_commands.json ] || cmake -S . -B build >/dev/null

mapfile -t sources < <(git ls-files '*.cpp' '*.h')
clang-format --dry-run --Werror "${sources[@]}"
echo "lint: clang-format leaves all ${#sources[@]} files unchanged"

# The Windows console layer is not in the Linux build's compile database; the Windows stage
# builds it with -Werror.
mapfile -t product < <(git ls-files 'src/*.cpp' | grep -v '/win32_')
report=$(mktemp)
trap 'rm -f "$report"' EXIT
status=0
printf '%s\n' "${product[@]}" | xargs -P"$(nproc)" -n1 clang-tidy -p build --quiet >"$report" 2>&1 ||
  status=$?
grep -v 'warnings generated' "$report" || true
[ "$status" -eq 0 ] || { echo "lint: clang-tidy found the problems above" >&2; exit 1; }
echo "lint: clang-tidy finds nothing in the ${#product[@]} source files of src/"
