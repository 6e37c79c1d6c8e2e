#!/usr/bin/env bash
# Real game data: fetches Debian's game music and sounds, packs them into containers and checks
# that the program finds every one, saves it whole and that real players play the saved copies
# as they play the originals (tools/realdata/README.md). Runs after .ci/run has built build/.
#
# Modes: the default kinds without switches, every kind with "/ALL", and both again with
# "/STRICT", and the deep step: the sounds of real pk3 files and of gzip members and zlib streams
# built from them, looked into with "/DEEP /ALL" (deep_check.py). probe.py tries each switch on a tiny file first: a switch that does not work fails
# the stage at once, so no mode can pass without having run.
set -euo pipefail
cd "$(dirname "$0")/../.."

program="${ZEPHRAN_PROGRAM:-build/zephran}"
[ -x "$program" ] || { echo "real_data: $program is not built" >&2; exit 1; }

# The judges come from Debian: openmpt123 for modules, sox for WAV, VOC, AIFF, AU and Ogg Vorbis,
# opusdec, flac and mpg123 for Opus, FLAC and MP3, mido for MIDI (for Debian's own python3,
# which is where python3-mido installs).
python=/usr/bin/python3
need=()
command -v openmpt123 >/dev/null || need+=(openmpt123)
command -v sox >/dev/null || need+=(sox libsox-fmt-all)
command -v opusdec >/dev/null || need+=(opus-tools)
command -v flac >/dev/null || need+=(flac)
command -v mpg123 >/dev/null || need+=(mpg123)
command -v wvunpack >/dev/null || need+=(wavpack)
{ [ -x "$python" ] && "$python" -c 'import mido' 2>/dev/null; } || need+=(python3-mido)
command -v zip >/dev/null || need+=(zip)
export DEBIAN_FRONTEND=noninteractive PYTHONDONTWRITEBYTECODE=1
apt-get update -qq  # apt-get download needs current package lists even when nothing is missing
if [ ${#need[@]} -gt 0 ]; then
  apt-get install -y -qq "${need[@]}" >/dev/null
fi

"$python" -m unittest discover -s tools/realdata -p '*_test.py'

read -r -a switches <<<"$("$python" tools/realdata/probe.py --program "$program")"
has() { [[ " ${switches[*]} " == *" $1 "* ]]; }
# The kind switches beyond the eight, from the kind table that kinds_check_test holds to the
# program's.
read -r -a new <<<"$(cd tools/realdata && "$python" -c 'from kinds import NEW_SWITCH_NAMES; print(*NEW_SWITCH_NAMES)')"
for switch in "${new[@]}" ALL STRICT; do
  has "$switch" || { echo "real_data: /$switch does not work" >&2; exit 1; }
done
modes=default,all,strict,all-strict
echo "real_data: modes $modes; kind switches beyond the eight: ${new[*]}"

PYTHON="$python" bash tools/realdata/fetch.sh
"$python" tools/realdata/check.py --program "$program" --modes "$modes" \
  --new-switches "$(IFS=,; echo "${new[*]}")"

echo "real_data: deep step: /DEEP /ALL on the pk3 files of openarena-data and nexuiz-data"
PYTHON="$python" bash tools/realdata/fetch.sh deep
"$python" tools/realdata/deep_check.py --program "$program" \
  --cache "${REALDATA_CACHE:-.cache/realdata}"
