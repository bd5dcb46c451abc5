#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Only what is missing is installed; through sudo when not root.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libopenmpt-dev portaudio19-dev libasound2-dev libpng-dev libfreetype-dev fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev libcaca-dev libpipewire-0.3-dev
  tmux pipewire pipewire-alsa wireplumber dbus-daemon alsa-utils sox
  libxmp-dev xmp openmpt123 ffmpeg console-setup-linux
)
if [ "${QUORVANEL_SETUP_EXTRA:-}" != "" ]; then
  read -r -a extra <<<"$QUORVANEL_SETUP_EXTRA"
  packages+=("${extra[@]}")
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi

# pipewire-alsa (the tests' sound path) makes PipeWire the whole machine's
# default ALSA device. The tests name their own device; the machine keeps the
# default it had.
alsa_default=/etc/alsa/conf.d/99-pipewire-default.conf
had_alsa_default=no
[ -e "$alsa_default" ] || [ -L "$alsa_default" ] && had_alsa_default=yes

echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q >/dev/null
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
if [ "$had_alsa_default" = no ] && [ -L "$alsa_default" ]; then
  "${sudo[@]}" rm -f "$alsa_default"
  echo "Kept the machine's default ALSA device (removed $alsa_default that pipewire-alsa added)." >&2
fi
