#!/bin/sh
# --script: a bad line stops the program before it starts, with status 2 and
# the line's number; a good script runs, takes its screenshots at their
# frames and quits at its quit line with status 0.
program=$1
dir=${2:-script-check}
rm -rf "$dir" && mkdir -p "$dir/shots" || exit 1
fail() { echo "$*"; exit 1; }

# script line, the line number the message must name
check_bad() {
  printf 'at 0 tap 1 1\n%s\n' "$1" > "$dir/bad.txt"
  out=$("$program" --headless --frames 5 --data-dir "$dir/data" --script "$dir/bad.txt" 2>&1 >/dev/null); rc=$?
  [ $rc -eq 2 ] || fail "\"$1\" gave status $rc"
  case "$out" in
    *"bad.txt: line 2: $2"*) ;;
    *) fail "\"$1\" printed: $out" ;;
  esac
  [ -d "$dir/data" ] && fail "\"$1\": the program started"
  return 0
}
check_bad "at 1 hop" 'unknown command "hop"'
check_bad "at x tap 1 1" '"x" is not a frame number'
check_bad "at 1 tap 1" 'tap takes X Y'
check_bad "at 1 tap 5000 10" 'the point lies off the 1280x720 surface'
check_bad "at 1 key NOPE down" 'key: no key is called "NOPE"'
check_bad "at 1 screenshot $dir/missing/a.png" 'screenshot: the folder'
check_bad "at 9 screenshot $dir/shots/late.png" 'screenshot at frame 9 comes after the last frame (4)'

out=$("$program" --headless --data-dir "$dir/data" --script "$dir/none.txt" 2>&1 >/dev/null); rc=$?
[ $rc -eq 2 ] || fail "a missing script gave status $rc"
case "$out" in *"none.txt\" cannot be read"*) ;; *) fail "a missing script printed: $out" ;; esac

cat > "$dir/good.txt" <<SCRIPT
# every command once; the quit line ends the run before --frames does
at 1 tap 320 180
at 2 drag 100 100 300 200 5
at 3 key SPACE down
at 4 key space up
at 5 mouse 20 30
at 6 mouse 20 30 left down
at 7 mouse 20 30 left up
at 8 text typed ünïcode
at 3 screenshot $dir/shots/early.png
at 12 screenshot $dir/shots/later.png
at 20 quit
SCRIPT
"$program" --headless --frames 100000 --size 640x360 --data-dir "$dir/data" --script "$dir/good.txt" \
  --screenshot "$dir/shots/last.png" > "$dir/run.log" 2>&1; rc=$?
[ $rc -eq 0 ] || fail "the good script gave status $rc: $(cat "$dir/run.log")"
for shot in early later last; do
  [ -s "$dir/shots/$shot.png" ] || fail "no $shot.png"
done
exit 0
