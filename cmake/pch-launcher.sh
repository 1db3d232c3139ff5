#!/bin/sh
# Compiles a precompiled header, then writes <header>.gch.sum with a checksum of it. ccache
# (CCACHE_PCH_EXTSUM) then hashes that small file in each compile that uses the header,
# instead of the whole header of a few hundred MB. A failed compile leaves no stale checksum.
out=
previous=
for arg in "$@"; do
    [ "$previous" = "-o" ] && out=$arg
    previous=$arg
done
case "$out" in
*.gch)
    rm -f "$out.sum"
    "$@" || exit
    sha1sum < "$out" > "$out.sum"
    ;;
*) exec "$@" ;;
esac
