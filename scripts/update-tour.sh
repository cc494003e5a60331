#!/usr/bin/env bash
# Refreshes the README's tour pictures in docs/tour/ from the screenshots the GUI tests rendered
# into build/artifacts/screenshots/ (run scripts/test.sh first). Needs ImageMagick's convert.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
shots="$root/build/artifacts/screenshots"
out="$root/docs/tour"

# picture in docs/tour/, screenshot it is made from, test that renders the screenshot
tour=(
    "instances clawsScreen-en-instances tst_claw_card"
    "provisioning clawsScreen-en-provisioning tst_claw_card"
    "chat chat-en-reply tst_chat_screen"
    "credentials configScreen-en-2-configured tst_config_screenshots"
    "storage cloudStorage-en-remotes tst_storage_screenshots"
    "deploy testDeployScreen-en-fresh tst_deploy_screen"
)

if ! command -v convert >/dev/null 2>&1; then
    echo "update-tour: ImageMagick's convert is missing (the package imagemagick, installed by scripts/setup.sh)" >&2
    exit 1
fi

missing=()
tests=()
for entry in "${tour[@]}"; do
    read -r _ shot test <<<"$entry"
    if [ ! -f "$shots/$shot.png" ]; then
        missing+=("$shot.png")
        tests+=("$test")
    fi
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "update-tour: not in build/artifacts/screenshots/: ${missing[*]}" >&2
    pattern=$(printf '%s\n' "${tests[@]}" | sort -u | sed 's/$/$/' | paste -sd '|')
    echo "update-tour: run scripts/test.sh first (or scripts/test.sh -R '$pattern')" >&2
    exit 1
fi

mkdir -p "$out"
for entry in "${tour[@]}"; do
    read -r name shot _ <<<"$entry"
    # At most 480 px wide; 256 colours without dithering keep the text sharp and the file small.
    # Without the metadata chunks (dates), the same screenshot gives the same file.
    convert "$shots/$shot.png" -strip -resize '480x>' -dither None -colors 256 \
        -define png:exclude-chunks=date,time "PNG8:$out/$name.png"
    echo "update-tour: docs/tour/$name.png from $shot.png ($(identify -format '%wx%h' "$out/$name.png"), $(($(stat -c%s "$out/$name.png") / 1024)) KB)"
done
