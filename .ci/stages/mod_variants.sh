#!/usr/bin/env bash
# One module of every "/MODX" tag, built by the fixture builder, stored among junk bytes: each
# must be found with the channels its tag names, saved byte for byte, and load in openmpt123
# with those channels; openmpt123 must read the module to exactly its measured end (its render
# changes when the last byte is cut off, and not when junk follows).
set -euo pipefail
cd "$(dirname "$0")/../.."
zephran="$PWD/build/zephran"
variants="$PWD/build/zephran_mod_variants"
for program in "$zephran" "$variants"; do
  [ -x "$program" ] || { echo "mod_variants: $program is missing; build first" >&2; exit 1; }
done
if ! command -v openmpt123 >/dev/null; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq openmpt123 >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/modules" "$work/saved"
"$variants" "$work/modules" >"$work/list"

render() {
  openmpt123 --quiet --batch --stdout --no-float --dither 0 --samplerate 22050 --channels 2 \
    -- "$1" 2>/dev/null | sha256sum | cut -d' ' -f1
}

# The modules back to back, 333 junk bytes before each.
: >"$work/GAME.DAT"
while read -r name _ _; do
  head -c 333 /dev/zero | tr '\0' 'j' >>"$work/GAME.DAT"
  cat "$work/modules/$name" >>"$work/GAME.DAT"
done <"$work/list"
(cd "$work/saved" && echo a | "$zephran" ../GAME.DAT /MODX >../report)

failures=0
fail() { echo "mod_variants: $*" >&2; failures=$((failures + 1)); }
number=0
while read -r name tag channels; do
  module="$work/modules/$name"
  saved="$work/saved/mus_$number.mod"
  number=$((number + 1))
  cmp -s "$module" "$saved" || { fail "$tag: the saved copy differs from the module"; continue; }
  loaded=$(openmpt123 --info -- "$saved" 2>&1 | sed -n 's/^Channels\.*: *//p')
  [ "$loaded" = "$channels" ] || fail "$tag: openmpt123 loads $loaded channels, not $channels"
  whole=$(render "$saved")
  head -c "$(($(stat -c %s "$module") - 1))" "$module" >"$work/cut.mod"
  { cat "$module"; echo junk; } >"$work/long.mod"
  [ "$(render "$work/cut.mod")" != "$whole" ] || fail "$tag: openmpt123 stops before the measured end"
  [ "$(render "$work/long.mod")" = "$whole" ] || fail "$tag: openmpt123 reads past the measured end"
done <"$work/list"
found=$(grep -c '^Найден MOD$' "$work/report" || true)
[ "$found" = "$number" ] || fail "$found finds for $number modules"
[ "$failures" = 0 ] || exit 1
echo "mod_variants: $number modules found, saved byte for byte and loaded by openmpt123"
