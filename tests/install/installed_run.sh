#!/usr/bin/env bash
# Installs the build tree $1 into a fresh prefix, then runs the installed program on the embedded default model from
# another folder, and checks that it reports version $2.
set -euo pipefail
build=$1
version=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix/usr" >/dev/null
cd "$prefix"
[ "$(usr/bin/centerline-sections --version)" = "centerline-sections $version" ]
usr/bin/centerline-sections --quiet --out "$prefix/out" >/dev/null
[ -f "$prefix/out/report.json" ]
echo "installed run: ok"
