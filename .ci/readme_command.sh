#!/usr/bin/env bash
# Prints command N of the README's Quick start: the line after "# N." in its first sh block.
# CI runs what this prints, so the README cannot drift from what is tested.
set -euo pipefail
cd "$(dirname "$0")/.."
number=${1:?usage: readme_command.sh N}
command=$(awk -v number="$number" '
  /^## Quick start/ { section = 1; next }
  section && /^## / { exit }
  section && /^```sh$/ { block = 1; next }
  block && /^```$/ { exit }
  block && take { print; exit }
  block && index($0, "# " number ". ") == 1 { take = 1 }
' README.md)
if [ -z "$command" ]; then
  echo "README.md has no command $number in its Quick start" >&2
  exit 1
fi
printf '%s\n' "$command"
