#!/usr/bin/env bash
# A Creative Voice file of 16-bit stereo sound, as libsndfile writes it (its first block has
# type 9), must be found at offset 0 and saved byte for byte as the whole file.
set -euo pipefail
cd "$(dirname "$0")/../.."
zephran="$PWD/build/zephran"
if [ ! -x "$zephran" ]; then
  echo "voc_type9: $zephran is missing; build the program first" >&2
  exit 1
fi

if ! command -v sox >/dev/null || ! command -v sndfile-convert >/dev/null; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq sox sndfile-programs
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
sox -V1 -n -b 16 -c 2 t.wav synth 0.1 sine 440
sndfile-convert t.wav t.voc
rm t.wav

# Guard the check itself: the file must really open with a type 9 block.
first_type=$(od -An -tu1 -j26 -N1 t.voc | tr -d ' ')
if [ "$first_type" != 9 ]; then
  echo "voc_type9: the first block of t.voc has type $first_type, not 9" >&2
  exit 1
fi

output=$(printf 'a\n' | "$zephran" t.voc)
if ! cmp -s mus_0.voc t.voc; then
  echo "voc_type9: mus_0.voc is not t.voc ($(stat -c %s t.voc) bytes); the run printed:" >&2
  printf '%s\n' "$output" >&2
  ls -l >&2
  exit 1
fi
echo "voc_type9: the type 9 file of $(stat -c %s t.voc) bytes was saved whole"
