#!/bin/sh
# Link launcher: writes the archives and libraries of the link command that follows into the
# file named first ("archive <path>" and "system <item>" lines, in command order, relative paths
# made absolute), then runs the command. The file is replaced only when complete.
set -eu
out=$1
shift
tmp="$out.$$"
{
  echo "# Written by the build: the runtime's static archives and the libraries they link."
  skip=0
  for a in "$@"; do
    if [ "$skip" = 1 ]; then skip=0; continue; fi
    case "$a" in
      -o) skip=1 ;;
      *.a) case "$a" in /*) echo "archive $a" ;; *) echo "archive $PWD/$a" ;; esac ;;
      *.so|*.so.[0-9]*) case "$a" in /*) echo "system $a" ;; *) echo "system $PWD/$a" ;; esac ;;
      -l*|-pthread) echo "system $a" ;;
    esac
  done
} > "$tmp"
mv -f "$tmp" "$out"
exec "$@"
