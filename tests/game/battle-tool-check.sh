#!/bin/sh
# battle-tool-check.sh runs|usage TOOL
# battle-tool-check.sh picture TOOL DIR
# battle-tool-check.sh builds TOOL OTHER-TOOL
# battle-tool-check.sh resources TOOL
# Runs cindervale-tool battle:
#   runs     the same seed prints the same lines, in their documented form;
#            every turret kind was placed and fired, the lamps lit targets,
#            turrets killed enemies; another seed plays another battle
#   usage    --help (exit 0), wrong arguments (exit 2)
#   picture  the battle drawn half-way (DIR/battle.png, for a person to look
#            at); drawing changes nothing of the game; a picture that cannot be
#            written fails the run and says why
#   builds   the sanitised and the optimised build print the same battle (its
#            turrets aim, enemies walk and projectiles fly in floats)
#   resources  beside an empty resource folder the games that read models fail
#            and name what is missing (their clips shape the game: a build tree
#            that only built the tool played another battle than the other)
check=$1 tool=$2
scratch=$(mktemp -d) || exit 1
trap 'rm -rf "$scratch"' EXIT
. "$(dirname "$0")/tool-checks.sh"
kinds="3 56 57 58 59 60 61 62 63 104 64 65 66 67 68 69"
lamps="76 77"

value() { sed -n "s/^$2 //p" "$1"; }

# check_layout FILE TURNS: the documented lines in their order.
check_layout() {
    awk -v turns=$2 -v kinds="$kinds" -v lamps="$lamps" '
        BEGIN { want = "seed turns"; n = split(kinds, k, " "); for (i = 1; i <= n; i++) want = want " turret:" k[i]
                n = split(lamps, l, " "); for (i = 1; i <= n; i++) want = want " lamp:" l[i]
                want = want " other-kills kills enemies enemies-alive enemy-hit-points turrets-standing turret-hit-points barracks-hp srands cs" }
        /^ERROR - / { next }
        /^turret / { if ($0 !~ /^turret [0-9]+ placed [0-9]+ shots [0-9]+ kills [0-9]+$/) { print "bad line: " $0; bad = 1 }
                     keys = keys " turret:" $2; next }
        /^lamp / { if ($0 !~ /^lamp [0-9]+ placed [0-9]+ lit-turns [0-9]+$/) { print "bad line: " $0; bad = 1 }
                   keys = keys " lamp:" $2; next }
        { if (NF != 2 || $2 !~ /^-?[0-9]+$/) { print "bad line: " $0; bad = 1 }; keys = keys " " $1 }
        /^turns / { if ($2 != turns) { print "turns " $2; bad = 1 } }
        END { if (substr(keys, 2) != want) { print "lines:" keys; print "want:  " want; bad = 1 }; exit bad }' "$1" ||
        { cat "$1"; exit 1; }
}

case $check in
runs)
    "$tool" battle --seed 5 > "$scratch/a" || { echo "exit code $?"; exit 1; }
    "$tool" battle --turns 900 --seed 5 > "$scratch/b" || { echo "exit code $?"; exit 1; }
    diff -u "$scratch/a" "$scratch/b" || { echo "two runs differ"; exit 1; }
    check_layout "$scratch/a" 900
    for k in $kinds; do
        grep -Eq "^turret $k placed [1-9][0-9]* shots [1-9][0-9]* kills" "$scratch/a" ||
            { echo "turret kind $k was not placed or never fired"; cat "$scratch/a"; exit 1; }
    done
    for k in $lamps; do
        grep -Eq "^lamp $k placed 1 lit-turns [1-9]" "$scratch/a" ||
            { echo "lamp $k never lit a target"; cat "$scratch/a"; exit 1; }
    done
    # The turrets kill, the enemies hurt the fortress, and the kills add up.
    kills=$(value "$scratch/a" kills)
    credited=$(awk '/^turret /{ s += $8 } END { print s + 0 }' "$scratch/a")
    other=$(value "$scratch/a" other-kills)
    [ "$credited" -ge 1 ] && [ $((credited + other)) -eq "$kills" ] ||
        { echo "kills $kills, credited $credited, other $other"; cat "$scratch/a"; exit 1; }
    [ "$(value "$scratch/a" enemies)" -eq 30 ] || { echo "not 30 enemies came"; exit 1; }
    [ "$(value "$scratch/a" srands)" -gt 0 ] || { echo "no synchronised draw"; exit 1; }
    # Another seed: another battle, with as many lines.
    "$tool" battle --seed 6 --turns 900 > "$scratch/c" || { echo "exit code $?"; exit 1; }
    check_layout "$scratch/c" 900
    cmp -s "$scratch/a" "$scratch/c" && { echo "seeds 5 and 6 printed the same battle"; exit 1; }
    # A short run stops where it is told.
    "$tool" battle --seed 5 --turns 40 > "$scratch/d" || { echo "exit code $?"; exit 1; }
    check_layout "$scratch/d" 40
    ;;
usage)
    "$tool" battle --help > "$scratch/out" || { echo "--help gave $?"; exit 1; }
    grep -q '^  battle --seed S \[--turns N\] \[--png FILE\]' "$scratch/out" || { echo "no battle usage"; exit 1; }
    expect_usage_error "$tool" battle
    expect_usage_error "$tool" battle --turns 10
    expect_usage_error "$tool" battle --seed
    expect_usage_error "$tool" battle --seed -1
    expect_usage_error "$tool" battle --seed 2147483648
    expect_usage_error "$tool" battle --seed 1x
    expect_usage_error "$tool" battle --seed 1 --seed 2
    expect_usage_error "$tool" battle --seed 1 --turns 0
    expect_usage_error "$tool" battle --seed 1 --turns 1000001
    expect_usage_error "$tool" battle --seed 1 --png ""
    expect_usage_error "$tool" battle --seed 1 --png dir/
    expect_usage_error "$tool" battle --seed 1 --attack 3
    ;;
picture)
    out=$3
    mkdir -p "$out" || exit 1
    rm -f "$out/battle.png"
    "$tool" battle --seed 5 --turns 600 --png "$out/battle.png" > "$scratch/drawn" || { echo "exit code $?"; exit 1; }
    "$tool" battle --seed 5 --turns 600 > "$scratch/plain" || { echo "exit code $?"; exit 1; }
    diff -u "$scratch/plain" "$scratch/drawn" || { echo "drawing changed the game"; exit 1; }
    [ "$(head -c 8 "$out/battle.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || { echo "not a PNG"; exit 1; }
    [ "$(head -c 24 "$out/battle.png" | tail -c 8 | od -An -tx1 | tr -d ' \n')" = 0000040000000300 ] ||
        { echo "not 1024x768"; exit 1; }
    "$tool" battle --seed 5 --turns 2 --png "$scratch/missing/battle.png" > "$scratch/out" 2> "$scratch/err"
    r=$?
    [ $r -eq 1 ] && grep -q "cindervale-tool: battle: $scratch/missing/battle.png: cannot be written" "$scratch/err" ||
        { echo "an unwritable picture gave $r"; cat "$scratch/err"; exit 1; }
    echo "picture $out/battle.png"
    ;;
builds)
    other=$3
    [ -x "$other" ] || { echo "no other build at $other: skipped"; exit 77; }
    "$tool" battle --seed 5 > "$scratch/a" || { echo "$tool: exit $?"; exit 1; }
    "$other" battle --seed 5 > "$scratch/b" || { echo "$other: exit $?"; exit 1; }
    diff -u "$scratch/a" "$scratch/b" || { echo "the two builds differ"; exit 1; }
    ;;
resources)
    mkdir "$scratch/bare" "$scratch/bare/resources" && cp "$tool" "$scratch/bare/" || exit 1
    bare="$scratch/bare/$(basename "$tool")"
    for run in "battle --seed 5 --turns 40" "replay --mode 0 --type 3 --seed 7 --turns 5"; do
        $bare $run > "$scratch/out" 2> "$scratch/err"
        r=$?
        [ $r -eq 1 ] && grep -q "^cindervale-tool: ${run%% *}: models missing from $scratch/bare/resources: .*barracks\.vqb2" "$scratch/err" ||
            { echo "$run without models gave $r"; cat "$scratch/err"; exit 1; }
    done
    # With its models the same battle passes.
    "$tool" battle --seed 5 --turns 40 > "$scratch/out" 2> "$scratch/err" || { echo "exit code $?"; cat "$scratch/err"; exit 1; }
    if grep -q "models missing" "$scratch/err"; then cat "$scratch/err"; exit 1; fi
    ;;
*)
    echo "unknown check $check"; exit 2
    ;;
esac
