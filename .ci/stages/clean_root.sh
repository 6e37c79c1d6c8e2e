#!/usr/bin/env bash
# A newcomer's first commands on a bare machine: a fresh Debian bookworm root with nothing but
# the base system (mmdebstrap --variant=minbase, from the Debian archive this machine's apt
# uses), which has no git, gets a tarball of this tree, and the README's Quick start commands
# run in it exactly as the README prints them, as root. Command 0 must unpack the tarball; the
# first must build the program and the demo without GoogleTest and save every find of the demo
# data; the second must build and pass every test.
# The root lives in a mount namespace of its own, so nothing of it is mounted on this machine.
set -euo pipefail
cd "$(dirname "$0")/../.."
source=$PWD

if ! command -v mmdebstrap >/dev/null; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq mmdebstrap >/dev/null
fi

command_0=$(.ci/readme_command.sh 0)
command_1=$(.ci/readme_command.sh 1)
command_2=$(.ci/readme_command.sh 2)

# The base root, made again once a week: a fresh one takes a quarter of a minute.
cache=.cache/clean-root
tarball=$cache/bookworm-minbase.tar
mkdir -p "$cache"
if [ -z "$(find "$tarball" -mtime -7 2>/dev/null)" ]; then
  sources=()
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    if [ -s "$file" ]; then sources+=("$file"); fi
  done
  started=$SECONDS
  rm -rf "$cache/new.tar"
  mmdebstrap --quiet --variant=minbase --format=tar bookworm "$cache/new.tar" "${sources[@]}"
  mv "$cache/new.tar" "$tarball"
  echo "clean_root: made the base root in $((SECONDS - started)) s"
fi

root=$(mktemp -d /tmp/zephran-clean-root.XXXXXX)
trap 'rm -rf --one-file-system "$root"' EXIT
tar -C "$root" -xf "$tarball"
cp /etc/resolv.conf "$root/etc/resolv.conf"
for package in cmake g++ libgtest-dev git; do
  if chroot "$root" dpkg-query -W "$package" >/dev/null 2>&1; then
    echo "clean_root: the base root already has $package" >&2
    exit 1
  fi
done

# The tree as git sees it, as the tarball of the README: committed and new files, nothing that
# .gitignore leaves out. Command 0 unpacks it in /root.
tree=/root/zephran
git ls-files -z --cached --others --exclude-standard |
  tar --null -T - --ignore-failed-read -czf "$root/root/zephran.tar.gz"

# Runs one shell command line in the root, in a directory of it (the tree unless told), with a
# login-like environment, no standard input and /proc, /dev and /dev/pts as on any machine.
in_root() {
  unshare --mount --fork bash -euo pipefail -c '
    root=$1 tree=$2 line=$3
    mount -t proc proc "$root/proc"
    mount --rbind /dev "$root/dev"
    exec chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 \
      PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      /bin/bash -c "cd $tree && $line"
  ' in_root "$root" "${2:-$tree}" "$1" </dev/null
}

echo "-- command 0: $command_0"
in_root "$command_0" /root
[ -f "$root$tree/README.md" ] || { echo "clean_root: command 0 left no tree in $tree" >&2; exit 1; }

log=$source/build-clean-root
mkdir -p "$log"
for number in 1 2; do
  line_var=command_$number
  echo "-- command $number: ${!line_var}"
  started=$SECONDS
  status=0
  in_root "${!line_var}" >"$log/command_$number.log" 2>&1 || status=$?
  echo "   $((SECONDS - started)) s, exit $status (output: $log/command_$number.log)"
  if [ "$status" != 0 ]; then
    tail -40 "$log/command_$number.log"
    exit 1
  fi
  if [ "$number" = 1 ]; then
    if chroot "$root" dpkg-query -W -f '${db:Status-Status}' libgtest-dev 2>/dev/null | grep -q installed; then
      echo "clean_root: command 1 installed GoogleTest" >&2
      exit 1
    fi
    # Every find of the demo data reported and saved, as the tested program does it.
    demo=$root$tree/demo
    finds=$(grep -c '^Найден ' "$log/command_1.log" || true)
    writes=$(grep -c '^Пишем в файл: mus_' "$log/command_1.log" || true)
    saved=$(find "$demo" -name 'mus_*' | wc -l)
    grep -q '^ZEPHRAN 5.0 beta 2$' "$log/command_1.log"
    if [ "$finds" = 0 ] || [ "$writes" != "$finds" ] || [ "$saved" != "$finds" ]; then
      echo "clean_root: the demo run reported $finds finds, wrote $writes, left $saved files" >&2
      exit 1
    fi
    echo "   the demo run saved all its $finds finds"
    if [ -x build/zephran ]; then
      reference=$(mktemp -d)
      cp "$demo/DEMO.DAT" "$reference/"
      (cd "$reference" && echo a | "$source/build/zephran" DEMO.DAT >"$reference.out")
      sed -n '/^ZEPHRAN /,$p' "$log/command_1.log" | cmp - "$reference.out"
      diff -r "$demo" "$reference"
      rm -rf "$reference" "$reference.out"
      echo "   the demo output and the saved files equal those of build/zephran"
    fi
  fi
done
if grep -q 'No tests were found' "$log/command_2.log"; then
  echo "clean_root: command 2 ran no test" >&2
  exit 1
fi
grep -E '^[0-9]+% tests passed' "$log/command_2.log"
echo "clean_root: the Quick start commands of the README pass on a bare Debian root"
