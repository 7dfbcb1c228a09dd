#!/usr/bin/env bash
# Paints the inventory of the sample game with ImageMagick's convert: the item
# pictures (DDS), the inventory bar and its landing effect, the hint button and
# its glitter, the HUD images, the things to find in the scenes and the pointers "pick" and "use", into
# demo/data next to the scene files that name them.
#
# The outputs are committed; run this again only to change the art. Item and
# HUD images are uncompressed DDS (32-bit BGRA, no mipmaps), which the engine
# reads as they are: an item's picture key.dds may have key_01.dds .. key_09.dds
# beside it (the picture while 1..9 pieces are held), and each of those a glow
# (_g, drawn behind it in the bar) and a reflection (_r, drawn below it).
# Sizes match the D lines of the scene files and the inventory keys of
# data/game.cfg: change both together.
set -euo pipefail
# shellcheck source=saving.sh
source "$(dirname "$0")/saving.sh"
cd "$(dirname "$0")/../data"

command -v convert >/dev/null || { echo "make_items: ImageMagick's convert is needed" >&2; exit 1; }

serif=DejaVu-Serif-Bold

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# ---- Item pictures ----

# The items are drawn on 72x72 canvases (the bar's inventory_item_size), each
# first as $tmp/NAME.miff; item_pictures below turns one into the DDS set.

# A matchbox, tilted, with three matches sticking out of its tray.
convert -size 72x72 xc:none \
    -fill '#e8d8b0' -stroke '#5a3a1a' -strokewidth 1 \
    -draw 'rectangle 34,10 37,40' -draw 'rectangle 41,6 44,38' -draw 'rectangle 48,12 51,40' \
    -fill '#c0301e' -stroke '#6a1008' \
    -draw 'ellipse 35.5,10 3,4 0,360' -draw 'ellipse 42.5,6 3,4 0,360' -draw 'ellipse 49.5,12 3,4 0,360' \
    -fill '#8a2a1a' -stroke '#3a0e06' -strokewidth 2 -draw 'rectangle 12,30 62,62' \
    -fill '#e8c060' -stroke none -draw 'rectangle 18,36 56,56' \
    -fill '#c0301e' -draw 'circle 37,46 37,38' \
    -fill '#fff0c0' -draw 'polygon 37,40 40,47 37,53 34,47' \
    -fill '#4a2a1a' -draw 'rectangle 12,58 62,62' \
    -background none -rotate -12 -gravity center -extent 72x72 "$tmp/matches.miff"

# The winding key of the clock, whole: a ring bow, the shaft and the bit,
# lying on the diagonal.
key_whole='circle 18,18 18,4'
convert -size 72x72 xc:none -fill none -stroke '#7a5418' -strokewidth 8 -draw "$key_whole" \
    -stroke '#e8b848' -strokewidth 5 -draw "$key_whole" \
    -stroke '#7a5418' -strokewidth 9 -draw 'line 28,28 62,62' \
    -stroke '#e8b848' -strokewidth 5 -draw 'line 28,28 62,62' \
    -stroke '#7a5418' -strokewidth 2 -fill '#e8b848' \
    -draw 'polygon 50,56 44,62 52,70 58,64' -draw 'polygon 58,48 52,54 60,62 66,56' \
    -stroke none -fill '#fff0b0' -draw 'line 31,29 44,42' "$tmp/key.miff"

# Its two halves: the bow with half the shaft, broken off; and the bit end.
# Each keeps the key's alpha where its mask is white.
half() {
    local mask=$1 out=$2
    convert "$tmp/key.miff" \( +clone -alpha extract \
        \( -size 72x72 xc:black -fill white -draw "polygon $mask" \) -compose multiply -composite \) \
        -alpha off -compose copy_opacity -composite \
        -compose over -trim +repage -background none -gravity center -extent 72x72 "$tmp/$out.miff"
}
half '0,0 72,0 72,12 12,72 0,72' key_bow
half '72,12 72,72 12,72' key_bit

# A raven's feather with a blue sheen: the quill and a vane of fine barbs.
convert -size 72x72 xc:none \
    -fill '#1a1e2e' -stroke '#0a0c14' -strokewidth 1 \
    -draw 'path "M 12,66 C 20,44 36,20 62,6 C 58,24 44,46 18,64 Z"' \
    -fill '#3a4a78' -stroke none \
    -draw 'path "M 18,58 C 26,42 40,24 58,12 C 50,26 38,42 22,58 Z"' \
    -stroke '#10121c' -strokewidth 1 \
    -draw "$(for i in 0 1 2 3 4 5 6 7; do
        printf 'line %d,%d %d,%d ' $((22 + i * 5)) $((54 - i * 6)) $((30 + i * 5)) $((58 - i * 6)); done)" \
    -stroke '#d8d0c0' -strokewidth 2 -draw 'path "M 6,70 C 20,46 38,22 62,6"' \
    -fill none "$tmp/feather.miff"

# The DDS set of one item picture: the picture, its glow (a warm halo of its
# outline, drawn behind it, fading out towards the picture's edges) and its
# reflection (the picture upside down and faint, fading out within a third
# of its height, drawn under the item by inventory_reflection_offset_y).
item_pictures() {
    local picture=$1 out=$2
    convert "$tmp/$picture.miff" miff:- | dds "$out.dds"
    convert "$tmp/$picture.miff" -alpha extract -morphology dilate disk:3 -blur 0x4 \
        -level 0,80% -evaluate multiply 0.55 \
        \( -size 72x72 xc:black -fill white -draw 'rectangle 8,8 63,63' -blur 0x4 \) \
        -compose multiply -composite \( +clone -fill '#ffd878' -colorize 100 \) +swap \
        -alpha off -compose copy_opacity -composite miff:- | dds "${out}_g.dds"
    convert "$tmp/$picture.miff" -flip \( +clone -alpha extract \
        \( -size 72x24 gradient:'#484848'-'#000000' -size 72x48 xc:black -append \) \
        -compose multiply -composite \) -alpha off -compose copy_opacity -composite \
        miff:- | dds "${out}_r.dds"
}

mkdir -p _interface/inventory
item_pictures matches _interface/inventory/item_matches
item_pictures key _interface/inventory/item_clock_key
item_pictures key_bow _interface/inventory/item_clock_key_01
item_pictures feather _interface/inventory/item_feather
# The halves as versions of the key ("bow" and "bit"), for their flights.
convert "$tmp/key_bow.miff" miff:- | dds _interface/inventory/item_clock_key_bow.dds
convert "$tmp/key_bit.miff" miff:- | dds _interface/inventory/item_clock_key_bit.dds

# ---- The things to find, as the scenes show them ----

convert "$tmp/matches.miff" -background none -rotate 24 -gravity center -extent 72x72 \
    miff:- | with_alpha s01_gate/ho_niche/matches.png
convert "$tmp/key_bow.miff" -background none -rotate -70 -gravity center -extent 72x72 \
    miff:- | with_alpha s01_gate/ho_niche/key_bow.png
convert "$tmp/feather.miff" -background none -rotate 60 -gravity center -extent 72x72 \
    miff:- | with_alpha s01_gate/ho_niche/feather.png
convert "$tmp/key_bit.miff" -background none -rotate 100 -gravity center -extent 72x72 \
    miff:- | with_alpha s02_hall/key_bit.png

# ---- The inventory bar and the hint button (the hud scene) ----

# The bar: a dark panel with a brass rim and seven shallow slots, 90 pixels
# apart, the first at x 90 (inventory_slot_width, inventory_visible_items).
convert -size 720x104 xc:none -fill '#1c1218e8' -stroke '#b08a3a' -strokewidth 3 \
    -draw 'roundrectangle 3,3 716,100 30,30' \
    -fill none -stroke '#5a4020' -strokewidth 1 -draw 'roundrectangle 9,9 710,94 24,24' \
    -fill '#00000060' -stroke '#3a2a18' -strokewidth 2 \
    -draw "$(for i in 0 1 2 3 4 5 6; do x=$((90 + i * 90)); printf 'circle %d,52 %d,14 ' $x $x; done)" \
    miff:- | with_alpha _interface/hud/bar.png

# The scroll buttons: brass arrows pointing left and right.
convert -size 30x50 xc:none -fill '#e8c068' -stroke '#5a3a10' -strokewidth 2 \
    -draw 'polygon 26,4 26,46 4,25' miff:- | with_alpha _interface/hud/arrow_left.png
convert _interface/hud/arrow_left.png -flop miff:- | with_alpha _interface/hud/arrow_right.png

# The landing effect: a warm glow that swells behind the slot, and a
# four-pointed spark that turns over it (both drawn adding their light).
convert -size 160x160 radial-gradient:'#ffd890'-'#000000' -alpha set \
    -channel A -fx 'intensity' +channel miff:- | with_alpha _interface/hud/pickup_back.png
convert -size 120x120 xc:none -fill '#fff4d0' \
    -draw 'polygon 60,0 66,54 120,60 66,66 60,120 54,66 0,60 54,54' \
    -fill '#ffffff' -draw 'circle 60,60 60,50' -channel A -blur 0x1.5 +channel \
    miff:- | with_alpha _interface/hud/pickup_front.png

# The hint button, in the lower right corner: a dark medallion with a brass
# rim, a four-pointed star and the word under it.
convert -size 100x100 xc:none -fill '#1c1218e8' -stroke '#b08a3a' -strokewidth 4 \
    -draw 'circle 50,50 50,4' -fill none -stroke '#5a4020' -strokewidth 1 -draw 'circle 50,50 50,11' \
    -fill '#f3cf7a' -stroke '#7a4a1a' -strokewidth 1 \
    -draw 'polygon 50,14 55,35 72,40 55,45 50,62 45,45 28,40 45,35' \
    -stroke none -font "$serif" -pointsize 18 -gravity center -annotate +0+24 'Hint' \
    miff:- | with_alpha _interface/hud/hint_button.png

# The hint's glitter, put by the hud script on the hot spot hinted at: a soft
# warm halo under a white four-pointed star (drawn adding its light).
convert -size 128x128 xc:'#ffd890' \( -size 128x128 radial-gradient:white-black -evaluate pow 2 \) \
    -alpha off -compose copy_opacity -composite "$tmp/halo.miff"
convert -size 128x128 xc:none -fill '#fff8e0' \
    -draw 'polygon 64,34 67,61 94,64 67,67 64,94 61,67 34,64 61,61' -background none -rotate 45 \
    -gravity center -extent 128x128 +gravity \
    -draw 'polygon 64,4 69,59 124,64 69,69 64,124 59,69 4,64 59,59' \
    -fill '#ffffff' -draw 'circle 64,64 64,57' -channel A -blur 0x1.2 +channel "$tmp/star.miff"
convert "$tmp/halo.miff" "$tmp/star.miff" -compose over -composite \
    miff:- | with_alpha _interface/hud/hint_glitter.png

# ---- The HUD images (the folder of the gui_images scene) ----

# The indicator of items that open a scene of their own, inactive and active
# (the sample game has no such item yet), and the band behind tooltips and
# pop-ups: only its left part, as wide as the text, is drawn.
convert -size 24x24 xc:none -fill '#3a2a18c0' -stroke '#b08a3a' -strokewidth 2 \
    -draw 'circle 12,12 12,2' -stroke '#b08a3a' -strokewidth 3 \
    -draw 'line 7,12 17,12' -draw 'line 12,7 12,17' miff:- | dds _interface/gui_images/hud_item_inactive.dds
convert -size 24x24 xc:none -fill '#f0c860' -stroke '#fff4c0' -strokewidth 2 \
    -draw 'circle 12,12 12,2' -stroke '#5a3a10' -strokewidth 3 \
    -draw 'line 7,12 17,12' -draw 'line 12,7 12,17' miff:- | dds _interface/gui_images/hud_item_active.dds
convert -size 600x34 xc:'#120c10e0' -fill none -stroke '#b08a3a' -strokewidth 2 \
    -draw 'line 0,1 600,1' -draw 'line 0,32 600,32' \
    \( -size 34x600 gradient:'#000000'-'#ffffff' -rotate -90 -level 0,6% \) \
    -compose multiply -channel A -composite +channel miff:- | dds _interface/gui_images/hud_tooltip_back.dds

# ---- The pointers "pick" (a hand over an item) and "use" (a cog) ----

convert -size 32x32 xc:none -fill '#f7e3b0' -stroke '#2a1a10' -strokewidth 2 \
    -draw 'roundrectangle 8,14 26,30 5,5' \
    -draw 'roundrectangle 8,6 12,18 2,2' -draw 'roundrectangle 13,2 17,16 2,2' \
    -draw 'roundrectangle 18,4 22,16 2,2' -draw 'roundrectangle 23,8 27,20 2,2' \
    -draw 'roundrectangle 2,16 9,22 3,3' \
    miff:- | with_alpha _interface/pointers/pick.png
convert -size 32x32 xc:none -fill '#f7e3b0' -stroke '#2a1a10' -strokewidth 2 \
    -draw "$(for a in 0 45 90 135 180 225 270 315; do
        awk -v a=$a 'BEGIN { r = a * 3.14159265 / 180;
            printf "line %d,%d %d,%d ", 16 + 8 * sin(r), 16 - 8 * cos(r), 16 + 14 * sin(r), 16 - 14 * cos(r) }'; done)" \
    -strokewidth 6 -stroke '#2a1a10' -draw "$(for a in 0 45 90 135 180 225 270 315; do
        awk -v a=$a 'BEGIN { r = a * 3.14159265 / 180;
            printf "line %d,%d %d,%d ", 16 + 9 * sin(r), 16 - 9 * cos(r), 16 + 13 * sin(r), 16 - 13 * cos(r) }'; done)" \
    -strokewidth 4 -stroke '#f7e3b0' -draw "$(for a in 0 45 90 135 180 225 270 315; do
        awk -v a=$a 'BEGIN { r = a * 3.14159265 / 180;
            printf "line %d,%d %d,%d ", 16 + 9 * sin(r), 16 - 9 * cos(r), 16 + 12 * sin(r), 16 - 12 * cos(r) }'; done)" \
    -fill '#f7e3b0' -stroke '#2a1a10' -strokewidth 2 -draw 'circle 16,16 16,6' \
    -fill '#2a1a10' -draw 'circle 16,16 16,12' \
    miff:- | with_alpha _interface/pointers/use.png
cursor _interface/pointers/pick.png pointer_pick.cur 16 16
cursor _interface/pointers/use.png pointer_use.cur 16 16

echo "make_items: pictures written under $(pwd)"
