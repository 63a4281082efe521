#!/bin/sh
# worldgen-tool-check.sh runs|recorded|usage TOOL [RECORDED]
# Runs cindervale-tool worldgen: the same arguments print the same lines, other
# seeds other digests, the lines keep their documented form; wrong arguments
# print the usage and exit 2.
check=$1 tool=$2
scratch=$(mktemp -d) || exit 1
trap 'rm -rf "$scratch"' EXIT
. "$(dirname "$0")/../tool-checks.sh"

case $check in
runs)
    for type in 0 1 2 3 4 5 6 7 8 9; do
        for seed in 7 90210; do
            "$tool" worldgen --type $type --seed $seed --size 32x30x32 > "$scratch/a" || { echo "exit code $?"; exit 1; }
            "$tool" worldgen --seed $seed --size 32x30x32 --type $type > "$scratch/b" || { echo "exit code $?"; exit 1; }
            diff -u "$scratch/a" "$scratch/b" || { echo "type $type seed $seed differs between runs"; exit 1; }
            grep '^digest ' "$scratch/a" >> "$scratch/digests.$type"
            # type, seed, size, water-level, srands, then blocks.<id> in
            # increasing id, then the digest.
            awk -v type=$type -v seed=$seed '
                NR == 1 && $0 != "type " type { print "line 1: " $0; bad = 1 }
                NR == 2 && $0 != "seed " seed { print "line 2: " $0; bad = 1 }
                NR == 3 && $0 != "size 32x30x32" { print "line 3: " $0; bad = 1 }
                NR == 4 && $0 !~ /^water-level [0-9]+$/ { print "line 4: " $0; bad = 1 }
                NR == 5 && $0 !~ /^srands [0-9]+$/ { print "line 5: " $0; bad = 1 }
                NR > 5 && /^blocks\./ {
                    if ($0 !~ /^blocks\.[0-9]+ [1-9][0-9]*$/) { print "bad line: " $0; bad = 1 }
                    id = substr($1, 8) + 0
                    if (id <= last) { print "not in increasing id: " $0; bad = 1 }
                    last = id; blocks++
                }
                /^digest/ { digests++; if ($0 !~ /^digest [0-9a-f]+$/ || length($2) != 16) { print "bad digest: " $0; bad = 1 } }
                END { if (blocks < 2 || digests != 1 || NR != 6 + blocks) { print "layout: " NR " lines"; bad = 1 } exit bad }
            ' "$scratch/a" || { cat "$scratch/a"; exit 1; }
            [ "$type" = 9 ] && { grep -qx 'water-level 20' "$scratch/a" || { echo "ocean water level"; exit 1; }; }
        done
        [ "$(sort -u "$scratch/digests.$type" | wc -l)" -eq 2 ] || { echo "type $type: two seeds, one digest"; exit 1; }
    done
    # The default size is the survival world's.
    "$tool" worldgen --type 3 --seed 5 | grep -qx 'size 80x30x80' || { echo "default size"; exit 1; }
    ;;
recorded)
    # worldgen-seed7.txt was recorded once from the tool. Every build, the
    # sanitised and the optimised one, must print the same worlds.
    for type in 0 1 2 3 4 5 6 7 8 9; do
        "$tool" worldgen --type $type --seed 7 --size 32x30x32 || { echo "type $type: exit code $?"; exit 1; }
    done > "$scratch/all"
    diff -u "$3" "$scratch/all" || { echo "the worlds differ from the recorded ones"; exit 1; }
    ;;
usage)
    "$tool" worldgen --help > "$scratch/out" || { echo "--help gave $?"; exit 1; }
    grep -q 'worldgen --type T --seed S' "$scratch/out" || { echo "usage does not describe worldgen"; exit 1; }
    grep -q 'FNV-1a' "$scratch/out" || { echo "usage does not document the digest"; exit 1; }
    for a in "worldgen" "worldgen --type 1" "worldgen --seed 1" "worldgen --type 10 --seed 1" \
        "worldgen --type -1 --seed 1" "worldgen --type x --seed 1" "worldgen --type 1 --seed -5" \
        "worldgen --type 1 --seed 3000000000" "worldgen --type 1 --seed 1 --size 10x10" \
        "worldgen --type 1 --seed 1 --size 0x10x10" "worldgen --type 1 --seed 1 --size 257x10x10" \
        "worldgen --type 1 --seed 1 --size 10x10x10x10" "worldgen --type 1 --seed 1 --size 10xx10" \
        "worldgen --type 1 --type 2 --seed 1" "worldgen --type 1 --seed 1 extra" "worldgen --type 1 --seed"; do
        expect_usage_error "$tool" $a
    done
    ;;
*)
    echo "unknown check $check"
    exit 1
    ;;
esac
