#!/bin/sh
# Two network namespaces joined by a veth pair on 10.213.7.0/24, with 5% of
# the packets arriving at the second side dropped by nftables.
#
#   netns-pair.sh up TAG     make cvTAGa (10.213.7.1, link cvTAGa) and
#                            cvTAGb (10.213.7.2, link cvTAGb); TAG is the
#                            caller's process id, so parallel runs differ and
#                            a pair left by a killed run can be told apart
#   netns-pair.sh down TAG   end what runs in them and remove both (their
#                            links and rules go with them)
#   netns-pair.sh sweep      remove the pairs whose run's process is gone
#
# `up` exits 77 with a "SKIP: ..." line where the pair cannot be made (not
# root, no ip or nft, no veth), having removed what it made.
action="$1"
tag="$2"
a="cv${tag}a"
b="cv${tag}b"

# What still runs inside goes first: a namespace outlives its deletion while
# a process holds it.
down() {
    for n in "$a" "$b"; do
        for p in $(ip netns pids "$n" 2>/dev/null); do kill -9 "$p" 2>/dev/null; done
    done
    ip netns del "$a" 2>/dev/null
    ip netns del "$b" 2>/dev/null
    return 0
}

skip() {
    echo "SKIP: network namespaces with a veth pair and nftables cannot be made here ($1)"
    down
    exit 77
}

case "$action" in
up)
    [ -n "$tag" ] || { echo "netns-pair.sh up needs a tag" >&2; exit 2; }
    command -v ip >/dev/null || skip "no ip command"
    command -v nft >/dev/null || skip "no nft command"
    ip netns add "$a" 2>/dev/null || skip "ip netns add failed"
    ip netns add "$b" 2>/dev/null || skip "ip netns add failed"
    ip link add "$a" type veth peer name "$b" 2>/dev/null || skip "no veth"
    ip link set "$a" netns "$a" && ip link set "$b" netns "$b" || skip "cannot move the veth ends"
    # No "brd": the session works out the broadcast address from address and mask.
    ip -n "$a" addr add 10.213.7.1/24 dev "$a" && ip -n "$b" addr add 10.213.7.2/24 dev "$b" || skip "cannot address"
    for n in "$a" "$b"; do ip -n "$n" link set lo up || skip "cannot bring lo up"; done
    ip -n "$a" link set "$a" up && ip -n "$b" link set "$b" up || skip "cannot bring the link up"
    ip netns exec "$b" nft -f - <<NFT || skip "nftables refused the loss rule"
table inet cvloss {
  chain input {
    type filter hook input priority 0; policy accept;
    iifname "$b" numgen random mod 100 < 5 drop
  }
}
NFT
    ;;
down)
    [ -n "$tag" ] || { echo "netns-pair.sh down needs a tag" >&2; exit 2; }
    down
    ;;
sweep)
    command -v ip >/dev/null || exit 0
    for n in $(ip netns list 2>/dev/null | sed -n 's/^cv\([0-9][0-9]*\)[ab]\( .*\)\{0,1\}$/\1/p' | sort -u); do
        kill -0 "$n" 2>/dev/null || { a="cv${n}a"; b="cv${n}b"; down; }
    done
    ;;
*)
    echo "usage: netns-pair.sh up TAG | down TAG | sweep" >&2
    exit 2
    ;;
esac
exit 0
