#!/bin/sh
# quorvanel: the installed show's launcher (installed as bin/quorvanel). The
# program reads quorvanel.mod from its working directory, so it is started in
# the folder that holds both, ../lib/quorvanel from this script's real place
# (a link to the script works too). exec replaces this shell by the program:
# its exit status and every signal sent to this process are the program's.
# The program takes no arguments; the launcher answers --help, -h and
# --version itself, starting nothing, and refuses any other argument (exit 2).
# The build writes the project's version in place of @QUORVANEL_VERSION@.
version='@QUORVANEL_VERSION@'

help() {
  cat <<EOF
quorvanel: a real-time text-mode demo with its own tracker music

usage: quorvanel              start the show in this terminal
       quorvanel --help, -h   this text
       quorvanel --version    the version

It wants a terminal of 80 x 50 cells or more and plays its music on the
default sound device (silently, in step, where there is none); it ends by
itself after about three minutes.

Keys: any key ends the show at once (Ctrl+C, Ctrl+Z and Ctrl+\\ too).

Exit status: 0 the show ended (a key, or its end); 1 the music could not
start (no quorvanel.mod, or no module); 2 a wrong argument; 127 no program
beside the launcher (a broken installation); 128 + N ended by signal N
(130 SIGINT, 143 SIGTERM).

More in: man quorvanel
EOF
}

refuse() {
  echo "quorvanel: unknown argument '$1' (it takes none; quorvanel --help says more)" >&2
  exit 2
}
if [ $# -gt 0 ]; then
  case $1 in
    --help | -h) [ $# -eq 1 ] || refuse "$2"; help; exit 0 ;;
    --version) [ $# -eq 1 ] || refuse "$2"; echo "quorvanel $version"; exit 0 ;;
    *) refuse "$1" ;;
  esac
fi
self=$(readlink -f -- "$0") || self=$0
dir=${self%/*}/../lib/quorvanel
if ! cd -P -- "$dir" 2>/dev/null || [ ! -x ./quorvanel ]; then
  echo "quorvanel: no program in $dir (a broken installation)" >&2
  exit 127
fi
exec "$PWD/quorvanel"
