#!/usr/bin/env bash
# The picture's width in a real terminal (tmux): from 160 columns on, each
# cell is two columns wide (the picture spans 160 columns, centred, every
# cell's two columns alike); at 159 columns it is 80 columns again, centred.
# Looked at in the first logo scene, where the picture is full of half blocks
# from edge to edge.
source "$(dirname "$0")/terminal_common.sh"
need_program
need_module

# The columns (from 0) of the first and last non-blank characters of the pane
# text on standard input, and
# whether every character in the span [left, left + 160) pairs with its
# neighbour (columns left + 2k and left + 2k + 1 alike).
span() {
  perl -CS -ne '
    chomp; my @c = split //;
    for my $i (0 .. $#c) { next if $c[$i] eq " "; $min = $i if !defined $min || $i < $min; $max = $i if !defined $max || $i > $max }
    push @lines, [@c];
    END {
      my $pairs = 1;
      for my $l (@lines) {
        for (my $i = $ENV{LEFT}; $i + 1 < $ENV{LEFT} + 160; $i += 2) {
          my ($a, $b) = ($l->[$i] // " ", $l->[$i + 1] // " ");
          $pairs = 0 if $a ne $b;
        }
      }
      printf "%d %d %d\n", $min // -1, $max // -1, $pairs;
    }'
}

# label cols rows
run_case() {
  local label=$1 cols=$2 rows=$3 left min max pairs
  start_pane "$cols" "$rows"
  run_in_pane "cd '$BUILD' && COLORTERM=truecolor ./quorvanel; echo \"EXIT=\$?\""
  if ! wait_for_fmt '#{alternate_on}' 1 20; then
    fail "$label: the program's screen did not open"
    return
  fi
  local width=80 i
  [ "$cols" -ge 160 ] && width=160
  left=$(((cols - width) / 2))
  # The logo comes to fill the picture's width in the first logo scene: wait
  # for characters across three quarters of it.
  min=-1 max=-1 pairs=0
  for ((i = 0; i < 60; i++)); do
    pane_text >"$TMP/pane.txt"
    read -r min max pairs < <(LEFT=$left span <"$TMP/pane.txt")
    [ $((max - min)) -ge $((width * 3 / 4)) ] && break
    sleep 0.5
  done
  if [ "$width" = 160 ]; then
    [ "$min" -ge "$left" ] && [ "$max" -lt $((left + 160)) ] && [ $((max - min)) -ge 120 ] && [ "$pairs" = 1 ] &&
      pass "$label: each cell two columns wide (columns $min to $max of $left to $((left + 159)))" ||
      fail "$label: columns $min to $max, pairs alike: $pairs (picture at $left, 160 wide)"
  else
    [ "$min" -ge "$left" ] && [ "$max" -lt $((left + 80)) ] &&
      pass "$label: 80 columns wide, centred (columns $min to $max of $left to $((left + 79)))" ||
      fail "$label: columns $min to $max (picture at $left, 80 wide)"
  fi
  tm send-keys -t e2e q
  wait_for_text '^EXIT=' 10 || fail "$label: a key did not end the show"
}

run_case "170x55" 170 55
run_case "159x52" 159 52
finish
