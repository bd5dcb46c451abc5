#!/usr/bin/env bash
# A sound path with no sound hardware, for the end-to-end tests: a private
# D-Bus session bus, PipeWire with a null sink at 44100 Hz and WirePlumber, all
# started as this script's own processes with a directory of their own as
# HOME, XDG_RUNTIME_DIR and XDG_CONFIG_HOME. ALSA's default device in that HOME
# (~/.asoundrc) is PipeWire behind a `file` plugin, so everything a program
# plays is also written, as it was played, to DIR/tap.raw (16-bit raw).
# WirePlumber runs without its bluetooth part, which needs systemd's logind,
# so the path starts in a chroot or a container too; when it does not start,
# the servers' logs are shown.
# Nothing outside DIR is changed, except by "prepare" under CI (see there).
#
#   sound_path.sh check                   are the programs there? (exit 77 when not)
#   sound_path.sh prepare                 check; with CI=true also drop pipewire-alsa's
#                                         system-wide ALSA default (see below). For
#                                         .ci/run, once, before the tests start.
#   sound_path.sh start DIR [--no-session-manager]
#                                         start the path; DIR/env holds its environment
#   sound_path.sh stop DIR                end the processes that start began
#   sound_path.sh run DIR [--no-session-manager] -- COMMAND...
#                                         start, run COMMAND in the path's environment, stop
#   sound_path.sh alsa-only DIR           only the HOME and its ~/.asoundrc: the
#                                         default device is PipeWire, and no server runs
set -euo pipefail

programs=(pipewire wireplumber dbus-daemon wpctl)

need_programs() {
  local p
  for p in "${programs[@]}"; do
    if ! command -v "$p" >/dev/null 2>&1; then
      echo "sound_path: $p is missing (packages pipewire, wireplumber, pipewire-alsa, dbus-daemon)" >&2
      return 77
    fi
  done
  if ! ls /usr/lib/*/alsa-lib/libasound_module_pcm_pipewire.so >/dev/null 2>&1; then
    echo "sound_path: PipeWire's ALSA plugin is missing (package pipewire-alsa)" >&2
    return 77
  fi
}

# pipewire-alsa links /etc/alsa/conf.d/99-pipewire-default.conf, which makes
# PipeWire every program's default ALSA device. The tests' own path does not
# need it (its ~/.asoundrc names PipeWire itself), and the other tests should
# see the machine's own default, so CI removes that link. On a developer's
# machine it is left alone: the desktop may rely on it.
prepare() {
  need_programs || return $?
  local link=/etc/alsa/conf.d/99-pipewire-default.conf
  if [ "${CI:-}" = "true" ] && [ -L "$link" ]; then
    rm -f "$link"
    echo "sound_path: removed $link (pipewire-alsa's system-wide default)" >&2
  fi
}

write_alsa_home() {
  local dir=$1
  mkdir -p "$dir/home"
  cat >"$dir/home/.asoundrc" <<CONF
# The test's default device: PipeWire, with everything played also written to a file.
pcm.!default {
    type file
    slave.pcm { type pipewire }
    file "$dir/tap.raw"
    format "raw"
}
ctl.!default { type pipewire }
CONF
}

write_env() {
  local dir=$1
  cat >"$dir/env" <<ENV
export HOME="$dir/home"
export XDG_RUNTIME_DIR="$dir/run"
export XDG_CONFIG_HOME="$dir/config"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/run/bus"
unset PIPEWIRE_REMOTE PIPEWIRE_RUNTIME_DIR ALSA_CONFIG_PATH DISPLAY WAYLAND_DISPLAY
ENV
}

# WirePlumber's own configuration less its bluetooth part, which asks systemd's
# logind for the seat and quits where there is none (a chroot, a container,
# a machine without systemd): the tests need the policy and the null sink
# alone. XDG_CONFIG_HOME/wireplumber/wireplumber.conf is read instead of the
# system's.
write_wireplumber_conf() {
  local dir=$1
  mkdir -p "$dir/config/wireplumber"
  cat >"$dir/config/wireplumber/wireplumber.conf" <<'CONF'
# The tests' session manager: WirePlumber's defaults without bluetooth (and
# so without its logind monitor).
context.properties = {
  log.level = 2
  wireplumber.script-engine = lua-scripting
}
context.spa-libs = {
  api.alsa.*      = alsa/libspa-alsa
  api.v4l2.*      = v4l2/libspa-v4l2
  api.libcamera.* = libcamera/libspa-libcamera
  audio.convert.* = audioconvert/libspa-audioconvert
  support.*       = support/libspa-support
}
context.modules = [
  { name = libpipewire-module-rt
      args = { nice.level = -11 }
      flags = [ ifexists nofail ]
  }
  { name = libpipewire-module-protocol-native }
  { name = libpipewire-module-client-node }
  { name = libpipewire-module-client-device }
  { name = libpipewire-module-adapter }
  { name = libpipewire-module-metadata }
  { name = libpipewire-module-session-manager }
]
wireplumber.components = [
  { name = libwireplumber-module-lua-scripting, type = module }
  { name = main.lua, type = config/lua }
  { name = policy.lua, type = config/lua }
]
CONF
}

# What the servers said, for a failure message: the callers remove DIR.
show_logs() {
  local log
  for log in "$1"/dbus.log "$1"/pipewire.log "$1"/wireplumber.log; do
    [ -f "$log" ] || continue
    if [ -s "$log" ]; then
      echo "sound_path: ${log##*/} (its last 20 lines):" >&2
      tail -n 20 "$log" | sed 's/^/    /' >&2
    else
      echo "sound_path: ${log##*/} is empty" >&2
    fi
  done
}

start() {
  local dir=$1 session_manager=${2:-}
  need_programs || return $?
  mkdir -p "$dir/run" "$dir/config/pipewire/pipewire.conf.d"
  chmod 700 "$dir/run"
  write_alsa_home "$dir"
  write_env "$dir"
  cat >"$dir/config/pipewire/pipewire.conf.d/50-quorvanel-null.conf" <<'CONF'
# One null sink that runs on its own clock, at the demo's rate.
context.properties = {
    default.clock.rate          = 44100
    default.clock.allowed-rates = [ 44100 ]
}
context.objects = [
    { factory = adapter
        args = {
            factory.name     = support.null-audio-sink
            node.name        = "quorvanel-null"
            node.description = "Null output"
            media.class      = "Audio/Sink"
            audio.position   = "FL,FR"
            audio.rate       = 44100
        }
    }
]
CONF
  write_wireplumber_conf "$dir"
  : >"$dir/pids"
  (
    # shellcheck disable=SC1091
    . "$dir/env"
    dbus-daemon --session --address="$DBUS_SESSION_BUS_ADDRESS" --nofork --nopidfile >"$dir/dbus.log" 2>&1 &
    echo $! >>"$dir/pids"
    for _ in $(seq 100); do [ -S "$dir/run/bus" ] && break; sleep 0.05; done
    pipewire >"$dir/pipewire.log" 2>&1 &
    echo $! >>"$dir/pids"
    for _ in $(seq 100); do [ -S "$dir/run/pipewire-0" ] && break; sleep 0.05; done
    if [ "$session_manager" != "--no-session-manager" ]; then
      wireplumber >"$dir/wireplumber.log" 2>&1 &
      wp=$!
      echo $wp >>"$dir/pids"
      # Ready when the null sink is the default one.
      for _ in $(seq 200); do
        wpctl inspect @DEFAULT_AUDIO_SINK@ 2>/dev/null | grep -q quorvanel-null && exit 0
        kill -0 "$wp" 2>/dev/null || { echo "sound_path: WirePlumber quit" >&2; show_logs "$dir"; exit 1; }
        sleep 0.05
      done
      echo "sound_path: the null sink did not become the default" >&2
      show_logs "$dir"
      exit 1
    fi
    [ -S "$dir/run/pipewire-0" ] || { echo "sound_path: PipeWire did not start" >&2; show_logs "$dir"; exit 1; }
  ) || { stop "$dir"; return 1; }
}

stop() {
  local dir=$1 pid
  [ -f "$dir/pids" ] || return 0
  # The last started first; only the processes this script started.
  for pid in $(tac "$dir/pids"); do
    kill "$pid" 2>/dev/null || true
  done
  for pid in $(tac "$dir/pids"); do
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    kill -9 "$pid" 2>/dev/null || true
  done
  rm -f "$dir/pids"
}

case "${1:-}" in
  check) need_programs ;;
  prepare) prepare ;;
  start) start "$2" "${3:-}" ;;
  stop) stop "$2" ;;
  alsa-only) mkdir -p "$2/run" && chmod 700 "$2/run" && write_alsa_home "$2" && write_env "$2" ;;
  run)
    dir=$2
    shift 2
    sm=""
    if [ "${1:-}" = "--no-session-manager" ]; then sm=$1; shift; fi
    [ "${1:-}" = "--" ] && shift
    start "$dir" "$sm" || exit $?
    trap 'stop "$dir"' EXIT
    # shellcheck disable=SC1091
    (. "$dir/env" && "$@")
    ;;
  *)
    sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//' >&2
    exit 2
    ;;
esac
