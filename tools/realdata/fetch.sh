#!/usr/bin/env bash
# Fetches the Debian packages that hold real game music and sounds, unpacks them and collects
# every module and sound file in them, decided by content, one copy per distinct file. The base
# packages give the default run's containers; the more packages bring the kinds beyond the eight
# (IT, AIFF, AU, Ogg Vorbis and Opus, FLAC, MP3 with and without a tag), sampled to a few MiB
# per kind and package (collect.py).
#
#   tools/realdata/fetch.sh            cache in .cache/realdata of the checkout
#   REALDATA_CACHE=/some/dir tools/realdata/fetch.sh
#   tools/realdata/fetch.sh deep       only the packages of the /DEEP check (pk3 files of
#                                      deflated sounds), downloaded and unpacked, not collected
#
# Layout of the cache:
#   debs/       the downloaded .deb files (kept, so a second run downloads nothing)
#   unpacked/   one tree per package, as dpkg-deb -x leaves it
#   files/      the collected files, named <sha256>.<kind>, read-only
#   files.tsv   sha256, kind, length, package and path inside the package of every collected file
#
# A package that apt cannot download is reported and skipped; the others are still collected.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
cache="${REALDATA_CACHE:-$repo/.cache/realdata}"

spec_packages=(
  freedroid-data tecnoballz-data gl-117-data pachi-data heroes-sound-tracks
  openttd-openmsx pangzero alsa-utils sludge-doc
)
# Package: what it brings (the game ardentryst ships its own Ogg Vorbis music).
more_packages=(
  pingus-data       # IT
  biniax2-data      # IT
  pd-lyonpotpourri  # AIFF
  xpat2             # AU
  ardentryst        # Ogg Vorbis
  gourmand          # Ogg Opus
  hydrogen-data     # FLAC
  triplea           # MP3 without a tag
  vonsh             # MP3 with an ID3v2 tag
  planetblupi-common  # WAV whose RIFF length stops short of its data chunk
  bugsquish         # WAV whose RIFF length counts the header alone
  teeworlds-data    # WavPack
)
# Games whose sounds sit in pk3 files (zip archives of deflated Ogg and WAV entries).
deep_packages=(openarena-data nexuiz-data)
packages=("${spec_packages[@]}" "${more_packages[@]}")
[ "${1:-}" = deep ] && packages=("${deep_packages[@]}")

# As root apt would hand the download to its unprivileged user, who cannot write the cache.
download=(apt-get download -qq)
[ "$(id -u)" -eq 0 ] && download+=(-o APT::Sandbox::User=root)

mkdir -p "$cache/debs" "$cache/unpacked"
missing=()
for package in "${packages[@]}"; do
  if ! compgen -G "$cache/debs/${package}_*.deb" >/dev/null; then
    echo "fetch: downloading $package"
    if ! (cd "$cache/debs" && "${download[@]}" "$package" 2>&1); then
      echo "fetch: package $package is not in the archive; skipped" >&2
      missing+=("$package")
      continue
    fi
  fi
  target="$cache/unpacked/$package"
  if [ ! -e "$target/.unpacked" ]; then
    rm -rf "$target"
    mkdir -p "$target"
    deb=$(compgen -G "$cache/debs/${package}_*.deb" | head -n 1)
    dpkg-deb -x "$deb" "$target"
    touch "$target/.unpacked"
  fi
done

if [ "${1:-}" != deep ]; then
  PYTHONDONTWRITEBYTECODE=1 "${PYTHON:-python3}" "$here/collect.py" "$cache" \
    "${spec_packages[@]}" -- "${more_packages[@]}"
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "fetch: skipped, not in the archive: ${missing[*]}"
fi
