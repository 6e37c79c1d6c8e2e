#!/usr/bin/env bash
# The demo run, byte for byte: scans the demo data file with a few answer scripts and compares
# the console output, the exit code and every file left behind (by SHA-256) with the record in
# tests/transcripts/demo.sha256. Refactorings must leave all of it unchanged.
#
#   .ci/stages/demo_identity.sh [build dir] [--write]   # --write records the current results
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
record=$here/tests/transcripts/demo.sha256
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# name, answer lines and switches of each script
scripts=("save-all:a:" "one-by-one:y,n,y,y,n,y,y,n,y,y,y,y:" "skip-all:n,s:" "no-input::"
  "two-switches:a:/mod /XM")

"$build/zephran_demo" "$work/DEMO.DAT" >/dev/null
results=$work/results
for script in "${scripts[@]}"; do
  IFS=: read -r name answers switches <<<"$script"
  dir=$work/$name
  mkdir "$dir"
  cp "$work/DEMO.DAT" "$dir/"
  set +e
  if [ -n "$answers" ]; then
    (cd "$dir" && tr , '\n' <<<"$answers" | "$build/zephran" DEMO.DAT $switches >../$name.out 2>&1)
  else
    (cd "$dir" && "$build/zephran" DEMO.DAT $switches </dev/null >../$name.out 2>&1)
  fi
  code=$?
  set -e
  {
    echo "$name exit $code"
    echo "$name output $(sha256sum <"$work/$name.out" | cut -d' ' -f1)"
    (cd "$dir" && for file in $(ls | sort); do
      echo "$name file $file $(sha256sum <"$file" | cut -d' ' -f1)"
    done)
  } >>"$results"
done

if [ "${2:-}" = --write ]; then
  cp "$results" "$record"
  echo "recorded $(wc -l <"$record") lines in $record"
  exit 0
fi
if ! diff -u "$record" "$results"; then
  echo "the demo run differs from its record" >&2
  exit 1
fi
echo "demo run identical to its record ($(wc -l <"$record") lines)"
