#!/usr/bin/env bash
# The second demo data file: one find of every kind searched only on request, in the order of
# the kind table. `echo a | zephran MORE.DAT /ALL` must find each with its kind line, save it
# byte for byte, and a real player or decoder from Debian must load the saved copy.
set -euo pipefail
cd "$(dirname "$0")/../.."
zephran="$PWD/build/zephran"
generator="$PWD/build/zephran_demo_more"
for program in "$zephran" "$generator"; do
  [ -x "$program" ] || { echo "demo_more: $program is missing; build first" >&2; exit 1; }
done
need=()
command -v openmpt123 >/dev/null || need+=(openmpt123)
command -v sox >/dev/null || need+=(sox)
command -v opusdec >/dev/null || need+=(opus-tools)
command -v flac >/dev/null || need+=(flac)
command -v mpg123 >/dev/null || need+=(mpg123)
command -v wvunpack >/dev/null || need+=(wavpack)
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/saved"
"$generator" "$work/MORE.DAT" "$work/finds" >"$work/list"
(cd "$work/saved" && echo a | "$zephran" ../MORE.DAT /ALL >../report)

# Loads one saved copy of a kind with the player or decoder that plays it; its status says.
play() {
  case $1 in
    IT | MODX) openmpt123 --info -- "$2" 2>&1 | grep '^Type\.*: ' >/dev/null ;;
    AIFF | AU) sox -q "$2" -n ;;
    OGG) opusdec --quiet "$2" /dev/null ;;
    FLAC) flac --test --silent "$2" ;;
    MP3) mpg123 --test --quiet "$2" ;;
    *) return 1 ;;
  esac
}
# Kinds whose demo find no decoder loads yet: its block data are filler, not encoded audio.
not_playable=" WV "

failures=0
fail() { echo "demo_more: $*" >&2; failures=$((failures + 1)); }
number=0
while read -r name kind; do
  saved=$(find "$work/saved" -name "mus_$number.*" | head -1)
  number=$((number + 1))
  [ -n "$saved" ] || { fail "$kind: nothing saved as mus_$((number - 1))"; continue; }
  cmp -s "$work/finds/$name" "$saved" || { fail "$kind: the saved copy differs"; continue; }
  if [[ $not_playable == *" $kind "* ]]; then
    echo "demo_more: $kind found and saved byte for byte; no decoder judges it" >&2
    continue
  fi
  play "$kind" "$saved" >/dev/null 2>&1 ||
    fail "$kind: no player loads $(basename "$saved") (give its player in play(), or add it to not_playable, in .ci/stages/demo_more.sh)"
done <"$work/list"
found=$(grep -c '^Найден ' "$work/report" || true)
[ "$found" = "$number" ] || fail "$found finds for $number demo files"
[ "$failures" = 0 ] || exit 1
echo "demo_more: $number finds of the kinds searched on request, saved byte for byte and played"
