# Shared by the install tests: the e2e helpers (a tmux server of the test's
# own, TMP, pass/fail/skip/finish), the package sets of tools/setup.sh, and the
# show started in a pane from a folder that holds no module.
SRC=${QUORVANEL_SOURCE_DIR:?QUORVANEL_SOURCE_DIR is not set}
source "$SRC/tests/e2e/terminal_common.sh"
# A make or ctest around this test must not hand its job server down.
unset MAKEFLAGS MAKELEVEL MFLAGS

# At the end, besides the tmux server: any program still running from this
# test's own folder (one whose shell was killed under it, say), by its id.
install_cleanup() {
  local exe pid
  for exe in /proc/[0-9]*/exe; do
    pid=${exe#/proc/}
    pid=${pid%/exe}
    case "$(readlink "$exe" 2>/dev/null)" in "$TMP"/*) kill -9 "$pid" 2>/dev/null ;; esac
  done
  e2e_cleanup
}
trap install_cleanup EXIT

# The packages of a set of tools/setup.sh, one a line.
set_packages() { QUORVANEL_SETUP_EXTRA= bash "$SRC/tools/setup.sh" "$1" --print; }

# The installed packages that the named ones need, they included, one a line:
# what a machine with only those installed would have.
installed_closure() {
  apt-cache depends --recurse --installed --no-recommends --no-suggests --no-conflicts \
    --no-breaks --no-replaces --no-enhances "$@" 2>/dev/null | grep -v '^ ' | grep -v '^<' | sort -u
}

# The package that holds FILE (after links), or nothing.
package_of() {
  local real
  real=$(readlink -f -- "$1")
  { dpkg -S "$real" 2>/dev/null || dpkg -S "${real#/usr}" 2>/dev/null; } | head -1 | sed 's/:.*//; s/, .*//'
}

# The shared libraries a program names itself (not those they load in turn),
# one path a line.
linked_libraries() {
  local soname
  for soname in $(readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    ldd "$1" | sed -n "s|^[[:space:]]*$soname => \(/[^ ]*\).*|\1|p"
  done
}

# run_show LABEL COMMAND WANT [key|SIGNAL|none]: in a fresh 80 x 50 pane, from
# $TMP/elsewhere (no quorvanel.mod there), runs COMMAND through `exec` from a
# shell whose process id is kept in $TMP/pid, so that id is whatever COMMAND
# turns into. Once the program's screen is up, a key or the signal ends it;
# then its exit status must be WANT and the terminal as before. With "none"
# the caller ends it (SHOW_PID is the process id) and checks the rest.
run_show() {
  local label=$1 command=$2 want=$3 how=${4:-key} title code
  mkdir -p "$TMP/elsewhere"
  start_pane 80 50
  title=$(fmt '#{pane_title}')
  rm -f "$TMP/before" "$TMP/after" "$TMP/pid"
  run_in_pane "cd '$TMP/elsewhere' && stty -g > '$TMP/before'; sh -c 'echo \$\$ > $TMP/pid; exec $command'; echo \"EXIT=\$?\"; stty -g > '$TMP/after'"
  SHOW_PID=
  if ! wait_for_fmt '#{alternate_on}' 1 30; then
    fail "$label: the program's screen did not open: $(pane_text | grep '[^ ]' | head -5)"
    return 1
  fi
  SHOW_PID=$(cat "$TMP/pid")
  case "$how" in
    none) return 0 ;;
    key) tm send-keys -t e2e x ;;
    *) kill -s "$how" "$SHOW_PID" ;;
  esac
  if ! wait_for_text '^EXIT=' 15; then
    fail "$label: the program did not end"
    return 1
  fi
  code=$(pane_text | sed -n 's/^EXIT=//p' | head -1)
  [ "$code" = "$want" ] && pass "$label: exit status $want" || fail "$label: exit status $code, not $want"
  check_given_back "$label" "$title"
}
