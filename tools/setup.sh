#!/usr/bin/env bash
# Installs the Debian packages a set needs; only what is missing, through sudo
# when not root. A user who is neither root nor has sudo gets one line: the
# command to run as root.
#
#   tools/setup.sh run      building and playing the show: the compiler, cmake,
#                           pkg-config, and the headers of libopenmpt, PortAudio,
#                           ALSA, libpng and zlib (the program, and the capture
#                           tool, which writes PNG files)
#   tools/setup.sh test     run, and what `make test` needs: GoogleTest,
#                           libvterm, libxmp and the two players' command-line
#                           readers, tmux, the private sound path of the
#                           end-to-end tests (PipeWire, WirePlumber, D-Bus),
#                           ffmpeg for the capture's video, FreeType and the
#                           DejaVu fonts (core and extra: the condensed faces)
#                           for the art tool, man for the man page,
#                           file for the package's Depends (cpack), lintian
#                           for the package's checks, GNU screen and mosh for
#                           the end-to-end tests through them;
#                           emscripten, Chromium, Firefox ESR and Node.js for
#                           the web build and its browser test (tools/web/,
#                           tests/web/)
#   tools/setup.sh fuzz     run, and clang with libFuzzer for the fuzz targets
#                           (make fuzz)
#   tools/setup.sh all      test and fuzz, and the benchmarks (Google Benchmark,
#                           libcaca) and the console fonts of the capture's pictures
#   tools/setup.sh          the same as all
#   ... --print             prints the set's package names, one a line, and
#                           installs nothing
#
# QUORVANEL_SETUP_EXTRA="p1 p2" adds packages to any set. Says what it
# installs; installs nothing, and says nothing, when all is there. The Windows
# toolchain has a script of its own (tools/windows/setup.sh).
set -euo pipefail

run_packages=(
  build-essential cmake pkg-config
  libopenmpt-dev portaudio19-dev libasound2-dev libpng-dev zlib1g-dev
)
test_packages=(
  libgtest-dev libvterm-dev libpipewire-0.3-dev libxmp-dev xmp openmpt123
  tmux pipewire pipewire-alsa wireplumber dbus-daemon
  ffmpeg libfreetype-dev fonts-dejavu-core fonts-dejavu-extra man-db file lintian
  screen mosh
  emscripten chromium firefox-esr nodejs
)
fuzz_packages=(
  clang libclang-rt-dev
)
all_packages=(
  libbenchmark-dev libcaca-dev console-setup-linux
)

usage() {
  sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//' >&2
  exit "$1"
}

set_name=all
print=no
for arg in "$@"; do
  case "$arg" in
    run | test | fuzz | all) set_name=$arg ;;
    --print) print=yes ;;
    -h | --help) usage 0 ;;
    *) echo "setup.sh: unknown argument '$arg'" >&2; usage 2 ;;
  esac
done

packages=("${run_packages[@]}")
case "$set_name" in
  test) packages+=("${test_packages[@]}") ;;
  fuzz) packages+=("${fuzz_packages[@]}") ;;
  all) packages+=("${test_packages[@]}" "${fuzz_packages[@]}" "${all_packages[@]}") ;;
esac
# npm for the browser test's driver: Debian's package where the machine has no
# npm of its own (a Node.js from elsewhere brings its npm, which Debian's npm
# package would conflict with).
case "$set_name" in
  test | all) command -v npm >/dev/null 2>&1 || packages+=(npm) ;;
esac
if [ "${QUORVANEL_SETUP_EXTRA:-}" != "" ]; then
  read -r -a extra <<<"$QUORVANEL_SETUP_EXTRA"
  packages+=("${extra[@]}")
fi

if [ "$print" = yes ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1; then
  sudo=(sudo)
else
  echo "setup.sh: ${#missing[@]} package(s) are missing and installing them needs root, but there is no sudo; as root, run: apt-get install ${missing[*]}" >&2
  exit 1
fi

# pipewire-alsa (the tests' sound path) makes PipeWire the whole machine's
# default ALSA device. The tests name their own device; the machine keeps the
# default it had.
alsa_default=/etc/alsa/conf.d/99-pipewire-default.conf
had_alsa_default=no
[ -e "$alsa_default" ] || [ -L "$alsa_default" ] && had_alsa_default=yes

# apt's and debconf's own output goes to a log, shown only when apt fails.
# sudo resets the environment: the frontend is passed as an argument.
log=$(mktemp "${TMPDIR:-/tmp}/quorvanel-setup.XXXXXX")
trap 'rm -f "$log"' EXIT
apt_get() {
  if ! "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get "$@" >>"$log" 2>&1; then
    tail -n 20 "$log" >&2
    echo "setup.sh: apt-get $1 failed (its last lines above)" >&2
    exit 1
  fi
}
echo "setup.sh: installing (set $set_name): ${missing[*]}" >&2
started=$SECONDS
apt_get update -q
apt_get install -y -q --no-install-recommends "${missing[@]}"
echo "setup.sh: installed ${#missing[@]} package(s) and what they depend on in $((SECONDS - started)) s" >&2
if [ "$had_alsa_default" = no ] && [ -L "$alsa_default" ]; then
  "${sudo[@]}" rm -f "$alsa_default"
  echo "setup.sh: kept the machine's default ALSA device (removed $alsa_default that pipewire-alsa added)." >&2
fi
