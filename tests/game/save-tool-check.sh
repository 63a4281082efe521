#!/bin/sh
# save-tool-check.sh roundtrip|continue|fixtures|malformed|usage TOOL DIR
# Checks cindervale-tool save and load (DIR: tests/game/tools, with the
# fixtures in DIR/savedgames, written by make-fixtures.py there):
#   roundtrip  the all-blocks fortress on three seeded worlds is saved by one
#              process and loaded by another: the same digest and header fields;
#              every block type was placed in one of them; the file's size is 521 + 40 x block records
#              + 6 x empty-cell records, the counts the tool prints; the same
#              arguments print the same report
#   continue   a game saved at a turn and continued from the file by a fresh
#              process gives the same game as the one that went on (below)
#   fixtures   files of the older versions 1-5 load, with their header fields,
#              and their records change the world
#   malformed  truncated files (at every length of a small fixture's records and
#              every seventh inside its headers), huge record
#              counts, bad sizes, a bad terrain type, versions 0, 7 and 200 each
#              take the load-error path: exit 1, the reason, nothing on stdout
#   usage      --help (exit 0) and wrong usage (exit 2)
#
# How "continue" compares. Game A runs turns 0-599 of a survival game whose
# fortress is walled in during turns 1-12, and is saved after turn S = 6; game B loads that file and runs the
# remaining turns. B is a new lockstep game: its turn counter, srands (the
# synchronised generator's draw count) and running checksum start again at 0,
# and the generator is seeded anew, so A's and B's absolute turn lines cannot
# agree. What must agree:
#   - the world: digest (every cell's block type) and blocks, and the summary
#     values of the game's state (phase, level, characters, alive, hit-points,
#     enemies, barracks-hp, barracks-max-hp, damaged-blocks);
#   - each turn's work: for A's turn S+1+t and B's turn t, the draws the turn made
#     (srands minus the previous turn's) and what the turn added to the checksum
#     besides the srands term the turn loop adds (cs minus previous cs minus
#     srands), in 32-bit arithmetic. B's turn 0 is compared against the draws
#     and checksum it starts from (0).
# The script's world operations after the save turn are given to B with their
# turns made relative to the save turn.
check=$1 tool=$2 dir=$3
scratch=$(mktemp -d) || exit 1
trap 'rm -rf "$scratch"' EXIT
. "$(dirname "$0")/tool-checks.sh"
fixtures="$dir/savedgames"

# value FILE KEY
value() {
    sed -n "s/^$2 //p" "$1"
}

# header_lines FILE: the lines both save and load print about the file.
header_lines() {
    sed -n '/^version /,/^bytes /p' "$1" | grep -v '^block-records\|^empty-cell-records\|^bytes'
}

# expect_load_error NAME FILE: exit 1, a reason naming the file, no output.
expect_load_error() {
    "$tool" load "$2" > "$scratch/out" 2> "$scratch/err"
    r=$?
    [ $r -eq 1 ] || { echo "$1: exit $r"; cat "$scratch/out" "$scratch/err"; exit 1; }
    [ -s "$scratch/out" ] && { echo "$1: printed a report"; cat "$scratch/out"; exit 1; }
    grep -q "^cindervale-tool: load: $2: ." "$scratch/err" || { echo "$1: no reason"; cat "$scratch/err"; exit 1; }
    grep -q 'AddressSanitizer\|runtime error' "$scratch/err" && { echo "$1: crashed"; cat "$scratch/err"; exit 1; }
    return 0
}

# set_byte FILE OFFSET VALUE: one byte of a file replaced.
set_byte() {
    printf "$(printf '\\%03o' "$3")" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}

# set_int32 FILE OFFSET VALUE: a little-endian int32 (0-2147483647) replaced.
set_int32() {
    v=$3
    for i in 0 1 2 3; do
        set_byte "$1" $(($2 + i)) $((v % 256))
        v=$((v / 256))
    done
}

case $check in
roundtrip)
    # Seed 11's mountains rise beside the add-on pillar.
    for world in "3 6" "8 3" "11 2"; do
        set -- $world
        seed=$1 type=$2
        save="$scratch/save.$seed"
        "$tool" save --seed $seed --type $type --fortress all-blocks "$scratch/fort.$seed.dat" > "$save" 2> "$scratch/err" ||
            { echo "save seed $seed: exit $?"; cat "$scratch/err"; exit 1; }
        sed -n 's/^refused //p' "$save" > "$scratch/refused.$seed"
        grep -qx 'fortress all-blocks' "$save" && grep -qx 'version 6' "$save" && grep -qx 'barracks 1' "$save" &&
            grep -qx "seed $seed" "$save" && grep -qx "terrain-type $type" "$save" ||
            { echo "seed $seed: the report"; cat "$save"; exit 1; }
        # The size rule, by the counts and by the file itself.
        blocks=$(value "$save" block-records) empty=$(value "$save" empty-cell-records)
        size=$(wc -c < "$scratch/fort.$seed.dat")
        [ "$size" -eq $((521 + 40 * blocks + 6 * empty)) ] && [ "$(value "$save" bytes)" = "$size" ] &&
            [ "$(value "$save" records)" = $((blocks + empty)) ] ||
            { echo "seed $seed: $size bytes for $blocks block and $empty empty-cell records"; exit 1; }
        # Every placed type, the second teleporter and zip line and the add-on pillar.
        [ "$blocks" -ge "$(value "$save" types)" ] || { echo "seed $seed: fewer records than types"; exit 1; }
        [ "$empty" -ge 1 ] || { echo "seed $seed: the barracks dug out no cell"; exit 1; }
        # A fresh process loads it into the same world.
        "$tool" load "$scratch/fort.$seed.dat" > "$scratch/load.$seed" 2> "$scratch/err" ||
            { echo "load seed $seed: exit $?"; cat "$scratch/err"; exit 1; }
        [ "$(value "$save" digest)" = "$(value "$scratch/load.$seed" digest)" ] ||
            { echo "seed $seed: the loaded world differs"; diff "$save" "$scratch/load.$seed"; exit 1; }
        header_lines "$save" > "$scratch/h.save"
        header_lines "$scratch/load.$seed" > "$scratch/h.load"
        diff -u "$scratch/h.save" "$scratch/h.load" || { echo "seed $seed: the header fields differ"; exit 1; }
        grep -qx 'phase 5' "$scratch/load.$seed" || { echo "seed $seed: a barracks game continues in phase 5"; exit 1; }
    done
    # Every block type is in one of the two fortresses. The flat plains' ground
    # is too shallow for the underground power source (111), type 3 has no
    # grass for the solar one (113); rice (116) must stand in water, which its
    # placement does not replace, so no world takes it.
    sort -n "$scratch/refused.3" "$scratch/refused.8" | uniq -d > "$scratch/refused.both"
    [ "$(cat "$scratch/refused.both")" = 116 ] || { echo "types refused in both worlds:"; cat "$scratch/refused.both"; exit 1; }
    # Two seeds, two worlds; the same arguments, the same file.
    [ "$(value "$scratch/save.3" digest)" != "$(value "$scratch/save.8" digest)" ] || { echo "two seeds, one digest"; exit 1; }
    # (The files themselves may differ in the shade of natural blocks, which
    # the free generator draws.)
    "$tool" save --seed 3 --type 6 --fortress all-blocks "$scratch/again.dat" > "$scratch/again" || exit 1
    diff -u "$scratch/save.3" "$scratch/again" || { echo "the same fortress saved twice differs"; exit 1; }
    [ "$(wc -c < "$scratch/again.dat")" = "$(wc -c < "$scratch/fort.3.dat")" ] || { echo "two sizes for one fortress"; exit 1; }
    # A file that cannot be written fails the save and leaves no file.
    "$tool" save --seed 3 --type 6 --fortress all-blocks "$scratch/missing/fort.dat" > "$scratch/out" 2> "$scratch/err"
    r=$?
    [ $r -eq 1 ] && grep -q "cannot write $scratch/missing/fort.dat" "$scratch/err" || { echo "unwritable: $r"; cat "$scratch/err"; exit 1; }
    ;;
continue)
    fortress="$dir/ReplayToolTest-fortress.actions"
    turns=600 at=6
    "$tool" replay --mode 0 --type 6 --seed 7 --turns $turns --actions "$fortress" --save-at $at --save "$scratch/at.dat" \
        > "$scratch/a" 2> "$scratch/err" || { echo "game A: exit $?"; cat "$scratch/err"; exit 1; }
    # The operations still to come, their turns counted from the save.
    awk -v at=$at '/^[0-9]/ { if ($1 > at) { $1 -= at + 1; print } next } { print }' "$fortress" > "$scratch/rest.actions"
    "$tool" replay --mode 0 --load "$scratch/at.dat" --turns $((turns - at - 1)) --actions "$scratch/rest.actions" \
        > "$scratch/b" 2> "$scratch/err" || { echo "game B: exit $?"; cat "$scratch/err"; exit 1; }
    for key in digest blocks phase level characters alive hit-points enemies barracks-hp barracks-max-hp damaged-blocks; do
        [ "$(value "$scratch/a" $key)" = "$(value "$scratch/b" $key)" ] ||
            { echo "$key: $(value "$scratch/a" $key) went on, $(value "$scratch/b" $key) after loading"; exit 1; }
    done
    # Per-turn work, relative to the save turn.
    relative() {
        awk -v from=$2 '
            /^loaded / { s = $3; cs = $5; next }
            /^turn / {
                if ($2 >= from) {
                    d = $4 - s; c = ($6 - cs - $4) % 4294967296; if (c < 0) c += 4294967296
                    print "turn " ($2 - from) " draws " d " checksum " c
                }
                s = $4; cs = $6
            }' "$1"
    }
    relative "$scratch/a" $((at + 1)) > "$scratch/a.rel"
    relative "$scratch/b" 0 > "$scratch/b.rel"
    [ "$(wc -l < "$scratch/b.rel")" -eq $((turns - at - 1)) ] || { echo "game B ran $(wc -l < "$scratch/b.rel") turns"; exit 1; }
    diff -u "$scratch/a.rel" "$scratch/b.rel" > "$scratch/diff" || { head -n 20 "$scratch/diff"; echo "the continued turns differ"; exit 1; }
    # The fortress was built on both sides of the save: the comparison saw a changing world.
    [ "$(value "$scratch/a" placed)" -gt "$(value "$scratch/b" placed)" ] && [ "$(value "$scratch/b" placed)" -ge 1 ] ||
        { echo "the save did not fall inside the building"; exit 1; }
    ;;
fixtures)
    "$tool" load "$fixtures/empty6.dat" > "$scratch/empty" || { echo "empty6.dat: exit $?"; exit 1; }
    for v in 1 2 3 4 5; do
        f="$fixtures/version$v.dat"
        "$tool" load "$f" > "$scratch/v$v" 2> "$scratch/err" || { echo "version $v: exit $?"; cat "$scratch/err"; exit 1; }
        grep -qx "version $v" "$scratch/v$v" && grep -qx 'size 16x16x16' "$scratch/v$v" && grep -qx 'seed 7' "$scratch/v$v" &&
            grep -qx 'terrain-type 6' "$scratch/v$v" && grep -qx 'gold 345' "$scratch/v$v" && grep -qx 'wood 67' "$scratch/v$v" &&
            grep -qx 'minerals 8' "$scratch/v$v" && grep -qx 'level 2' "$scratch/v$v" && grep -qx 'hour 14' "$scratch/v$v" ||
            { echo "version $v: the header"; cat "$scratch/v$v"; exit 1; }
        grep -qx 'difficulty 1' "$scratch/v$v" || { echo "version $v: difficulty"; cat "$scratch/v$v"; exit 1; }
        [ "$(value "$scratch/v$v" digest)" != "$(value "$scratch/empty" digest)" ] || { echo "version $v: the records changed nothing"; exit 1; }
    done
    # Versions 2 and 3 share one layout, as do 4 and 5 but for the record size.
    [ "$(value "$scratch/v2" digest)" = "$(value "$scratch/v3" digest)" ] || { echo "versions 2 and 3 differ"; exit 1; }
    grep -qx 'records 3' "$scratch/v5" && grep -qx 'block-records 2' "$scratch/v5" && grep -qx 'empty-cell-records 1' "$scratch/v5" ||
        { echo "version 5: the records"; cat "$scratch/v5"; exit 1; }
    ;;
malformed)
    small="$fixtures/version5.dat"
    size=$(wc -c < "$small")
    # Every length from the end of the headers on (the records, cut anywhere),
    # and every seventh one inside the headers.
    n=0
    while [ $n -lt "$size" ]; do
        head -c $n "$small" > "$scratch/cut.dat"
        expect_load_error "cut at $n" "$scratch/cut.dat"
        if [ $n -lt 514 ]; then n=$((n + 7)); else n=$((n + 1)); fi
    done
    cp "$small" "$scratch/count.dat" && set_int32 "$scratch/count.dat" 453 2147483647
    expect_load_error "huge record count" "$scratch/count.dat"
    cp "$small" "$scratch/count4.dat" && set_int32 "$scratch/count4.dat" 453 4
    expect_load_error "one record too many" "$scratch/count4.dat"
    # (A size below 1 is no error: the world layer gives it its default.)
    for bad in "433 257" "437 100000" "441 2147483647"; do
        set -- $bad
        cp "$small" "$scratch/size.dat" && set_int32 "$scratch/size.dat" $1 $2
        expect_load_error "size field $1 = $2" "$scratch/size.dat"
    done
    for t in 10 200 255; do
        cp "$small" "$scratch/type.dat" && set_byte "$scratch/type.dat" 446 $t
        expect_load_error "terrain type $t" "$scratch/type.dat"
    done
    for v in 0 7 128 200; do
        cp "$small" "$scratch/version.dat" && set_byte "$scratch/version.dat" 0 $v
        expect_load_error "version $v" "$scratch/version.dat"
    done
    expect_load_error "a missing file" "$scratch/nonexistent.dat"
    ;;
usage)
    "$tool" save --help > "$scratch/out" || { echo "save --help gave $?"; exit 1; }
    grep -q 'save --seed S --type T --fortress all-blocks OUT' "$scratch/out" && grep -q '  load FILE' "$scratch/out" &&
        grep -q -- '--save-at TURN --save FILE' "$scratch/out" || { echo "the usage does not describe save and load"; exit 1; }
    "$tool" load --help > /dev/null || { echo "load --help gave $?"; exit 1; }
    for a in "save" "save --seed 1 --type 6 --fortress all-blocks" "save --seed 1 --type 6 out.dat" \
        "save --seed 1 --fortress all-blocks out.dat" "save --type 6 --fortress all-blocks out.dat" \
        "save --seed -1 --type 6 --fortress all-blocks out.dat" "save --seed 1 --type 10 --fortress all-blocks out.dat" \
        "save --seed 1 --type 6 --fortress some out.dat" "save --seed 1 --seed 2 --type 6 --fortress all-blocks out.dat" \
        "save --seed 1 --type 6 --fortress all-blocks out.dat extra" "save --seed 1 --type 6 --fortress all-blocks dir/" \
        "load" "load a.dat b.dat" "load --bogus" \
        "replay --mode 0 --load a.dat" "replay --mode 0 --load a.dat --type 6 --turns 5" \
        "replay --mode 0 --load a.dat --seed 6 --turns 5" "replay --mode 0 --type 6 --seed 7 --turns 5 --save-at 2" \
        "replay --mode 0 --type 6 --seed 7 --turns 5 --save x.dat" "replay --mode 0 --type 6 --seed 7 --turns 5 --save-at 5 --save x.dat"; do
        expect_usage_error "$tool" $a
    done
    ;;
*)
    echo "unknown check $check"
    exit 1
    ;;
esac
