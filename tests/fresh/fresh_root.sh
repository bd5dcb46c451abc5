#!/usr/bin/env bash
# The README's first steps on a really fresh Debian 12, as three newcomers
# meet them: root without sudo, a user with sudo, and a user with neither.
# Each gets a root of its own, unpacked from a cached debootstrap root
# (bookworm, the default variant: 156 packages, no git, no make, no sudo), adds
# git and make the way the README's first line says, clones the project from
# SOURCE, and runs `make run` (in a tmux pane of 80 x 50: the seconds until
# the intro's "Please Wait..." shows, then a key) and `make test` (its minutes
# and its closing lines). For the user with neither, what the two commands
# say is shown. Every root runs in its own mount and PID namespace
# (proc, sys and dev inside, /run an empty tmpfs: no /run/systemd, no logind,
# no D-Bus of the system), so nothing it starts outlives it and the machine is
# not changed.
#
#   tests/fresh/fresh_root.sh [--who root|sudo|plain|all] [--source REPO]
#                             [--rev REV] [--cpus N] [--no-test] [--keep]
#
#   --who      which newcomers (default all)
#   --source   the git repository to clone from (default: this one); --rev
#              the commit (default HEAD), cloned as the branch main
#   --cpus N   the roots see N cores (taskset; default 8), so `make test`
#              builds and runs with N jobs as on a machine of that size
#   --no-test  `make run` only
#   --keep     leave the roots in the cache folder (they are removed otherwise)
#   (--in-root ROOT USER LINE is the script's own: one command line in a root)
#
# QUORVANEL_FRESH_CACHE is the cache folder (default /var/cache/quorvanel-fresh).
# The first run makes the debootstrap root there (about 45 s from Debian's
# mirror, 300 MB; 87 MB packed); later runs unpack it (a few seconds). The
# figures go to stdout, the logs to CACHE/logs/WHO-*.log. Needs root,
# debootstrap, tmux and util-linux's unshare; the network to Debian's mirror.
# It takes long (a whole build and test run per newcomer): it is not part of
# `make test` or CI.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
who=all
source_repo=$(git -C "$here" rev-parse --show-toplevel)
rev=HEAD
cpus=8
run_tests=yes
keep=no
cache=${QUORVANEL_FRESH_CACHE:-/var/cache/quorvanel-fresh}
mirror=http://deb.debian.org/debian

usage() {
  sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//' >&2
  exit "$1"
}

while [ $# -gt 0 ]; do
  case "$1" in
    --in-root) in_root_only=yes; shift ;;
    --who) who=$2; shift 2 ;;
    --source) source_repo=$(cd "$2" && pwd); shift 2 ;;
    --rev) rev=$2; shift 2 ;;
    --cpus) cpus=$2; shift 2 ;;
    --no-test) run_tests=no; shift ;;
    --keep) keep=yes; shift ;;
    -h | --help) usage 0 ;;
    -*) echo "fresh_root.sh: unknown argument '$1'" >&2; usage 2 ;;
    *) break ;;
  esac
done
case "$who" in root | sudo | plain) whos=("$who") ;; all) whos=(root sudo plain) ;; *) usage 2 ;; esac
[ "$(id -u)" -eq 0 ] || { echo "fresh_root.sh: run as root (it makes chroots)" >&2; exit 1; }
for p in debootstrap tmux unshare taskset; do
  command -v "$p" >/dev/null || { echo "fresh_root.sh: $p is missing (apt-get install debootstrap tmux util-linux)" >&2; exit 1; }
done
base=$cache/bookworm-base.tar.gz
tmux_socket=quorvanel-fresh-$$

say() { printf '%s\n' "$*"; }

# The debootstrap root, made once.
make_base() {
  [ -f "$base" ] && return 0
  local dir=$cache/base.tmp start
  rm -rf "$dir"
  start=$(date +%s.%N)
  say "making the debootstrap root (bookworm, default variant) in $cache ..."
  debootstrap bookworm "$dir" "$mirror" >"$cache/logs/debootstrap.log" 2>&1 ||
    { echo "fresh_root.sh: debootstrap failed (see $cache/logs/debootstrap.log)" >&2; exit 1; }
  chroot "$dir" apt-get clean
  tar -C "$dir" -czf "$base.tmp" .
  mv "$base.tmp" "$base"
  rm -rf "$dir"
  say "debootstrap root made in $(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.0f", e - s }') s"
}

# Runs a shell command line inside the root $1 as the user $2, in a namespace
# of its own, with the project's repository at /src (read-only).
in_root() {
  local root=$1 user=$2 line=$3
  unshare --mount --pid --fork --propagation private -- taskset -c "0-$((cpus - 1))" bash -c '
    root=$1 src=$2 user=$3 line=$4
    mount -t proc proc "$root/proc"
    mount -t sysfs sys "$root/sys"
    mount --rbind /dev "$root/dev"
    # /run as a booted machine or a container has it: empty, so no
    # /run/systemd (that debootstrap left in the root) and no logind.
    mount -t tmpfs -o mode=755,nosuid,nodev tmpfs "$root/run"
    mkdir -m 1777 "$root/run/lock"
    mkdir -p "$root/src"
    mount --bind -o ro "$src" "$root/src"
    export LANG=C.UTF-8 TERM=${TERM:-xterm-256color}
    unset CI MAKEFLAGS MFLAGS
    if [ "$user" = root ]; then
      exec chroot "$root" env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 TERM="$TERM" bash -lc "cd /root && $line"
    fi
    exec chroot "$root" runuser -l "$user" -c "$line"
  ' in_root "$root" "$source_repo" "$user" "$line"
}

# Inside the tmux pane: the one command line, in the root.
if [ "${in_root_only:-}" = yes ]; then
  in_root "$1" "$2" "$3"
  exit
fi
[ $# -eq 0 ] || { echo "fresh_root.sh: unknown argument '$1'" >&2; usage 2; }
commit=$(git -C "$source_repo" rev-parse "$rev")
mkdir -p "$cache/logs"

seconds_since() { awk -v s="$1" -v e="$(date +%s.%N)" 'BEGIN { printf "%.1f", e - s }'; }

# One newcomer from an unpacked root to the end of `make test`.
newcomer() {
  local name=$1 root=$cache/root-$name user home start
  rm -rf "$root"
  mkdir -p "$root"
  tar -C "$root" -xzf "$base"
  # The sources Debian's installer writes beside the release: its security
  # updates and stable updates (debootstrap writes the release alone; a
  # machine without them has, for one, a Firefox too old for the browser test).
  grep -q 'bookworm-security' "$root/etc/apt/sources.list" 2>/dev/null || {
    echo "deb http://deb.debian.org/debian bookworm-updates main"
    echo "deb http://deb.debian.org/debian-security bookworm-security main"
  } >>"$root/etc/apt/sources.list"
  # Certificate authorities this machine added of its own (a network that
  # reaches the npm registry through a proxy of its own signs with them): the
  # root trusts them as the machine does, or the browser test's npm cannot
  # fetch. Nothing where the machine added none.
  if compgen -G "/usr/local/share/ca-certificates/*.crt" >/dev/null; then
    mkdir -p "$root/usr/local/share/ca-certificates"
    cp /usr/local/share/ca-certificates/*.crt "$root/usr/local/share/ca-certificates/"
  fi
  local packages_before
  packages_before=$(chroot "$root" dpkg-query -W -f='${Status}\n' | grep -c 'install ok installed')
  # The machine as its owner set it up: a user for the two who are not root,
  # sudo for one of them (without a password, so that this can run unattended).
  # git and make come as the README's first line says.
  case "$name" in
    root)
      user=root home=/root
      in_root "$root" root "apt-get install -y -q git make" >"$cache/logs/$name-first-line.log" 2>&1
      ;;
    sudo)
      user=newcomer home=/home/newcomer
      in_root "$root" root "apt-get install -y -q sudo && useradd -m -s /bin/bash -G sudo newcomer &&
        echo 'newcomer ALL=(ALL) NOPASSWD: ALL' >/etc/sudoers.d/newcomer && chmod 440 /etc/sudoers.d/newcomer" \
        >"$cache/logs/$name-machine.log" 2>&1
      in_root "$root" newcomer "sudo apt-get install -y -q git make" >"$cache/logs/$name-first-line.log" 2>&1
      ;;
    plain)
      user=newcomer home=/home/newcomer
      in_root "$root" root "useradd -m -s /bin/bash newcomer && apt-get install -y -q git make" \
        >"$cache/logs/$name-first-line.log" 2>&1
      ;;
  esac
  in_root "$root" root "! command -v update-ca-certificates >/dev/null || update-ca-certificates >/dev/null" \
    >"$cache/logs/$name-certificates.log" 2>&1
  in_root "$root" "$user" "git clone -q -b main /src/quorvanel.bundle quorvanel" \
    >"$cache/logs/$name-clone.log" 2>&1
  local packages_git
  packages_git=$(chroot "$root" dpkg-query -W -f='${Status}\n' | grep -c 'install ok installed')
  say "== $name: $packages_before packages; git and make added ($packages_git packages then), the project cloned"

  # make run, in a terminal: the seconds until the intro, then a key.
  local log=$cache/logs/$name-run.log rc_file=$root$home/run.rc
  : >"$log"
  rm -f "$rc_file"
  start=$(date +%s.%N)
  tmux -L "$tmux_socket" -f /dev/null new-session -d -s fresh -x 80 -y 50 \
    "bash '$here/fresh_root.sh' --in-root --cpus $cpus --source '$source_repo' '$root' '$user' 'cd quorvanel && make run; echo \$? >~/run.rc; sleep 3600'"
  tmux -L "$tmux_socket" pipe-pane -t fresh "cat >>'$log'"
  local intro=""
  while [ ! -f "$rc_file" ] && tmux -L "$tmux_socket" has-session -t fresh 2>/dev/null; do
    if [ -z "$intro" ] && tmux -L "$tmux_socket" capture-pane -p -t fresh 2>/dev/null | grep -q '^Please Wait\.\.\.$'; then
      intro=$(seconds_since "$start")
      sleep 2
      tmux -L "$tmux_socket" send-keys -t fresh ' '
    fi
    if [ "$(seconds_since "$start" | cut -d. -f1)" -gt 1800 ]; then
      say "$name: make run did not end within 30 minutes"
      break
    fi
    sleep 0.1
  done
  local run_seconds
  run_seconds=$(seconds_since "$start")
  local screen
  screen=$(tmux -L "$tmux_socket" capture-pane -p -S - -t fresh 2>/dev/null | grep -v '^$' | tail -n 40 || true)
  tmux -L "$tmux_socket" kill-server 2>/dev/null || true
  local packages_after
  packages_after=$(chroot "$root" dpkg-query -W -f='${Status}\n' | grep -c 'install ok installed')
  say "$name: make run exited $(cat "$rc_file" 2>/dev/null || echo '(none)') after ${run_seconds} s;" \
    "$(if [ -n "$intro" ]; then echo "the intro at $intro s"; else echo "the intro never showed"; fi);" \
    "$packages_after packages then; $(grep -c 'Entering directory' "$log" || true) 'Entering directory' lines"
  if [ "$name" = plain ] || [ -z "$intro" ]; then
    say "$name: what make run said (its last lines):"
    printf '%s\n' "$screen" | sed 's/^/    /'
  fi

  if [ "$run_tests" = yes ] && [ "$name" != plain ]; then
    local before_tmp after_tmp
    before_tmp=$(ls -A "$root/tmp" | wc -l)
    start=$(date +%s.%N)
    local rc=0
    in_root "$root" "$user" "cd quorvanel && make test" >"$cache/logs/$name-test.log" 2>&1 </dev/null || rc=$?
    after_tmp=$(ls -A "$root/tmp" | wc -l)
    say "$name: make test exited $rc after $(awk -v s="$(seconds_since "$start")" 'BEGIN { printf "%.1f", s / 60 }') min;" \
      "$(chroot "$root" dpkg-query -W -f='${Status}\n' | grep -c 'install ok installed') packages then;" \
      "/tmp held $before_tmp entries before and $after_tmp after"
    [ "$after_tmp" -eq 0 ] || say "    left in /tmp: $(ls -A "$root/tmp" | head -n 8 | tr '\n' ' ')"
    grep -E 'tests passed|tests failed|Not Run|\*\*\*Skipped|\*\*\*Failed|\(Failed\)|\*\*\*Timeout' "$cache/logs/$name-test.log" |
      tail -n 20 | sed 's/^/    /'
  fi
  if [ "$name" = plain ]; then
    local rc=0
    in_root "$root" "$user" "cd quorvanel && make test" >"$cache/logs/$name-test.log" 2>&1 </dev/null || rc=$?
    say "$name: make test exited $rc and said:"
    sed 's/^/    /' "$cache/logs/$name-test.log" | tail -n 5
  fi
  [ "$keep" = yes ] || rm -rf "$root"
}

make_base
# The commit to clone, as the branch main of a bundle (a worktree's .git
# points outside the root, and git refuses a repository another user owns).
rm -rf "$cache/project.git" "$cache/project"
git init -q --bare "$cache/project.git"
git -C "$source_repo" push -q "$cache/project.git" "$commit:refs/heads/main"
mkdir -p "$cache/project"
git -C "$cache/project.git" bundle create -q "$cache/project/quorvanel.bundle" main
rm -rf "$cache/project.git"
say "fresh roots of Debian 12 from $base; the project at ${commit:0:10} from $source_repo; $cpus cores"
source_repo=$cache/project
for name in "${whos[@]}"; do
  newcomer "$name"
done
