# Sourced by the build scripts: one compiler cache serves every checkout, clone
# and build folder on the machine ($root is the checkout being built).
# Paths are hashed relative to the checkout,
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
# the debug information of the sanitizer builds (which names the build folder)
# does not keep a clone in another folder from using an entry,
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
# and the cache holds a release build and both sanitizer builds with room to spare.
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"
