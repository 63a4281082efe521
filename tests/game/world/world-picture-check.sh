#!/bin/sh
# world-picture-check.sh picture TOOL TYPE DIR | errors TOOL
# picture: draws the survival-sized world of the terrain type, seed 7, into
# DIR/type<TYPE>.png for a person to look at; the picture is a PNG and
# drawing leaves the printed world as it is without --png.
# errors: wrong picture arguments print the usage and exit 2; a picture that
# cannot be written is an error of its own and exit 1.
check=$1 tool=$2
scratch=$(mktemp -d) || exit 1
trap 'rm -rf "$scratch"' EXIT
. "$(dirname "$0")/../tool-checks.sh"

case $check in
picture)
    type=$3 dir=$4
    mkdir -p "$dir" || exit 1
    rm -f "$dir/type$type.png"
    "$tool" worldgen --type "$type" --seed 7 --png "$dir/type$type.png" > "$scratch/drawn" || { echo "exit code $?"; exit 1; }
    "$tool" worldgen --type "$type" --seed 7 > "$scratch/plain" || { echo "exit code $?"; exit 1; }
    diff -u "$scratch/plain" "$scratch/drawn" || { echo "drawing changed the world"; exit 1; }
    [ "$(head -c 8 "$dir/type$type.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || { echo "not a PNG"; exit 1; }
    # 1024 x 768, from the header.
    [ "$(head -c 24 "$dir/type$type.png" | tail -c 8 | od -An -tx1 | tr -d ' \n')" = 0000040000000300 ] || { echo "not 1024x768"; exit 1; }
    echo "picture $dir/type$type.png"
    ;;
errors)
    "$tool" worldgen --help | grep -q -- '--png FILE \[--view top|oblique\]' || { echo "usage does not describe --png"; exit 1; }
    for a in "--view top" "--png" "--png $scratch/a.png --view" "--png $scratch/a.png --view side" \
        "--png $scratch/a.png --view top --view top" "--png $scratch/a.png --png $scratch/b.png" \
        "--png $scratch/"; do
        expect_usage_error "$tool" worldgen --type 1 --seed 1 $a
    done
    ls "$scratch"/*.png > /dev/null 2>&1 && { echo "a refused picture was written"; exit 1; }
    for target in "$scratch/missing/a.png" "$scratch"; do
        "$tool" worldgen --type 1 --seed 1 --size 16x16x16 --png "$target" > "$scratch/out" 2> "$scratch/err"
        r=$?
        [ $r -eq 1 ] || { echo "--png $target gave $r"; exit 1; }
        grep -q "cindervale-tool: worldgen: $target: cannot be written" "$scratch/err" || { cat "$scratch/err"; exit 1; }
        grep -q '^usage:' "$scratch/err" && { echo "--png $target printed the usage"; exit 1; }
    done
    ;;
*)
    echo "unknown check $check"
    exit 1
    ;;
esac
exit 0
