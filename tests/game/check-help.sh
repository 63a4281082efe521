#!/bin/sh
# --help and -h print the usage on standard output and exit 0, whatever
# else stands on the line; nothing is started.
program=$1
for args in "--help" "-h" "--frames 5 --help"; do
  out=$("$program" $args 2>/dev/null); rc=$?
  [ $rc -eq 0 ] || { echo "$args: exit $rc"; exit 1; }
  case "$out" in
    usage:*--data-dir*) ;;
    *) echo "$args printed: $out"; exit 1 ;;
  esac
done
