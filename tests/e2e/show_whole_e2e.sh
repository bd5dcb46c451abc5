#!/usr/bin/env bash
# The whole show in a real terminal (tmux, 80 x 50, 24-bit colour) with the
# real module and real sound (PipeWire on a null sink, through the test sound
# path): it runs from the intro to its end by itself, exits with 0 and leaves
# the terminal as it was. In the middle of a few scenes, at the times
# quorvanel-timeline gives for the module, the pane must show that scene: the
# first logo on colour 9, the lemon dots on their boxes, the greetings in
# shades, the glenz object on colour 1, the plasma's colours. The program's
# output is timestamped on its way into the pane, which gives the frames that
# reached the terminal per scene and the frame rate (printed, not judged).
# SHOW_E2E_KEEP=DIR keeps the captures, the logs and the sound there.
source "$(dirname "$0")/terminal_common.sh"
here=$(cd "$(dirname "$0")" && pwd)
need_program
need_module
[ -x "$BUILD/quorvanel-timeline" ] || skip "no $BUILD/quorvanel-timeline"
command -v perl >/dev/null || skip "perl is not installed"
rc=0
bash "$here/sound_path.sh" check || rc=$?
[ $rc -eq 0 ] || skip "no sound path here"

SOUND=$TMP/sound
show_cleanup() {
  bash "$here/sound_path.sh" stop "$SOUND" >/dev/null 2>&1 || true
  if [ -n "${SHOW_E2E_KEEP:-}" ]; then mkdir -p "$SHOW_E2E_KEEP" && cp -r "$TMP"/. "$SHOW_E2E_KEEP"/; fi
  e2e_cleanup
}
trap show_cleanup EXIT
bash "$here/sound_path.sh" start "$SOUND" || { echo "FAIL: the sound path did not start"; exit 1; }

# ---- the scene times, from playback start -----------------------------------
rc=0
"$BUILD/quorvanel-timeline" "$BUILD/quorvanel.mod" >"$TMP/timeline.txt" || rc=$?
if [ $rc -ge 2 ]; then
  echo "FAIL: quorvanel-timeline cannot read the module"
  cat "$TMP/timeline.txt"
  exit 1
fi
# A scene's line: N, how it ends (one or two words), start, end, length,
# frames, and the music at its start (four words).
scene_start() { awk -v n="$1" '$1 == n { print $(NF - 7) }' "$TMP/timeline.txt"; }
scene_end() { awk -v n="$1" '$1 == n { print $(NF - 6) }' "$TMP/timeline.txt"; }
show_end=$(awk '$1 == "end" { print $(NF - 1) }' "$TMP/timeline.txt")
[ -n "$show_end" ] && [ -n "$(scene_start 22)" ] || {
  echo "FAIL: the module does not carry the show to its end:"
  cat "$TMP/timeline.txt"
  exit 1
}

now() { date +%s.%N; }
# Sleeps until the given time (seconds since the epoch).
sleep_until() { sleep "$(awk -v t="$1" -v n="$(now)" 'BEGIN { d = t - n; printf "%.3f", (d > 0) ? d : 0 }')"; }
add() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a + b }'; }

# One line per cell of a capture-pane -e -N: the glyph ("blank" for a space)
# and the colours of its upper and lower pixel ("R;G;B", "default", or
# "glyph" for any character but blanks and half and full blocks).
census() {
  perl -e '
    use strict; use warnings;
    binmode STDIN, ":encoding(UTF-8)"; binmode STDOUT, ":encoding(UTF-8)";
    my ($fg, $bg) = ("default", "default");
    while (my $line = <STDIN>) {
      chomp $line;
      while (length $line) {
        if ($line =~ s/^\e\[([0-9;]*)m//) {
          my @p = split /;/, ($1 eq "" ? "0" : $1);
          for (my $i = 0; $i < @p; $i++) {
            my $v = $p[$i];
            if ($v == 0) { ($fg, $bg) = ("default", "default") }
            elsif ($v == 38 || $v == 48) {
              my $c;
              if (($p[$i + 1] // "") eq "2") { $c = join ";", map { $_ // "" } @p[$i + 2 .. $i + 4]; $i += 4 }
              else { $c = "5:" . ($p[$i + 2] // ""); $i += 2 }
              if ($v == 38) { $fg = $c } else { $bg = $c }
            }
            elsif ($v == 39) { $fg = "default" }
            elsif ($v == 49) { $bg = "default" }
          }
        } elsif ($line =~ s/^\e[^a-zA-Z]*[a-zA-Z]//) {
        } else {
          my $g = substr($line, 0, 1, "");
          my $blank = $g eq " " || $g eq "\x{a0}";
          my ($top, $bottom) =
              $g eq "\x{2584}" ? ($bg, $fg) : $g eq "\x{2580}" ? ($fg, $bg)
            : $g eq "\x{2588}" ? ($fg, $fg) : $blank ? ($bg, $bg) : ("glyph", "glyph");
          print(($blank ? "blank" : $g), " $top $bottom\n");
        }
      }
    }'
}
# Share of the pixels (two a cell) in colour R;G;B, in per cent.
pixel_share() { awk -v c="$2" '{ n += 2; s += ($2 == c) + ($3 == c) } END { printf "%d", n ? 100 * s / n : 0 }' "$1"; }
# How many cells show one of the glyphs.
glyph_cells() { awk -v g="$2" 'index(g, $1) { s++ } END { print s + 0 }' "$1"; }
# Which of the colours (R;G;B, space-separated) the pixels show.
colours_seen() {
  local file=$1 c seen=""
  shift
  for c in "$@"; do
    awk -v c="$c" '$2 == c || $3 == c { found = 1; exit } END { exit !found }' "$file" && seen="$seen $c"
  done
  echo "${seen# }"
}
count() { [ -z "$1" ] && echo 0 || echo "$1" | wc -w; }

# The console colours (the VGA ones) in 24-bit form, as the encoder writes
# them: black and white, the only ones that are exactly entries of the
# 256-colour palette, as those entries.
C0="5:16" C1="0;0;170" C2="0;170;0" C3="0;170;170" C4="170;0;0" C5="170;0;170" C6="170;85;0"
C7="170;170;170" C8="85;85;85" C9="85;85;255" C10="85;255;85" C11="85;255;255" C12="255;85;85"
C13="255;85;255" C14="255;255;85" C15="5:231"
SHADES="░▒▓"

check_scene() {
  local scene=$1 file=$TMP/scene$1.cells share seen
  case $scene in
    3)
      share=$(pixel_share "$file" "$C9")
      [ "$share" -ge 40 ] && pass "scene 3: the logo on colour 9 ($share% of the pixels)" ||
        fail "scene 3: colour 9 on only $share% of the pixels"
      [ "$(glyph_cells "$file" "▄▀")" -ge 100 ] && pass "scene 3: half blocks" || fail "scene 3: few half blocks"
      [ "$(glyph_cells "$file" "$SHADES")" -eq 0 ] || fail "scene 3: shade characters"
      ;;
    7)
      # The presenter blends each pixel pair, so a dot beside a box pixel
      # shows as a light colour of its own: anything but 1, 2 and 5 is a dot.
      seen=$(colours_seen "$file" "$C1" "$C2" "$C5")
      share=$(awk -v a="$C1" -v b="$C2" -v c="$C5" '{ n += 2; s += ($2 != a && $2 != b && $2 != c) + ($3 != a && $3 != b && $3 != c) }
        END { printf "%d", n ? 1000 * s / n : 0 }' "$file")
      [ "$(count "$seen")" -eq 3 ] && [ "$share" -ge 10 ] &&
        pass "scene 7: boxes of colours 1 and 2 on 5, dots on $((share / 10)).$((share % 10))% of the pixels" ||
        fail "scene 7: colours seen: $seen, dots on $share per mille of the pixels"
      ;;
    10)
      local shades
      shades=$(glyph_cells "$file" "$SHADES")
      [ "$shades" -ge 50 ] && pass "scene 10: the greetings in shades ($shades cells of $SHADES)" ||
        fail "scene 10: only $shades cells of $SHADES"
      [ "$(glyph_cells "$file" "▄▀")" -eq 0 ] || fail "scene 10: half blocks in the greetings"
      ;;
    15)
      share=$(pixel_share "$file" "$C1")
      [ "$share" -ge 40 ] && pass "scene 15: the glenz object on colour 1 ($share% of the pixels)" ||
        fail "scene 15: colour 1 on only $share% of the pixels"
      [ "$(count "$(colours_seen "$file" "$C0" "$C2" "$C3" "$C4" "$C5" "$C6" "$C7" "$C9" "$C10" "$C11" "$C12" "$C14" "$C15")")" -ge 2 ] &&
        pass "scene 15: the object's faces" || fail "scene 15: no object to be seen"
      ;;
    20)
      # The ramp's colours, and the blends of neighbouring ones.
      seen=$(colours_seen "$file" "$C1" "$C2" "$C3" "$C4" "$C6" "$C7" "$C9" "$C10" "$C11" "$C12" "$C14" "$C15" "$C8" "$C13")
      [ "$(count "$seen")" -ge 4 ] && [ "$(pixel_share "$file" "$C5")" -ge 5 ] &&
        [ "$(pixel_share "$file" "$C0")" -ge 1 ] &&
        pass "scene 20: the plasma in $(count "$seen") colours on colour 5 with a black shadow" ||
        fail "scene 20: colours seen besides 0 and 5: $seen"
      ;;
  esac
}

# ---- the run -------------------------------------------------------------------
start_pane 80 50
title=$(fmt '#{pane_title}')
# Every read of the pane's output, timestamped, with the frames it begins
# (each frame the encoder sends opens a synchronized update).
cat >"$TMP/stamp.pl" <<'PERL'
use Time::HiRes qw(time);
$| = 1;
binmode STDIN;
my $tail = "";
while (sysread(STDIN, my $chunk, 65536)) {
  my $s = $tail . $chunk;
  my $n = () = $s =~ /\e\[\?2026h/g;
  printf "%.3f %d\n", time, $n if $n;
  $tail = substr($s, -7);
}
PERL
tm pipe-pane -o -t e2e "tee '$TMP/output.raw' | perl '$TMP/stamp.pl' >'$TMP/output.log'"
run_in_pane ". '$SOUND/env' && cd '$BUILD' && stty -g > '$TMP/before'; COLORTERM=truecolor ./quorvanel 2>'$TMP/stderr'; echo \"EXIT=\$?\"; stty -g > '$TMP/after'"
check_intro "show"
wait_for_fmt '#{alternate_on}' 1 20 || { fail "the program's screen did not open"; finish; }
# The music starts right after the first black frame of the program's screen.
t0=$(now)

# Each scene is looked at from a tenth of its length after its start, again
# and again until the pane shows it, or a tenth before its end (the last look
# is then reported).
for scene in 3 7 10 15 20; do
  start=$(scene_start $scene)
  end=$(scene_end $scene)
  sleep_until "$(add "$t0" "$(awk -v a="$start" -v b="$end" 'BEGIN { print a + (b - a) / 10 }')")"
  last_look=$(add "$t0" "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - (b - a) / 10 }')")
  while :; do
    pane_colours | census >"$TMP/scene$scene.cells"
    [ "$(fmt '#{alternate_on}')" = 1 ] || { seen="FAIL: scene $scene: the show had already ended"; break; }
    seen=$(check_scene $scene)
    echo "$seen" | grep -q '^FAIL' || break
    awk -v t="$last_look" -v n="$(now)" 'BEGIN { exit !(n >= t) }' && break
    sleep 0.2
  done
  echo "$seen"
  FAILS=$((FAILS + $(echo "$seen" | grep -c '^FAIL')))
  [ "$(fmt '#{alternate_on}')" = 1 ] || break
done

if ! wait_for_text '^EXIT=' "$(awk -v e="$show_end" -v t0="$t0" -v n="$(now)" 'BEGIN { printf "%d", t0 + e - n + 30 }')"; then
  fail "the show did not end by itself"
  finish
fi
ended=$(awk -v t0="$t0" -v n="$(now)" 'BEGIN { printf "%.1f", n - t0 }')
awk -v a="$ended" -v e="$show_end" 'BEGIN { exit !(a > e - 3 && a < e + 5) }' &&
  pass "the show ended by itself after $ended s of music (the module's end: $show_end s)" ||
  fail "the show ended after $ended s, the module ends at $show_end s"
code=$(pane_text | sed -n 's/^EXIT=//p' | head -1)
[ "$code" = 0 ] && pass "exit code 0" || fail "exit code $code"
check_given_back "show" "$title"
# Of the show nothing is left on the normal screen (the program cleared it as
# it opened its own): only the shell's lines after it.
leftover=$(pane_text | sed '/^EXIT=/,$d' | grep -c '[^ ]')
[ "$leftover" -eq 0 ] && pass "normal screen as the program left it before its show" ||
  fail "$leftover lines above the exit code: $(pane_text | sed '/^EXIT=/,$d' | grep '[^ ]' | head -3)"
if [ -s "$TMP/stderr" ]; then
  fail "the program wrote on stderr: $(cat "$TMP/stderr")"
else
  pass "nothing on stderr (the sound played)"
fi

# The sound as played: 16-bit stereo at 44100 Hz in the tap, the whole show,
# and not silent in the middle.
bytes=$(stat -c %s "$SOUND/tap.raw" 2>/dev/null || echo 0)
played=$(awk -v b="$bytes" 'BEGIN { printf "%.1f", b / 4 / 44100 }')
awk -v p="$played" -v e="$show_end" 'BEGIN { exit !(p > e - 5) }' &&
  pass "the sound path played $played s" || fail "the sound path played only $played s"
peak=$(od -An -v -t d2 -j $((60 * 44100 * 4)) -N $((44100 * 4)) "$SOUND/tap.raw" 2>/dev/null |
  awk '{ for (i = 1; i <= NF; i++) { v = $i < 0 ? -$i : $i; if (v > m) m = v } } END { print m + 0 }')
[ "$peak" -gt 1000 ] && pass "the music is heard a minute in (peak $peak)" || fail "silence a minute in (peak $peak)"

# Every colour the whole show sent is one of the sixteen.
tm pipe-pane -t e2e
used=$(grep -aoE $'\e\\[[0-9;]*m' "$TMP/output.raw" | sgr_colours | sed 's/^[fb]g //; s/^5;/5:/; s/^2;//' | sort -u)
bad=$(for c in $used; do echo " $C0 $C1 $C2 $C3 $C4 $C5 $C6 $C7 $C8 $C9 $C10 $C11 $C12 $C13 $C14 $C15 " | grep -qF " $c " || echo "$c"; done)
[ -z "$bad" ] && pass "the show's output sets only the VGA colours ($(echo "$used" | grep -c .) of the 16)" ||
  fail "colours outside the VGA ones in the show's output: $(echo $bad)"

# Frames that reached the terminal per scene, by the timeline's scene times;
# frames that change nothing send nothing (the flat colours show one).
echo "frames that reached the terminal, by the scene times of quorvanel-timeline:"
echo "scene  start_s  length_s  frames  frames/s"
for scene in $(seq 1 22) end; do
  if [ "$scene" = end ]; then start=$(scene_end 22) end=$show_end; else start=$(scene_start "$scene") end=$(scene_end "$scene"); fi
  awk -v t0="$t0" -v a="$start" -v b="$end" -v s="$scene" '
    $1 >= t0 + a && $1 < t0 + b { n += $2 }
    END { printf "%5s %8.3f %9.3f %7d %9.1f\n", s, a, b - a, n, (b > a) ? n / (b - a) : 0 }' "$TMP/output.log"
done
awk -v t0="$t0" -v e="$show_end" '$1 >= t0 && $1 < t0 + e { n += $2 }
  END { printf "whole show: %d frames in %.1f s, %.1f frames/s\n", n, e, n / e }' "$TMP/output.log"
finish
