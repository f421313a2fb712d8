#!/bin/sh
# Installs the kernel under a fresh prefix and builds the C host against
# the installed copy, as a host's own build would, then runs it.
# Arguments: build directory, source directory of the host, C compiler.
set -e
build=$1
src=$2
cc=${3:-cc}
prefix=$(mktemp -d /tmp/qk_host_prefix_XXXXXX)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
$cc -std=c99 -Wall -Wextra -pedantic -Werror -o "$prefix/host" "$src/host.c" $(pkg-config --cflags --libs qkkernel)
"$prefix/host"
