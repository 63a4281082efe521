#!/bin/sh
# Two local peer sessions in two network namespaces joined by a veth pair,
# with 5% of the packets arriving at one side dropped by nftables: the
# joiner finds the host by broadcast, every reliable turn comes back in order
# and most unreliable ones do. Skips (77) where namespaces cannot be made.
probe="$1"
id=$$
a="cvpa$id"; b="cvpb$id"; va="cva$id"; vb="cvb$id"
skip() { echo "SKIP: network namespaces with a veth pair and nftables cannot be made here ($1)"; cleanup; exit 77; }
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null
    ip netns del "$a" 2>/dev/null
    ip netns del "$b" 2>/dev/null
}
trap cleanup EXIT INT TERM
command -v ip >/dev/null || skip "no ip command"
command -v nft >/dev/null || skip "no nft command"
ip netns add "$a" 2>/dev/null || skip "ip netns add failed"
ip netns add "$b" 2>/dev/null || skip "ip netns add failed"
ip link add "$va" type veth peer name "$vb" 2>/dev/null || skip "no veth"
ip link set "$va" netns "$a" && ip link set "$vb" netns "$b" || skip "cannot move the veth ends"
# No "brd": the session works out the broadcast address from address and mask.
ip -n "$a" addr add 10.213.7.1/24 dev "$va" && ip -n "$b" addr add 10.213.7.2/24 dev "$vb" || skip "cannot address"
for n in "$a" "$b"; do ip -n "$n" link set lo up; done
ip -n "$a" link set "$va" up && ip -n "$b" link set "$vb" up || skip "cannot bring the link up"
ip netns exec "$b" nft -f - <<NFT || skip "nftables refused the loss rule"
table inet cvloss {
  chain input {
    type filter hook input priority 0; policy accept;
    iifname "$vb" numgen random mod 100 < 5 drop
  }
}
NFT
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
