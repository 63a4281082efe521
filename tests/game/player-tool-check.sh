#!/bin/sh
# player-tool-check.sh TOOL DIR
# A replay of ReplayToolTest-player.actions (DIR) drives one player's character
# only through its turn actions, watched after every turn (--watch 1): it
# leaves the barracks, pays for two blocks and gets both prices back when it
# sells them in the same build phase, walks, climbs a pillar, falls from it,
# rides a zip line after a jump, fires and reloads the pistol, and goes into
# the barracks and out again. Two runs print the same lines and trace.
tool=$1 dir=$2
scratch=$(mktemp -d) || exit 1
trap 'rm -rf "$scratch"' EXIT
script="$dir/ReplayToolTest-player.actions"
game="--mode 0 --type 6 --seed 7 --turns 260 --watch 1"

fail() {
    echo "$1"
    exit 1
}

"$tool" replay $game --actions "$script" --trace "$scratch/trace.a" > "$scratch/a" || fail "exit code $?"
"$tool" replay $game --actions "$script" --trace "$scratch/trace.b" > "$scratch/b" || fail "exit code $?"
diff -u "$scratch/a" "$scratch/b" || fail "two runs differ"
diff -u "$scratch/trace.a" "$scratch/trace.b" > /dev/null || fail "two traces differ"

# The watched line after each turn, as "TURN: player ..."
awk '/^turn /{t = $2} /^player 1 /{print t ": " $0}' "$scratch/a" > "$scratch/watch"
[ "$(grep -c . "$scratch/watch")" -eq 260 ] || fail "not one watched line a turn"
# at TURN FIELD VALUE: the watched FIELD (cell, pos, state, gold, minerals; cell
# and pos are three values) after TURN.
at() {
    awk -v turn="$1:" -v field="$2" '$1 == turn {
        for (i = 2; i <= NF; i++) if ($i == field) {
            v = $(i + 1); if (field == "cell" || field == "pos") v = v " " $(i + 2) " " $(i + 3); print v }
    }' "$scratch/watch"
}
expect() {
    got=$(at "$1" "$2")
    [ "$got" = "$3" ] || fail "after turn $1: $2 is \"$got\", not \"$3\""
}

# In the barracks, then out; the wallet: 150 gold and 75 minerals to start;
# concrete costs a mineral, wood a gold, and each comes back in full when sold
# in the build phase it was built in.
expect 0 state 1410
expect 0 gold 150
expect 0 minerals 75
expect 1 state 1412
expect 2 minerals 74
expect 2 gold 150
expect 3 gold 149
expect 3 minerals 74
expect 4 minerals 75
expect 5 gold 150
expect 5 minerals 75
[ "$(grep -c '^1 add block (13)$' "$scratch/trace.a")" -eq 2 ] || fail "trace: two builds"
[ "$(grep -c '^1 sell (14)$' "$scratch/trace.a")" -eq 2 ] || fail "trace: two sales"

# Walking: one step of 30 / 30 x (0 + 6) = 6 units a turn, from turn 6 on.
expect 5 pos "2175.00 101.00 2025.00"
expect 6 pos "2175.00 101.00 2019.00"
expect 30 pos "2175.00 101.00 1875.00"
expect 30 cell "43 3 37"
# The pillar's face stops it 20.01 units (its radius) short of cell z 35's
# edge; it climbs that face (y rises, z stays), ...
climb=$(awk '$8 == "pos" && $11 == "1770.01" && $10 > 101 {n++} END {print n + 0}' "$scratch/watch")
[ "$climb" -ge 10 ] || fail "it did not climb the pillar's face ($climb turns)"
# ... stands on its top (y 201) ...
grep -q ' pos 2175.00 201.00 1[67][0-9][0-9]\.01 ' "$scratch/watch" || fail "it never stood on the pillar"
# ... and falls off the far side back onto the ground.
expect 100 pos "2175.00 101.00 1560.01"
expect 100 cell "43 3 31"
# Strafing moves it across +x, 6 units a turn.
expect 117 pos "2277.00 101.00 1560.01"
# The jump (turn 140) rises and comes down onto the zip line, which carries it
# along -z from turn 141 on without any stick input.
expect 139 pos "2277.00 101.00 1428.01"
[ "$(at 140 pos | cut -d' ' -f2)" != "101.00" ] || fail "the jump did not lift it"
grep -q '^zip lining$' "$scratch/trace.a" || fail "trace: no zip-line ride"
z=$(at 199 pos | cut -d' ' -f3)
awk -v z="$z" 'BEGIN { exit !(z < 1300) }' || fail "the zip line did not carry it (z $z at turn 199)"
[ "$(at 199 pos | cut -d' ' -f2)" = "101.00" ] || fail "the ride did not end on the ground"
# The pistol: selected, fired while held, reloaded.
grep -q '^>> action 18 by player 1 -- params = 4.000000,' "$scratch/trace.a" || fail "trace: no selection"
[ "$(grep -c '^player 1 attack with Pistol$' "$scratch/trace.a")" -ge 1 ] || fail "trace: no attack"
grep -q '^>> action 21 by player 1 ' "$scratch/trace.a" || fail "trace: no reload"
# Into the barracks and out again.
expect 240 state 1411
expect 250 state 1412
grep -q '^play state: 1411 (prev 1412)$' "$scratch/trace.a" && grep -q '^play state: 1412 (prev 1411)$' "$scratch/trace.a" ||
    fail "trace: the barracks' play states"
echo "player replay passed"
