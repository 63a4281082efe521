# Sourced by the scripts: common build environment.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# A clone in another folder still hits the cache.
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
jobs=$(nproc 2>/dev/null || echo 4)
