# Shared by the cindervale-tool checks; sourced, with $scratch set.

# expect_usage_error TOOL ARGS...: the tool refuses the arguments with exit 2,
# prints nothing on standard output and the usage on standard error.
expect_usage_error() {
    tool_=$1
    shift
    "$tool_" "$@" > "$scratch/out" 2> "$scratch/err"
    r=$?
    [ $r -eq 2 ] || { echo "'$*' gave $r"; exit 1; }
    [ -s "$scratch/out" ] && { echo "'$*' printed to standard output"; exit 1; }
    grep -q '^usage: cindervale-tool' "$scratch/err" || { echo "'$*' printed no usage"; exit 1; }
}
