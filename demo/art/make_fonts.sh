#!/usr/bin/env bash
# Makes the sample game's bitmap font from a font Debian ships (fonts-dejavu-core,
# installed by scripts/setup) with the tools' font maker, into
# demo/data/_interface/fonts: font 0, the narration shown at the bottom of the
# screen, with printable ASCII and Latin-1 (enough for the English and French
# texts). The outputs are committed; run this again only to change the font.
# Usage: demo/art/make_fonts.sh [PATH/TO/lumindra-tools]
set -euo pipefail
tools=$(realpath -m "${1:-$(dirname "$0")/../../build/release/lumindra-tools}")
cd "$(dirname "$0")/.."
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
[[ -x $tools ]] || { echo "make_fonts: no lumindra-tools at $tools (pass its path)" >&2; exit 1; }
[[ -f $font ]] || { echo "make_fonts: $font is missing (install fonts-dejavu-core)" >&2; exit 1; }
"$tools" mkfont --ttf "$font" --px 22 --number 0 --out data/_interface/fonts
