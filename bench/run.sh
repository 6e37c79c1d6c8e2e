#!/usr/bin/env bash
# Times the program on the benchmark inputs beside `cat` (and rg and hyperfine when installed),
# and prints wall time, the ratios and peak resident memory per input.
#
#   bench/run.sh <build dir> [input dir] [runs] [other zephran binary to compare]
#
# The build dir needs zephran and bench/zephran_bench_inputs (configure it with
# -DCMAKE_BUILD_TYPE=Release -DZEPHRAN_BUILD_BENCHMARKS=ON); /usr/bin/time (package time) must be
# there. Inputs are written on first use: about 6.4 GiB in the input directory, and 1 GiB more
# for the copy-out beside them. Each command runs once to fill the page cache, then `runs`
# times; the median wall time counts, and the largest peak RSS.
set -euo pipefail

build=${1:?usage: bench/run.sh <build dir> [input dir] [runs] [other zephran]}
inputs=${2:-$build/bench-inputs}
runs=${3:-3}
other=${4:-}
# Absolute paths: the copy-out step runs its commands in another directory.
build=$(cd "$build" && pwd)
mkdir -p "$inputs"
inputs=$(cd "$inputs" && pwd)
program=$build/zephran
here=$(cd "$(dirname "$0")/.." && pwd)

"$build/bench/zephran_bench_inputs" "$inputs" 1 >&2

literals=$(mktemp)
all_literals=$(mktemp)
copies=$(mktemp -d "$inputs/copies.XXXXXX")  # beside the inputs: the same file system
trap 'rm -rf "$literals" "$all_literals" "$copies"' EXIT
printf '%s\n' '!Scream!' SCRM M.K. CHN 10CH 'TZ ' MTM 11CH 12CH 13CH 14CH 15CH 16CH RIFF MThd \
  'Creative Voice File' 'Extended Module: ' >"$literals"
# The 29 of "/ALL" as patterns (rg takes the bytes FFh only in a pattern, not as a literal).
{
  printf '%s\n' '!Scream!' SCRM 'M\.K\.' CHN 10CH 'TZ ' MTM 11CH 12CH 13CH 14CH 15CH 16CH RIFF \
    MThd 'Creative Voice File' 'Extended Module: ' IMPM FORM '\.snd' OggS fLaC ID3
  printf '(?-u:\\xFF\\x%s)\n' FB FA F3 F2 E3 E2
} >"$all_literals"

# The kinds beyond the eight are searched only when a switch asks: the inputs made for them
# run with /ALL.
switches_for() {
  case "$(basename "$1")" in
  ff-syncs-* | hostile-it-* | hostile-ogg-* | hostile-flac-* | hostile-id3-* | hostile-mp3-frames-*) echo /ALL ;;
  hostile-mp3-reserved-* | hostile-mp3-id3-*) echo /ALL /STRICT ;;
  deep-*) echo /DEEP /ALL ;;
  esac
}

# Median wall seconds and largest peak RSS (KiB) of a command, output thrown away.
measure() {
  local times=() peak=0 start end rss
  local report
  report=$(mktemp)
  "$@" </dev/null >/dev/null 2>&1 || true
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s%N)
    /usr/bin/time -f '%M' -o "$report" "$@" </dev/null >/dev/null 2>&1 || true
    end=$(date +%s%N)
    times+=("$(awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }')")
    rss=$(tail -1 "$report")
    ((rss > peak)) && peak=$rss
  done
  rm -f "$report"
  printf '%s %s\n' "$(printf '%s\n' "${times[@]}" | sort -g | sed -n "$(((runs + 1) / 2))p")" "$peak"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

have_rg=$(command -v rg || true)
printf '%-24s %9s %9s %9s %9s %8s %8s %8s %9s\n' input zephran cat rg other \
  "z/cat" "z/rg" "z/other" "RSS KiB"
for file in "$inputs"/*.bin; do
  [ "$(basename "$file")" = wave-1024M.bin ] && continue  # timed below, copied out
  # shellcheck disable=SC2046 # no switch, or one
  read -r z rss < <(measure "$program" "$file" $(switches_for "$file"))
  read -r c _ < <(measure cat "$file")
  r=-
  [ -n "$have_rg" ] && read -r r _ < <(measure rg -c -a -F -f "$literals" "$file")
  o=-
  [ -n "$other" ] && read -r o _ < <(measure "$other" "$file")
  printf '%-24s %9s %9s %9s %9s %8s %8s %8s %9s\n' "$(basename "$file")" "$z" "$c" "$r" "$o" \
    "$(ratio "$z" "$c")" "$(ratio "$z" "$r")" "$(ratio "$z" "$o")" "$rss"
done

# Every slot: /ALL on the random bytes, beside rg with the 29 signatures.
file=$inputs/no-finds-1024M.bin
read -r z rss < <(measure "$program" "$file" /ALL)
r=-
[ -n "$have_rg" ] && read -r r _ < <(measure rg -c -a -f "$all_literals" "$file")
printf '%-24s %9s %9s %9s %9s %8s %8s %8s %9s\n' "no-finds /ALL" "$z" - "$r" - - \
  "$(ratio "$z" "$r")" - "$rss"

# /STRICT on the random file: its finds (none, where the default checks take some) and its time.
random_file=$inputs/no-finds-1024M.bin
finds() { "$program" "$random_file" "$@" </dev/null | grep -ac 'Найден' || true; }
read -r plain _ < <(measure "$program" "$random_file")
read -r strict _ < <(measure "$program" "$random_file" /STRICT)
printf '%s: %s finds in %s s; with /STRICT %s finds in %s s\n' "$(basename "$random_file")" \
  "$(finds)" "$plain" "$(finds /STRICT)" "$strict"

# Side by side, each run once before it counts; standard input is /dev/null.
if command -v hyperfine >/dev/null; then
  for file in no-finds-1024M.bin ff-rich-1024M.bin; do
    hyperfine -N --warmup 2 --runs 15 --output null \
      "$program $inputs/$file" "$program $inputs/$file /ALL" "cat $inputs/$file" \
      ${have_rg:+"rg -c -a -F -f $literals $inputs/$file"} \
      ${have_rg:+"rg -c -a -f $all_literals $inputs/$file"} </dev/null
  done
  # The copy-out of a 1 GiB find against cp of the same bytes; "n" shows the scan without the
  # copy, so that the copy's own time is the difference.
  (cd "$copies" && hyperfine --warmup 1 --runs 10 --output null --prepare 'rm -f mus_0.wav copy.bin' \
    "echo y | $program $inputs/wave-1024M.bin" "echo n | $program $inputs/wave-1024M.bin" \
    "cp $inputs/wave-1024M.bin copy.bin")
fi

# A 4 GiB file (sparse) in constant memory.
sparse="$copies/sparse-4G.bin"
truncate -s 4G "$sparse"
read -r s rss < <(measure "$program" "$sparse")
printf 'sparse 4 GiB: %s s, peak RSS %s KiB\n' "$s" "$rss"
echo "machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs), $(nproc) CPUs," \
  "$(uname -sr), $(date -u +%Y-%m-%d); source: $here"
