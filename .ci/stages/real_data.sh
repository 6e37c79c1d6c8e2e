#!/usr/bin/env bash
# Real game data: fetches Debian's game music and sounds, packs them into containers and checks
# that the program finds every one, saves it whole and that real players play the saved copies
# as they play the originals (tools/realdata/README.md). Runs after .ci/run has built build/.
set -euo pipefail
cd "$(dirname "$0")/../.."

program="${ZEPHRAN_PROGRAM:-build/zephran}"
[ -x "$program" ] || { echo "real_data: $program is not built" >&2; exit 1; }

# The judges come from Debian: openmpt123 for modules, sox for WAV and VOC, mido for MIDI (for
# Debian's own python3, which is where python3-mido installs).
python=/usr/bin/python3
need=()
command -v openmpt123 >/dev/null || need+=(openmpt123)
command -v sox >/dev/null || need+=(sox libsox-fmt-all)
{ [ -x "$python" ] && "$python" -c 'import mido' 2>/dev/null; } || need+=(python3-mido)
command -v zip >/dev/null || need+=(zip)
export DEBIAN_FRONTEND=noninteractive PYTHONDONTWRITEBYTECODE=1
apt-get update -qq  # apt-get download needs current package lists even when nothing is missing
if [ ${#need[@]} -gt 0 ]; then
  apt-get install -y -qq "${need[@]}" >/dev/null
fi

"$python" -m unittest discover -s tools/realdata -p '*_test.py'
PYTHON="$python" bash tools/realdata/fetch.sh
"$python" tools/realdata/check.py --program "$program"
