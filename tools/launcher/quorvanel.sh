#!/bin/sh
# quorvanel: the installed show's launcher (installed as bin/quorvanel). The
# program reads quorvanel.mod from its working directory, so it is started in
# the folder that holds both, ../lib/quorvanel from this script's real place
# (a link to the script works too). exec replaces this shell by the program:
# its exit status and every signal sent to this process are the program's.
self=$(readlink -f -- "$0") || self=$0
dir=${self%/*}/../lib/quorvanel
if ! cd -P -- "$dir" 2>/dev/null || [ ! -x ./quorvanel ]; then
  echo "quorvanel: no program in $dir (a broken installation)" >&2
  exit 127
fi
exec "$PWD/quorvanel" "$@"
