#!/usr/bin/env bash
# Formatting and static analysis: clang-format must leave every source file as it is, and
# clang-tidy (the checks in .clang-tidy) must find nothing in src/. Both are errors here.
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

[ -f build/compile_commands.json ] || cmake -S . -B build >/dev/null

mapfile -t sources < <(git ls-files '*.cpp' '*.h')
clang-format --dry-run --Werror "${sources[@]}"
echo "lint: clang-format leaves all ${#sources[@]} files unchanged"

mapfile -t product < <(git ls-files 'src/*.cpp')
report=$(mktemp)
trap 'rm -f "$report"' EXIT
status=0
printf '%s\n' "${product[@]}" | xargs -P"$(nproc)" -n1 clang-tidy -p build --quiet >"$report" 2>&1 ||
  status=$?
grep -v 'warnings generated' "$report" || true
[ "$status" -eq 0 ] || { echo "lint: clang-tidy found the problems above" >&2; exit 1; }
echo "lint: clang-tidy finds nothing in the ${#product[@]} source files of src/"
