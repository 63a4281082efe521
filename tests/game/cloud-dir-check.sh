#!/bin/sh
# --cloud-dir: the first start with an empty cloud folder uploads the saved
# data there (Documents/app_v2.data: the 128-byte device header, then the
# data file); a relative folder is taken from where the program starts;
# without the option the folder is the one under the data home.
program=$(realpath "$1")
dir=${2:-cloud-dir-check}
rm -rf "$dir" && mkdir -p "$dir" || exit 1
dir=$(realpath "$dir")
fail() { echo "$*"; exit 1; }

# data directory, expected copy, further arguments
run() {
  data=$1 copy=$2; shift 2
  "$program" --headless --frames 200 --data-dir "$data" "$@" > "$data.log" 2>&1 || fail "$data: exit $? ($(tail -3 "$data.log"))"
  [ -f "$copy" ] || fail "$data: no cloud copy at $copy"
  size=$(wc -c < "$copy")
  [ "$size" -gt 128 ] || fail "$data: the cloud copy has $size bytes"
}
run "$dir/a" "$dir/shared/Documents/app_v2.data" --cloud-dir "$dir/shared"
(cd "$dir" && run "$dir/b" "$dir/relative/Documents/app_v2.data" --cloud-dir relative) || exit 1
XDG_DATA_HOME="$dir/home" run "$dir/c" "$dir/home/cindervale/cloud/Documents/app_v2.data"
exit 0
