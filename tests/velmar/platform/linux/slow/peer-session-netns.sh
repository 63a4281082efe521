#!/bin/sh
# Two local peer sessions in two network namespaces joined by a veth pair,
# with 5% of the packets arriving at one side dropped by nftables: the
# joiner finds the host by broadcast, every reliable turn comes back in order
# and most unreliable ones do. Skips (77) where namespaces cannot be made.
probe="$1"
pair="$2"
a="cv$$a"; b="cv$$b"
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null
    sh "$pair" down $$
}
trap cleanup EXIT INT TERM
sh "$pair" sweep
sh "$pair" up $$ || exit $?
port=45123
ip netns exec "$a" "$probe" server "$port" &
server=$!
ip netns exec "$b" "$probe" client "$port" 300
status=$?
wait "$server"
serverStatus=$?
server=
[ "$status" -eq 0 ] || { echo "client failed ($status)"; exit 1; }
[ "$serverStatus" -eq 0 ] || { echo "server failed ($serverStatus)"; exit 1; }
echo "ok"
