#!/bin/sh
# The version qkkernel.pc gives a host is the one the program's banner
# shows (both come from the build's one version).
# Arguments: build directory, the program.
set -e
build=$1
program=$2
prefix=$(mktemp -d /tmp/qk_pc_prefix_XXXXXX)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
pc=$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --modversion qkkernel)
banner=$("$program" -help 2>&1 | sed -n 's/^#C QK version \([^ ]*\) build [0-9][0-9]*$/\1/p')
echo "qkkernel.pc: $pc, banner: $banner"
[ -n "$pc" ] && [ "$pc" = "$banner" ]
