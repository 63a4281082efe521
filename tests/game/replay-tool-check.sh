#!/bin/sh
# replay-tool-check.sh runs|recorded|usage|network|survival|builds TOOL DIR [OTHER-TOOL]
# replay-tool-check.sh picture TOOL DIR DIR2
# Runs cindervale-tool replay with the scripts in DIR (ReplayToolTest*.actions):
#   runs      the same arguments print the same lines and the same trace; the
#             lines keep their documented form; the checksum history moves
#   recorded  a solo game prints what ReplayToolTest.golden recorded (every build)
#   builds    the sanitised and the optimised build print the same lines and trace
#   usage     --help, wrong arguments (exit 2), bad scripts and files (exit 1)
#   survival  a survival game walled in by ReplayToolTest-fortress.actions whose
#             attack starts at turn 30 (--attack), for 3,600 turns, twice: the same
#             lines and trace; level 1's squads come when and where the wave
#             planner's plan sends them; the enemies hurt the fortress, and those
#             that reach the barracks attack it
#   picture   the same game's picture after 1,200 turns (DIR2/wave.png, for a
#             person to look at); drawing changes nothing of the game
#   network   two processes in a local network session on 127.0.0.1 print the
#             same (moving) checksum history and summary; one extra synchronised
#             draw on one side ends the session out of sync (2250, and 2251 before
#             turn 10)
check=$1 tool=$2 dir=$3
scratch=$(mktemp -d) || exit 1
pids=
trap 'for p in $pids; do kill $p 2>/dev/null; done; rm -rf "$scratch"' EXIT
. "$(dirname "$0")/tool-checks.sh"
solo="$dir/ReplayToolTest-solo.actions"
pair="$dir/ReplayToolTest.actions"
game="--mode 0 --type 3 --seed 7 --turns 300"

# check_layout FILE TURNS: the turn lines 0..TURNS-1 in order, then the summary keys in order.
check_layout() {
    awk -v turns=$2 '
        /^turn / {
            if ($0 !~ /^turn [0-9]+ srands [0-9]+ cs -?[0-9]+$/ || $2 != next_turn) { print "bad turn line: " $0; bad = 1 }
            next_turn++; next
        }
        /^ERROR - / { next }
        { keys = keys " " $1 }
        END {
            if (next_turn != turns) { print next_turn " turn lines"; bad = 1 }
            want = " mode type seed players turns phase level placed removed explosions water spawned refused explosion-hits characters alive hit-points enemies enemies-alive kills from-south from-north from-east from-west near-barracks barracks-attackers barracks-hp barracks-max-hp damaged-blocks blocks digest srands cs"
            if (keys != want && keys != want " session-ended desync-turn") { print "summary keys:" keys; bad = 1 }
            exit bad
        }' "$1" || { cat "$1"; exit 1; }
}

# check_moving FILE: srands and cs take several values over the turns, so two
# worlds that drifted apart cannot print the same history.
check_moving() {
    srands_values=$(awk '/^turn /{print $4}' "$1" | sort -u | wc -l)
    cs_values=$(awk '/^turn /{print $6}' "$1" | sort -u | wc -l)
    [ "$srands_values" -ge 3 ] && [ "$cs_values" -ge 100 ] ||
        { echo "a history that hardly moves: $srands_values srands and $cs_values cs values"; exit 1; }
}

# check_characters FILE COUNT: COUNT characters in the world, the blasts hit
# some and not all of them are alive.
check_characters() {
    grep -qx "characters $2" "$1" || { echo "not $2 characters"; cat "$1"; exit 1; }
    alive=$(sed -n 's/^alive //p' "$1")
    hits=$(sed -n 's/^explosion-hits //p' "$1")
    [ "$alive" -ge 1 ] && [ "$alive" -lt "$2" ] && [ "$hits" -ge 3 ] ||
        { echo "no character was crushed or hit: alive $alive, hits $hits"; exit 1; }
}

# start_host OUT ERR ARGS...: a host on a free port in the background; sets $port.
start_host() {
    out=$1 err=$2
    shift 2
    "$tool" replay "$@" --listen 0 --wait 60 > "$out" 2> "$err" &
    host_pid=$!
    pids="$pids $host_pid"
    port=
    for i in $(seq 1 200); do
        port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9][0-9]*\).*/\1/p' "$err" | head -n 1)
        [ -n "$port" ] && return 0
        sleep 0.05
    done
    echo "the host named no port"; cat "$err"; exit 1
}

# pair_run NAME HOSTARGS -- PEERARGS: host and peer; exit codes in $host_rc $peer_rc.
pair_run() {
    name=$1
    host_args=$2
    peer_args=$3
    start_host "$scratch/$name.host" "$scratch/$name.host.err" $game --actions "$pair" $host_args
    "$tool" replay $game --actions "$pair" --connect "$port" --player 2 --wait 60 $peer_args \
        > "$scratch/$name.peer" 2> "$scratch/$name.peer.err"
    peer_rc=$?
    wait $host_pid
    host_rc=$?
}

fortress="$dir/ReplayToolTest-fortress.actions"
# The survival game of the acceptance: flat plains, the barracks walled in, the
# attack from turn 30.
battle="--mode 0 --type 6 --seed 7 --actions $fortress --attack 30"
attack_turn=30

# summary_value FILE KEY
summary_value() {
    sed -n "s/^$2 //p" "$1"
}

case $check in
survival)
    "$tool" replay $battle --turns 3600 --trace "$scratch/trace.a" > "$scratch/a" || { echo "exit code $?"; exit 1; }
    "$tool" replay $battle --turns 3600 --trace "$scratch/trace.b" > "$scratch/b" || { echo "exit code $?"; exit 1; }
    diff -u "$scratch/a" "$scratch/b" > "$scratch/diff" || { head -n 40 "$scratch/diff"; echo "two runs differ"; exit 1; }
    diff -u "$scratch/trace.a" "$scratch/trace.b" > "$scratch/diff" ||
        { head -n 40 "$scratch/diff"; echo "two traces differ"; exit 1; }
    check_layout "$scratch/a" 3600
    check_moving "$scratch/a"
    grep -qx 'placed 72' "$scratch/a" && grep -qx 'level 1' "$scratch/a" && grep -qx 'phase 5' "$scratch/a" ||
        { echo "the fortress or the level"; cat "$scratch/a"; exit 1; }
    # Level 1 of the plan: 22 squads of type 4 at 1, 6, ..., 106 seconds of the
    # attack, at 30 turns a second: each comes in the turn that carries the
    # level time past its time. The attack's own turn is its first (level time
    # 1/30 after it), so time t is reached in turn start + 30 t - 1, and the
    # step after it when the float sum falls short of t; first its "do level
    # action" line, then the squad's line with its type, spread 4 and no
    # leader, support or commander. Nothing else is deployed.
    awk -v start=$attack_turn '
        /^>> start turn / { turn = $4; next }
        /^do level action / {
            if (pending) { print "level action " index_seen - 1 " sent no squad"; bad = 1 }
            want = start + 30 * (1 + 5 * index_seen)
            if ($4 != index_seen) { print "level action " $4 ", expected " index_seen; bad = 1 }
            if (turn != want - 1 && turn != want) { print "level action " $4 " at turn " turn ", expected " want - 1 " or " want; bad = 1 }
            index_seen++; pending = 1; next
        }
        /send enemy squad/ {
            if (!pending || $0 !~ /^send enemy squad - 4, 4, 0, 0, 0 -- [0-9]+$/) { print "unplanned: " $0; bad = 1 }
            pending = 0; squads++; next
        }
        /^deploy / { print "a random deployment in a planned level: " $0; bad = 1 }
        END {
            if (index_seen != 22 || squads != 22) { print index_seen " level actions, " squads " squads"; bad = 1 }
            exit bad
        }' "$scratch/trace.a" || { echo "the squads of level 1"; exit 1; }
    # F(1) = 1: one warrior a squad, all from the one edge that level 1 allows
    # (a few in its corners are near a second edge too, never all of them).
    [ "$(summary_value "$scratch/a" enemies)" = 22 ] || { echo "not 22 enemies"; cat "$scratch/a"; exit 1; }
    edges=0
    for edge in south north east west; do
        [ "$(summary_value "$scratch/a" from-$edge)" = 22 ] && edges=$((edges + 1))
    done
    [ $edges = 1 ] || { echo "the enemies came from $edges edges"; cat "$scratch/a"; exit 1; }
    # The fortress takes damage: a wall block or the barracks.
    hp=$(summary_value "$scratch/a" barracks-hp)
    max=$(summary_value "$scratch/a" barracks-max-hp)
    damaged=$(summary_value "$scratch/a" damaged-blocks)
    [ "$hp" -lt "$max" ] || [ "$damaged" -ge 1 ] || { echo "no block of the fortress lost hit points"; cat "$scratch/a"; exit 1; }
    # Enemies reach the barracks and attack it, and it loses hit points.
    near=$(summary_value "$scratch/a" near-barracks)
    attackers=$(summary_value "$scratch/a" barracks-attackers)
    [ "$near" -ge 1 ] && [ "$attackers" -ge 1 ] && [ "$hp" -lt "$max" ] ||
        { echo "the enemies did not attack the barracks: $near came near, $attackers attacked, hp $hp of $max"; cat "$scratch/a"; exit 1; }
    # Without the start-wave button the planner stays idle: no squad, no enemy.
    "$tool" replay --mode 0 --type 6 --seed 7 --actions "$fortress" --turns 600 --trace "$scratch/trace.idle" > "$scratch/idle" ||
        { echo "exit code $?"; exit 1; }
    grep -q 'send enemy squad\|^do level action' "$scratch/trace.idle" && { echo "squads came without an attack"; exit 1; }
    [ "$(summary_value "$scratch/idle" enemies)" = 0 ] || { echo "enemies came without an attack"; exit 1; }
    ;;
picture)
    out=$4
    mkdir -p "$out" || exit 1
    rm -f "$out/wave.png"
    "$tool" replay $battle --turns 1200 --png "$out/wave.png" > "$scratch/drawn" || { echo "exit code $?"; exit 1; }
    "$tool" replay $battle --turns 1200 > "$scratch/plain" || { echo "exit code $?"; exit 1; }
    diff -u "$scratch/plain" "$scratch/drawn" || { echo "drawing changed the game"; exit 1; }
    [ "$(head -c 8 "$out/wave.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || { echo "not a PNG"; exit 1; }
    [ "$(head -c 24 "$out/wave.png" | tail -c 8 | od -An -tx1 | tr -d ' \n')" = 0000040000000300 ] || { echo "not 1024x768"; exit 1; }
    [ "$(summary_value "$scratch/drawn" enemies-alive)" -ge 1 ] || { echo "no enemy in the picture's world"; exit 1; }
    # A picture that cannot be written fails the run and says why.
    "$tool" replay --mode 0 --type 6 --seed 7 --turns 2 --png "$scratch/missing/wave.png" > "$scratch/out" 2> "$scratch/err"
    r=$?
    [ $r -eq 1 ] && grep -q "cindervale-tool: replay: $scratch/missing/wave.png: cannot be written" "$scratch/err" ||
        { echo "an unwritable picture gave $r"; cat "$scratch/err"; exit 1; }
    echo "picture $out/wave.png"
    ;;
runs)
    "$tool" replay $game --actions "$solo" --trace "$scratch/trace.a" > "$scratch/a" || { echo "exit code $?"; exit 1; }
    "$tool" replay --turns 300 --actions "$solo" --seed 7 --trace "$scratch/trace.b" --type 3 --mode 0 > "$scratch/b" ||
        { echo "exit code $?"; exit 1; }
    diff -u "$scratch/a" "$scratch/b" || { echo "two runs differ"; exit 1; }
    diff -u "$scratch/trace.a" "$scratch/trace.b" > /dev/null || { echo "two traces differ"; exit 1; }
    check_layout "$scratch/a" 300
    grep -qx 'placed 9' "$scratch/a" && grep -qx 'explosions 2' "$scratch/a" && grep -qx 'water 1' "$scratch/a" &&
        grep -qx 'spawned 5' "$scratch/a" || { echo "the scripted operations did not all run"; cat "$scratch/a"; exit 1; }
    check_moving "$scratch/a"
    check_characters "$scratch/a" 6
    # The fall: the tower's top cell is empty when it is probed.
    grep -qx 'refused 1' "$scratch/a" || { echo "the tower did not fall"; cat "$scratch/a"; exit 1; }
    # The trace: each turn's start and the actions as they ran (a frame that
    # waits for its turn traces that turn's start too).
    [ "$(grep '^>> start turn ' "$scratch/trace.a" | sort -u | wc -l)" -eq 300 ] || { echo "trace: start lines"; exit 1; }
    grep -q '^>> action 1 by player 1 -- params = 4.000000, 30.000000, 7.000000, 50.000000, 0.000000$' "$scratch/trace.a" ||
        { echo "trace: the water action"; exit 1; }
    # Each operation that ran traced its line.
    [ "$(grep -c '^1 add block (1)$' "$scratch/trace.a")" -eq 9 ] &&
        [ "$(grep -c '^1 remove block (1)$' "$scratch/trace.a")" -eq 4 ] &&
        [ "$(grep -c '^1 spawn character [0-9]* at ' "$scratch/trace.a")" -eq 5 ] &&
        grep -q '^1 explode at 44, 8, 44 radius 300$' "$scratch/trace.a" &&
        grep -q '^1 release water at 30, 7, 50$' "$scratch/trace.a" || { echo "trace: the operations' lines"; exit 1; }
    # Without the script the world stays as generated; another seed is another world.
    "$tool" replay $game > "$scratch/none" || exit 1
    "$tool" replay --mode 0 --type 3 --seed 8 --turns 300 > "$scratch/other" || exit 1
    check_layout "$scratch/none" 300
    [ "$(grep '^digest' "$scratch/a")" != "$(grep '^digest' "$scratch/none")" ] || { echo "the script changed nothing"; exit 1; }
    [ "$(grep '^digest' "$scratch/none")" != "$(grep '^digest' "$scratch/other")" ] || { echo "two seeds, one world"; exit 1; }
    grep -qx 'placed 0' "$scratch/none" && grep -qx 'characters 1' "$scratch/none" && grep -qx 'alive 1' "$scratch/none" &&
        grep -qx 'hit-points 200' "$scratch/none" || { echo "the unscripted game"; cat "$scratch/none"; exit 1; }
    grep -qx 'phase 5' "$scratch/none" || { echo "placing the barracks did not start the battle"; exit 1; }
    # Every mode runs and is in the battle phase, with or without a barracks;
    # a barracks' four corner guns draw their two idle timers each when they
    # are made (8 draws). Arena has no barracks; its character has half the
    # hit points and starts at a drawn cell (2 draws); its battle runs the wave
    # planner, whose first random deployment draws 6 (the count; the squad's
    # type, a side and a cell on it with no attack directions, the leader
    # chance) and sends nothing at planner level 0. The two-player arena world
    # of type 3, seed 7 has 17 equipment, 7 turret and 5 health pads, each
    # spawning its item in the first turn: 2 draws for an equipment or turret
    # item (its spin, then the pick), 1 for a health crate, 53 in all.
    for mode in 1 2 3 4; do
        "$tool" replay --mode $mode --type 3 --seed 7 --turns 20 > "$scratch/mode" || { echo "mode $mode: exit $?"; exit 1; }
        check_layout "$scratch/mode" 20
        hp=200 draws=8
        [ $mode = 4 ] && hp=100 draws=61
        grep -qx "mode $mode" "$scratch/mode" && grep -qx 'phase 5' "$scratch/mode" &&
            grep -qx "hit-points $hp" "$scratch/mode" && grep -qx "turn 0 srands $draws cs .*" "$scratch/mode" ||
            { echo "mode $mode"; cat "$scratch/mode"; exit 1; }
    done
    ;;
builds)
    # The other build's tool ($4), when that build exists, prints the same
    # lines and the same trace for a two-player script run alone by player 1,
    # and for the survival battle, whose enemies search paths, aim and fight
    # in floats.
    other=$4
    [ -x "$other" ] || { echo "no other build at $other: skipped"; exit 77; }
    for t in "$tool" "$other"; do
        side=$(basename "$(dirname "$t")")
        "$t" replay $game --actions "$solo" --trace "$scratch/trace" > "$scratch/out" || { echo "$t: exit $?"; exit 1; }
        cat "$scratch/out" "$scratch/trace" > "$scratch/all.$side"
        "$t" replay $battle --turns 3600 --trace "$scratch/trace" > "$scratch/out" || { echo "$t: exit $?"; exit 1; }
        cat "$scratch/out" "$scratch/trace" > "$scratch/battle.$side"
    done
    diff -u "$scratch"/all.* > "$scratch/diff" || { head -n 40 "$scratch/diff"; echo "the two builds differ"; exit 1; }
    diff -u "$scratch"/battle.* > "$scratch/diff" || { head -n 40 "$scratch/diff"; echo "the two builds differ in the battle"; exit 1; }
    ;;
recorded)
    # ReplayToolTest.golden was recorded once from the tool; the sanitised and
    # the optimised build must both print it.
    "$tool" replay $game --actions "$solo" > "$scratch/all" || { echo "exit code $?"; exit 1; }
    diff -u "$dir/ReplayToolTest.golden" "$scratch/all" || { echo "the replay differs from the recorded one"; exit 1; }
    ;;
usage)
    "$tool" replay --help > "$scratch/out" || { echo "--help gave $?"; exit 1; }
    grep -q 'replay --mode M --type T --seed S --turns N' "$scratch/out" || { echo "usage does not describe replay"; exit 1; }
    grep -q 'TURN PLAYER place X Y Z TYPE' "$scratch/out" || { echo "usage does not describe the script"; exit 1; }
    grep -q -- '--attack TURN: player 1 presses the start-wave button' "$scratch/out" || { echo "usage does not describe --attack"; exit 1; }
    for a in "replay" "replay --mode 0 --type 3 --seed 7" "replay --mode 5 --type 3 --seed 7 --turns 5" \
        "replay --mode 0 --type 10 --seed 7 --turns 5" "replay --mode 0 --type 3 --seed -1 --turns 5" \
        "replay --mode 0 --type 3 --seed 7 --turns 0" "replay --mode 0 --type 3 --seed 7 --turns x" \
        "replay --mode 0 --mode 1 --type 3 --seed 7 --turns 5" "replay --mode 0 --type 3 --seed 7 --turns 5 extra" \
        "replay --mode 0 --type 3 --seed 7 --turns 5 --listen 1 --connect 2 --player 2" \
        "replay --mode 0 --type 3 --seed 7 --turns 5 --connect 2" \
        "replay --mode 0 --type 3 --seed 7 --turns 5 --player 2" \
        "replay --mode 0 --type 3 --seed 7 --turns 5 --connect 2 --player 1" \
        "replay --mode 0 --type 3 --seed 7 --turns 5 --listen 70000" \
        "replay --mode 0 --type 3 --seed 7 --turns 5 --peers 2" \
        "replay --mode 0 --type 3 --seed 7 --turns 5 --wait 5" \
        "replay --mode 0 --type 3 --seed 7 --turns 5 --extra-draw -1" \
        "replay --mode 0 --type 3 --seed 7 --turns 5 --attack 5" "replay --mode 0 --type 3 --seed 7 --turns 5 --attack -1" \
        "replay --mode 0 --type 3 --seed 7 --turns 5 --attack 1 --attack 2" \
        "replay --mode 0 --type 3 --seed 7 --turns 5 --png" "replay --mode 0 --type 3 --seed 7 --turns 5 --png /tmp/" \
        "replay --mode 0 --type 3 --seed 7 --turns 5 --trace" "replay --mode 0 --type 3 --seed 7 --turns 5 --actions /tmp/" \
        "replay --mode 0 --type 3 --seed 7 --turns 5 --online 127.0.0.1 --listen 0" \
        "replay --mode 0 --type 3 --seed 7 --turns 5 --online 127.0.0.1 --connect 2 --player 2" \
        "replay --mode 0 --type 3 --seed 7 --turns 5 --players 2" \
        "replay --mode 0 --type 3 --seed 7 --turns 5 --online 127.0.0.1 --players 5" \
        "replay --mode 0 --type 3 --seed 7 --turns 5 --online :5058" \
        "replay --mode 0 --type 3 --seed 7 --turns 5 --online 127.0.0.1:0"; do
        expect_usage_error "$tool" $a
    done
    # expect_failure WHAT ARGS...: exit 1, the reason on standard error, nothing else printed.
    expect_failure() {
        what=$1
        shift
        "$tool" replay "$@" > "$scratch/out" 2> "$scratch/err"
        r=$?
        [ $r -eq 1 ] || { echo "'$*' gave $r"; exit 1; }
        grep -q "$what" "$scratch/err" || { echo "'$*': no \"$what\""; cat "$scratch/err"; exit 1; }
        grep -q '^turn ' "$scratch/out" && { echo "'$*' ran turns"; exit 1; }
        return 0
    }
    printf '# fine\n1 1 remove 1 1 1\n2 1 explode 1 1 1\n' > "$scratch/bad"
    expect_failure "bad: line 3: needs explode X Y Z RADIUS" --mode 0 --type 3 --seed 7 --turns 5 --actions "$scratch/bad"
    printf '4 1 remove 1 1 1\n' > "$scratch/late"
    expect_failure "line 1: turn 4 is past the last turn 3" --mode 0 --type 3 --seed 7 --turns 4 --actions "$scratch/late"
    expect_failure "line 14: player 2 is not in this game" $game --actions "$pair"
    expect_failure "cannot read /nonexistent/actions" $game --actions /nonexistent/actions
    expect_failure "cannot write the trace /nonexistent/dir/trace" $game --trace /nonexistent/dir/trace
    # A trace that cannot be written in full fails the run.
    "$tool" replay --mode 0 --type 3 --seed 7 --turns 5 --trace /dev/full > /dev/null 2> "$scratch/err"
    r=$?
    [ $r -eq 1 ] && grep -q "cannot write the trace /dev/full" "$scratch/err" || { echo "/dev/full gave $r"; cat "$scratch/err"; exit 1; }
    # Nobody listens on the port of a host that has just gone.
    "$tool" replay --mode 0 --type 3 --seed 7 --turns 5 --listen 0 --wait 1 > /dev/null 2> "$scratch/gone.err"
    gone=$(sed -n 's/.*127\.0\.0\.1:\([0-9][0-9]*\).*/\1/p' "$scratch/gone.err" | head -n 1)
    grep -q "timed out waiting for 1 more player" "$scratch/gone.err" || { echo "host: no time-out"; cat "$scratch/gone.err"; exit 1; }
    expect_failure "cannot reach a host on 127.0.0.1:$gone" --mode 0 --type 3 --seed 7 --turns 5 --connect "$gone" --player 2 --wait 1
    ;;
network)
    pair_run same "" ""
    [ $host_rc -eq 0 ] && [ $peer_rc -eq 0 ] || { echo "exit codes $host_rc $peer_rc"; cat "$scratch/same.host.err" "$scratch/same.peer.err"; exit 1; }
    check_layout "$scratch/same.host" 300
    diff -u "$scratch/same.host" "$scratch/same.peer" || { echo "the two players' games differ"; exit 1; }
    grep -qx 'players 2' "$scratch/same.host" && grep -qx 'placed 9' "$scratch/same.host" &&
        grep -qx 'explosions 2' "$scratch/same.host" && grep -qx 'water 1' "$scratch/same.host" &&
        grep -qx 'spawned 5' "$scratch/same.host" ||
        { echo "not every scripted operation ran"; cat "$scratch/same.host"; exit 1; }
    check_moving "$scratch/same.host"
    check_characters "$scratch/same.host" 7
    grep -qx 'refused 1' "$scratch/same.host" || { echo "the tower did not fall"; exit 1; }

    # expect_desync NAME REASON: both sides ended; one at least with the
    # reason, saying so, and the other with it too or, when the first had
    # already left the session, with the departure's 44.
    expect_desync() {
        [ $host_rc -eq 1 ] && [ $peer_rc -eq 1 ] || { echo "$1: exit codes $host_rc $peer_rc"; exit 1; }
        out_of_sync=0
        for side in host peer; do
            reason=$(sed -n 's/^session-ended //p' "$scratch/$1.$side")
            case $reason in
            $2)
                grep -q "reason $2 (out of sync)" "$scratch/$1.$side.err" || { echo "$1: the $side said nothing"; cat "$scratch/$1.$side.err"; tail -n 3 "$scratch/$1.$side"; exit 1; }
                out_of_sync=1 ;;
            44) ;;
            *) echo "$1: the $side ended with reason '$reason', not $2 or 44"; cat "$scratch/$1.$side"; exit 1 ;;
            esac
            check_layout "$scratch/$1.$side" "$(grep -c '^turn ' "$scratch/$1.$side")"
        done
        [ $out_of_sync = 1 ] || { echo "$1: neither side ended out of sync"; exit 1; }
    }
    # drift_found NAME FIRST LAST: one side found the drift between FIRST and
    # LAST. The other may have ended on its word before comparing (-1), or,
    # on a loaded machine, compared a later turn first; never one before the draw.
    drift_found() {
        found=0
        for side in host peer; do
            turn=$(sed -n 's/^desync-turn //p' "$scratch/$1.$side")
            [ "$turn" = -1 ] && continue
            [ "$turn" -ge $2 ] || { echo "$1: the $side found a drift at turn $turn, before the draw"; exit 1; }
            [ "$turn" -le $3 ] && found=1
        done
        [ $found = 1 ] || { echo "$1: nobody found the drift between turns $2 and $3"; exit 1; }
    }
    # A draw on the host after turn 50: the checksums part from turn 51 on.
    pair_run late "--extra-draw 50" ""
    expect_desync late 2250
    drift_found late 51 60
    # Until the draw the two histories agree; after it they do not.
    grep '^turn ' "$scratch/late.host" | head -n 51 > "$scratch/late.host.before"
    grep '^turn ' "$scratch/late.peer" | head -n 51 > "$scratch/late.peer.before"
    diff -u "$scratch/late.host.before" "$scratch/late.peer.before" || { echo "late: parted before the draw"; exit 1; }
    # A draw on the peer after turn 3: the early variant.
    pair_run early "" "--extra-draw 3"
    expect_desync early 2251
    drift_found early 4 9
    ;;
*)
    echo "unknown check $check"
    exit 1
    ;;
esac
