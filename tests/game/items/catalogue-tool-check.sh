#!/bin/sh
# catalogue-tool-check.sh template|player|usage TOOL GOLDEN
# Runs cindervale-tool catalogue and compares what it prints with the golden
# template table.
check=$1 tool=$2 golden=$3
scratch=$(mktemp -d) || exit 1
trap 'rm -rf "$scratch"' EXIT
. "$(dirname "$0")/../tool-checks.sh"

case $check in
template)
    "$tool" catalogue > "$scratch/out" || { echo "exit code $?"; exit 1; }
    diff -u "$golden" "$scratch/out"
    ;;
player)
    # Player 3's table holds the same rows; its objects get every slot.
    awk -F '\t' -v OFS='\t' 'NR > 1 { split($6, s, "/"); $6 = s[3] "/" s[2] "/" s[3] } { print }' \
        "$golden" > "$scratch/expected"
    "$tool" catalogue --player 3 > "$scratch/out" || { echo "exit code $?"; exit 1; }
    diff -u "$scratch/expected" "$scratch/out" || exit 1
    # The local player's table (0) is the template's content.
    "$tool" catalogue --player 0 > "$scratch/out" || { echo "exit code $?"; exit 1; }
    diff -u "$golden" "$scratch/out"
    ;;
usage)
    for a in --help "catalogue --help"; do
        "$tool" $a > "$scratch/out" || { echo "'$a' gave $?"; exit 1; }
        grep -q '^usage: cindervale-tool' "$scratch/out" || { echo "'$a' printed no usage"; exit 1; }
    done
    for a in "" bogus "catalogue --player" "catalogue --player x" "catalogue --player 2x" \
        "catalogue --player 1 --player 2" "catalogue extra" "catalogue --player 99999999999"; do
        expect_usage_error "$tool" $a
    done
    ;;
*)
    echo "unknown check $check"
    exit 1
    ;;
esac
