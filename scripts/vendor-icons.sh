#!/usr/bin/env bash
# Copies Phosphor icons (MIT) into assets/icons/{regular,fill,bold}/NAME.svg.
# Usage: scripts/vendor-icons.sh NAME...   (names as in the Phosphor set: "user", "gear", ...)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
version=2.1.1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm pack "@phosphor-icons/core@$version" --silent >/dev/null && tar xzf ./*.tgz)
src="$work/package/assets"
mkdir -p "$root/assets/icons"/{regular,fill,bold}
cp "$work/package/LICENSE" "$root/assets/icons/LICENSE"
for name in "$@"; do
    cp "$src/regular/$name.svg" "$root/assets/icons/regular/$name.svg"
    cp "$src/fill/$name-fill.svg" "$root/assets/icons/fill/$name.svg"
    cp "$src/bold/$name-bold.svg" "$root/assets/icons/bold/$name.svg"
done
