#!/usr/bin/env bash
# Paints every picture of the sample game with ImageMagick's convert and writes
# them into demo/data, next to the scene files that name them (I lines).
#
# The pictures are committed, so the game needs nothing of this to run; run the
# script again only to change the art (scripts/setup installs imagemagick).
# Backgrounds are saved as palette PNGs without dithering (a painted look and a
# few tens of kilobytes each); pictures with soft edges keep their alpha.
# The sizes match the D lines of the scene files: change both together.
set -euo pipefail
# shellcheck source=saving.sh
source "$(dirname "$0")/saving.sh"
cd "$(dirname "$0")/../data"

command -v convert >/dev/null || { echo "make_art: ImageMagick's convert is needed" >&2; exit 1; }

serif=DejaVu-Serif-Bold
sans=DejaVu-Sans-Bold

# Dots (stars, tufts): $1 of them with the seed $4 in the box $2x$3 that
# starts $5 pixels down, as draw primitives.
stars() {
    local count=$1 width=$2 height=$3 seed=$4 top=${5:-0} i x y r
    RANDOM=$seed
    for ((i = 0; i < count; i++)); do
        x=$((RANDOM % width)) y=$((top + RANDOM % height)) r=$((RANDOM % 3 == 0 ? 2 : 1))
        printf 'circle %d,%d %d,%d ' "$x" "$y" "$((x + r))" "$y"
    done
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# A mottled texture ("plasma" noise painted between two colours) saved as
# $tmp/$1.miff: name, width, height, seed, dark colour, light colour, then
# options applied to the small picture. It is made at a quarter of the size
# and blown up, so that it is soft and compresses well.
texture() {
    local name=$1 width=$2 height=$3 seed=$4 dark=$5 light=$6
    shift 6
    convert -seed "$seed" -size "$((width / 4))x$((height / 4))" plasma:grey40-grey60 \
        -colorspace Gray -blur 0x1 "$@" -auto-level -colorspace sRGB +level-colors "$dark,$light" \
        -resize "${width}x${height}!" "$tmp/$name.miff"
}

# ---- The title (startup) ----

convert -size 1280x768 gradient:'#070a22'-'#6a3a5e' \
    \( -size 1280x260 gradient:'#6a3a5e'-'#e39a62' \) -geometry +0+508 -composite \
    -fill '#fff6d8' -draw "$(stars 140 1280 480 11)" \
    -fill '#fff3c4' -draw 'circle 1040,150 1040,102' \
    -fill '#6a3a5e' -draw 'circle 1062,140 1062,98' \
    -fill '#1c1230' -draw 'polygon 0,768 0,600 220,560 420,610 560,540 640,520 760,545 900,600 1100,570 1280,620 1280,768' \
    -fill '#120b22' -draw 'polygon 560,560 600,300 620,300 640,110 660,300 680,300 720,560' \
    -draw 'polygon 500,600 520,420 560,420 580,600' -draw 'polygon 700,600 720,400 760,400 780,600' \
    -draw 'polygon 510,420 540,350 570,420' -draw 'polygon 710,400 740,320 770,400' \
    -draw 'rectangle 480,560 800,768' \
    -fill '#ffcf7a' -draw 'rectangle 632,330 648,352' -draw 'rectangle 534,470 546,486' \
    -draw 'rectangle 736,450 748,466' -draw 'rectangle 610,600 670,680' \
    miff:- | opaque startup/background.png

convert -size 900x180 xc:none -gravity center -font "$serif" -pointsize 110 \
    -fill '#00000090' -annotate +5+5 'Veilspire' \
    -fill '#f3cf7a' -stroke '#7a4a1a' -strokewidth 2 -annotate +0+0 'Veilspire' \
    miff:- | with_alpha startup/title.png

convert -size 320x90 xc:none -fill '#2a1a3acc' -stroke '#f3cf7a' -strokewidth 4 \
    -draw 'roundrectangle 4,4 315,85 24,24' -stroke none -fill '#f7e3b0' \
    -font "$serif" -pointsize 40 -gravity center -annotate +0+0 'Begin' \
    miff:- | with_alpha startup/start_button.png

# ---- The main menu (an interface scene) ----

mkdir -p _interface/menu
convert -size 1280x768 gradient:'#0a0c26'-'#3a2246' \
    -fill '#fff6d8' -draw "$(stars 90 1280 768 23)" \
    -fill '#00000070' -draw 'roundrectangle 200,110 1080,660 30,30' \
    -fill none -stroke '#f3cf7a80' -strokewidth 3 -draw 'roundrectangle 200,110 1080,660 30,30' \
    miff:- | opaque _interface/menu/background.png
# A frame for a profile slot or an option, one for the buttons, the glow
# around the chosen slot and the options' panel.
convert -size 360x56 xc:none -fill '#2a1a3acc' -stroke '#b08a3a' -strokewidth 3 \
    -draw 'roundrectangle 3,3 356,52 18,18' miff:- | with_alpha _interface/menu/slot.png
convert -size 260x60 xc:none -fill '#3a2450dd' -stroke '#f3cf7a' -strokewidth 3 \
    -draw 'roundrectangle 3,3 256,56 20,20' miff:- | with_alpha _interface/menu/button.png
convert -size 380x76 xc:none -fill none -stroke '#ffe9a8' -strokewidth 5 \
    -draw 'roundrectangle 6,6 373,69 24,24' -blur 0x2 miff:- | with_alpha _interface/menu/selected.png
convert -size 640x440 xc:none -fill '#120c1ef0' -stroke '#f3cf7a' -strokewidth 4 \
    -draw 'roundrectangle 4,4 635,435 28,28' miff:- | with_alpha _interface/menu/panel.png
# The HUD's menu button, at the bottom left.
convert -size 120x48 xc:none -fill '#2a1a3acc' -stroke '#f3cf7a' -strokewidth 3 \
    -draw 'roundrectangle 3,3 116,44 16,16' -stroke none -fill '#f7e3b0' \
    -font "$sans" -pointsize 22 -gravity center -annotate +0+0 'Menu' \
    miff:- | with_alpha _interface/hud/menu_button.png

# ---- Scene 1: the gate ----

# The sky, the wall with its arch (the gateway at 780..1020 x 154..574), the
# path and the lantern's post (the lantern hangs at 230..290 x 379..469).
texture wall 1280 460 3 '#5e5a62' '#8d8078'
convert -size 1280x768 gradient:'#1d2450'-'#c7705a' \
    "$tmp/wall.miff" \
    -geometry +0+140 -composite \
    -stroke '#4a4650' -strokewidth 3 \
    -draw "$(for y in 190 240 290 340 390 440 490 540; do printf 'line 0,%d 1280,%d ' $y $y; done)" \
    -draw "$(for r in 0 1 2 3 4 5 6 7 8; do y=$((140 + r * 50)); o=$(((r % 2) * 60));
        for x in 0 120 240 360 480 600 720 840 960 1080 1200; do
            printf 'line %d,%d %d,%d ' $((x + o)) $y $((x + o)) $((y + 50)); done; done)" \
    -fill '#2c2a32' -stroke '#1c1a22' -strokewidth 6 \
    -draw 'path "M 760,600 L 760,270 A 140,140 0 0,1 1040,270 L 1040,600 Z"' \
    -fill '#0e0c14' -stroke none \
    -draw 'path "M 780,600 L 780,274 A 120,120 0 0,1 1020,274 L 1020,600 Z"' \
    -fill '#3f3d45' -draw 'polygon 0,140 1280,140 1280,128 0,128' \
    -fill '#2c3a22' -draw 'rectangle 0,600 1280,768' \
    -fill '#6b5a3e' -draw 'polygon 790,600 1010,600 1180,768 640,768' \
    -fill '#3c4c2c' -draw "$(stars 300 1280 168 5 600)" \
    -fill '#3a2818' -draw 'rectangle 193,330 207,650' -draw 'rectangle 193,342 268,352' \
    -fill '#20160c' -draw 'rectangle 258,352 262,380' \
    miff:- | opaque s01_gate/background.png

# A small lantern: cap, glass and base; dark, and lit with a warm glass.
lantern_small() {
    local glass=$1 out=$2
    shift 2
    convert -size 60x90 xc:none -fill '#2a2018' -stroke '#140e08' -strokewidth 1 \
        -draw 'circle 30,6 30,2' -draw 'polygon 12,24 30,8 48,24' -draw 'rectangle 10,24 50,30' \
        -fill "$glass" -draw 'rectangle 14,30 46,70' \
        -fill '#2a2018' -draw 'rectangle 10,70 50,78' -draw 'polygon 16,78 44,78 38,88 22,88' \
        -draw 'line 30,30 30,70' -draw 'line 14,30 14,70' -draw 'line 46,30 46,70' \
        "$@" miff:- | with_alpha "$out"
}
lantern_small '#38404ee0' s01_gate/lantern.png
lantern_small '#ffc864' s01_gate/lantern_lit.png \
    -fill '#fff4c0' -stroke none -draw 'ellipse 30,52 4,10 0,360'

convert -size 240x240 radial-gradient:'#ffb45a'-'#000000' -alpha set \
    -channel A -fx 'intensity' +channel miff:- | with_alpha s01_gate/glow.png

# The arch outline of the gateway picture: 240x420, a half circle over a box.
arch='path "M 0,420 L 0,120 A 120,120 0 0,1 240,120 L 240,420 Z"'

convert -size 240x420 gradient:'#ffe2a0'-'#b86a30' \
    -fill '#8a5a36' -draw 'polygon 60,420 180,420 140,250 100,250' \
    -fill '#5a3418' -draw 'rectangle 20,150 40,330' -draw 'rectangle 200,150 220,330' \
    \( -size 240x420 xc:black -fill white -draw "$arch" \) \
    -alpha off -compose copy_opacity -composite miff:- | with_alpha s01_gate/way_hall.png

convert -size 240x420 xc:none -fill '#1a1612' -stroke '#4a4038' -strokewidth 2 \
    -draw "$(for x in 14 44 74 104 134 164 194 224; do printf 'rectangle %d,0 %d,420 ' $x $((x + 8)); done)" \
    -draw 'rectangle 0,150 240,162' -draw 'rectangle 0,330 240,342' \
    -fill '#8a6a2a' -stroke none -draw 'circle 120,240 120,226' \
    \( -size 240x420 xc:black -fill white -draw "$arch" \) \
    -compose multiply -channel A -composite +channel miff:- | with_alpha s01_gate/gate_bars.png

# The niche in the wall left of the gateway (400..560 x 230..430 on the
# screen), full of odds and ends: the way into its hidden-object search.
convert -size 160x200 xc:none -fill '#3a3640' -stroke '#2a2630' -strokewidth 6 \
    -draw 'path "M 4,198 L 4,70 A 76,66 0 0,1 156,70 L 156,198 Z"' \
    -fill '#141018' -stroke none -draw 'path "M 16,186 L 16,74 A 64,56 0 0,1 144,74 L 144,186 Z"' \
    -fill '#4a3a2a' -draw 'rectangle 10,120 150,128' -draw 'rectangle 10,180 150,188' \
    -fill '#6a5a48' -draw 'rectangle 30,92 44,120' -draw 'ellipse 37,92 7,3 0,360' \
    -fill '#5a3a2a' -draw 'rectangle 56,102 92,120' -fill '#7a2a20' -draw 'rectangle 60,98 88,104' \
    -fill '#4a5a6a' -draw 'ellipse 116,108 14,12 0,360' -fill '#2a3a4a' -draw 'rectangle 110,90 122,98' \
    -fill '#6a4a30' -draw 'polygon 28,180 70,150 112,180' -fill '#8a6a3a' -draw 'rectangle 100,160 134,180' \
    -fill '#ffe8a0' -draw 'circle 78,170 78,168' -draw 'circle 122,150 122,149' \
    miff:- | with_alpha s01_gate/niche.png

# ---- The lantern close-up ----

texture stone 800 600 9 '#4e4c54' '#7a7068'
convert "$tmp/stone.miff" \
    -fill none -stroke '#3a3038' -strokewidth 3 \
    -draw "$(for y in 100 220 340 460; do printf 'line 0,%d 800,%d ' $y $y; done)" \
    -fill '#2a1c12' -stroke '#140c06' -strokewidth 4 -draw 'rectangle 380,0 420,40' \
    -draw 'rectangle 396,40 404,124' \
    -fill none -stroke '#3a2414' -strokewidth 22 -draw 'rectangle 11,11 788,588' \
    -stroke '#c8a060' -strokewidth 3 -draw 'rectangle 24,24 775,575' \
    miff:- | opaque s01_gate/zz_lantern/frame.png

# The big lantern: ring, cap, glass chamber (40..200 x 80..270) with a candle
# whose wick is at y 230, base and foot.
convert -size 240x360 xc:none -fill '#2e2218' -stroke '#120c06' -strokewidth 3 \
    -draw 'circle 120,18 120,6' -fill none -draw 'circle 120,18 120,10' -fill '#2e2218' \
    -draw 'polygon 30,80 120,30 210,80' -draw 'rectangle 24,76 216,90' \
    -fill '#3a4658d0' -draw 'rectangle 40,90 200,270' \
    -fill '#e8dcc0' -stroke '#8a7a60' -draw 'rectangle 104,232 136,270' \
    -stroke '#000000' -strokewidth 2 -draw 'line 120,222 120,232' \
    -fill '#2e2218' -stroke '#120c06' -strokewidth 3 \
    -draw 'rectangle 34,90 46,270' -draw 'rectangle 194,90 206,270' -draw 'rectangle 114,90 126,222' \
    -draw 'rectangle 24,270 216,290' -draw 'polygon 50,290 190,290 170,340 70,340' \
    -draw 'rectangle 60,340 180,356' \
    -fill '#ffffff30' -stroke none -draw 'polygon 52,100 70,100 62,260 48,260' \
    miff:- | with_alpha s01_gate/zz_lantern/lantern_big.png

# The flame: outer orange, inner yellow, a white core, soft edges; its base
# is at 0.9 of its height (the element's pivot).
convert -size 70x110 xc:none \
    -fill '#ff7a1a' -draw 'path "M 35,6 C 52,40 62,70 54,88 A 20,18 0 0,1 16,88 C 8,70 18,40 35,6 Z"' \
    -fill '#ffd24a' -draw 'path "M 35,30 C 46,55 50,76 46,88 A 12,12 0 0,1 24,88 C 20,76 24,55 35,30 Z"' \
    -fill '#fffbe8' -draw 'ellipse 35,88 6,11 0,360' \
    -channel A -blur 0x2 +channel miff:- | with_alpha s01_gate/zz_lantern/flame.png

# ---- The hidden-object search in the niche (ho_niche) ----

# The niche close up: stone, two shelves and their clutter; the things to
# find are elements of their own (make_items.sh paints them).
texture niche 1280 768 15 '#2a2630' '#4a4450'
convert "$tmp/niche.miff" \
    -fill '#0c0a10' -draw 'path "M 120,768 L 120,300 A 520,260 0 0,1 1160,300 L 1160,768 Z"' \
    -fill '#4a3422' -stroke '#2a1a0e' -strokewidth 4 \
    -draw 'rectangle 110,330 1170,356' -draw 'rectangle 110,540 1170,566' \
    -stroke '#1a120a' -strokewidth 2 \
    -fill '#6a5a48' -draw 'rectangle 180,230 230,330' -draw 'ellipse 205,230 25,8 0,360' \
    -fill '#3a4a5a' -draw 'ellipse 330,290 52,44 0,360' -fill '#2a3a4a' -draw 'rectangle 310,232 350,250' \
    -fill '#5a6a3a' -draw 'rectangle 400,250 424,330' -draw 'rectangle 406,226 418,250' \
    -fill '#8a5a2a' -draw 'rectangle 440,280 480,330' -fill '#c8b890' -draw 'ellipse 460,280 20,6 0,360' \
    -fill '#a89878' -draw 'ellipse 560,322 48,10 0,360' -draw 'ellipse 560,308 40,9 0,360' -draw 'ellipse 560,296 34,8 0,360' \
    -fill '#7a2a20' -draw 'rectangle 700,250 740,330' -fill '#2a4a3a' -draw 'rectangle 744,262 780,330' \
    -fill '#5a3a5a' -draw 'rectangle 784,240 816,330' -fill '#8a6a3a' -draw 'rectangle 820,270 860,330' \
    -fill '#3a2a4a' -draw 'polygon 866,330 884,250 914,256 896,330' \
    -fill '#5a4030' -draw 'polygon 960,330 1020,200 1080,330' \
    -fill '#d8d0b8' -draw 'ellipse 1110,312 26,18 0,360' -fill '#1a1418' -draw 'circle 1102,308 1102,302' -draw 'circle 1118,308 1118,302' \
    -fill '#8a7a60' -draw 'ellipse 260,520 70,22 0,360' -fill '#6a5a40' -draw 'ellipse 260,512 50,12 0,360' \
    -fill '#c8b890' -draw 'rectangle 340,490 360,540' -fill '#ffd860' -draw 'ellipse 350,486 4,8 0,360' \
    -fill '#4a3a2a' -draw 'rectangle 520,470 640,540' -fill '#6a4a2a' -draw 'rectangle 530,460 630,472' \
    -fill '#b08a3a' -draw 'rectangle 570,492 590,510' \
    -fill '#c8b890' -draw 'polygon 700,540 820,500 860,540' -draw 'rectangle 660,510 700,540' \
    -fill '#3a4050' -draw 'circle 980,500 980,456' -fill '#5a6070' -draw 'ellipse 980,466 24,8 0,360' \
    -fill '#7a6a50' -draw 'rectangle 1060,470 1130,540' -fill '#9a8a68' -draw 'rectangle 1056,462 1134,474' \
    -fill '#d8b060' -stroke '#6a4a18' -draw 'circle 890,532 890,524' -draw 'circle 908,534 908,526' \
    -fill '#2a2020' -stroke '#1a120a' -draw 'ellipse 300,640 90,30 0,360' -draw 'rectangle 760,600 900,680' \
    -fill '#5a4a3a' -draw 'polygon 520,700 600,600 700,610 660,720' \
    -stroke '#8a8a90' -strokewidth 1 -fill none \
    -draw 'path "M 120,300 Q 220,360 300,300"' -draw 'path "M 120,330 Q 200,400 250,300"' \
    -draw 'path "M 1160,300 Q 1060,360 980,300"' -draw 'path "M 1160,330 Q 1100,380 1040,330"' \
    miff:- | opaque s01_gate/ho_niche/background.png

# ---- Scene 2: the hall ----

# Walls, wainscot and floor; the great clock stands at 540..740 x 94..594,
# the hidden door opens at 970..1150 x 214..594 in a panel of the wall.
convert -size 1280x768 gradient:'#3a1a1e'-'#7a3a2a' \
    -fill '#ffe6b018' -draw 'polygon 120,0 260,0 520,594 300,594' \
    -draw 'polygon 1100,0 1180,0 1000,594 860,594' \
    -fill '#4a2418' -draw 'rectangle 0,430 1280,594' \
    -fill none -stroke '#2a120c' -strokewidth 4 \
    -draw "$(for x in 20 190 360 780 950 1120; do printf 'rectangle %d,450 %d,580 ' $x $((x + 150)); done)" \
    -stroke '#5a2c1c' -strokewidth 3 -draw 'rectangle 966,210 1154,598' \
    -stroke none -fill '#2a140e' -draw 'rectangle 0,594 1280,768' \
    -fill '#3a2014' -draw "$(for i in 0 1 2 3 4 5 6 7 8 9 10 11 12; do
        printf 'polygon %d,594 %d,594 %d,768 %d,768 ' $((i * 100 + 40)) $((i * 100 + 44)) \
            $((i * 140 - 260)) $((i * 140 - 254)); done)" \
    -fill '#5a3020' -draw 'rectangle 250,0 310,594' -draw 'rectangle 1200,0 1260,594' \
    -fill '#6a3a26' -draw 'rectangle 240,0 320,30' -draw 'rectangle 240,570 320,594' \
    -draw 'rectangle 1190,0 1270,30' -draw 'rectangle 1190,570 1270,594' \
    miff:- | opaque s02_hall/background.png

# The great clock: hood with the face (centre 100,110), trunk with the
# pendulum window, base.
convert -size 200x500 xc:none -fill '#5a2e16' -stroke '#2a1408' -strokewidth 3 \
    -draw 'path "M 20,200 L 20,60 A 80,50 0 0,1 180,60 L 180,200 Z"' \
    -draw 'rectangle 40,200 160,440' -draw 'rectangle 20,440 180,496' \
    -fill '#f2e6c8' -stroke '#b08a3a' -strokewidth 5 -draw 'circle 100,110 100,44' \
    -stroke '#3a2a1a' -strokewidth 3 \
    -draw "$(for a in 0 30 60 90 120 150 180 210 240 270 300 330; do
        printf 'line %s ' "$(awk -v a=$a 'BEGIN { r = a * 3.14159265 / 180;
            printf "%d,%d %d,%d", 100 + 54 * sin(r), 110 - 54 * cos(r), 100 + 62 * sin(r), 110 - 62 * cos(r) }')"; done)" \
    -strokewidth 4 -draw 'line 100,110 100,66' -draw 'line 100,110 128,126' \
    -fill '#1a0e08' -stroke '#b08a3a' -strokewidth 3 -draw 'rectangle 66,230 134,420' \
    -stroke '#d8b060' -draw 'line 100,234 100,370' -fill '#d8b060' -draw 'circle 100,380 100,362' \
    miff:- | with_alpha s02_hall/clock.png

convert -size 180x380 gradient:'#fff2c0'-'#e0883a' \
    -fill '#ffffff40' -draw 'polygon 40,380 140,380 110,180 70,180' \
    -fill none -stroke '#2a120c' -strokewidth 12 \
    -draw 'line 6,90 6,380' -draw 'line 174,90 174,380' -draw 'ellipse 90,90 84,84 180,360' \
    \( -size 180x380 xc:black -fill white -draw 'path "M 0,380 L 0,90 A 90,90 0 0,1 180,90 L 180,380 Z"' \) \
    -alpha off -compose copy_opacity -composite miff:- | with_alpha s02_hall/hidden_door.png

# ---- The clock puzzle ----

texture wood 1280 768 21 '#3a1c0c' '#6a3a1c' -motion-blur 0x12+90
convert "$tmp/wood.miff" \
    -fill '#00000060' -draw 'circle 640,384 640,124' \
    -fill none -stroke '#b08a3a' -strokewidth 10 -draw 'circle 640,384 640,142' \
    -stroke '#2a1408' -strokewidth 4 -draw 'rectangle 330,40 950,728' \
    miff:- | opaque s02_hall/pz_clock/background.png

# The dial: face, brass ring, minute and hour marks, the four numbers.
convert -size 420x420 xc:none -fill '#f4ead0' -stroke '#b08a3a' -strokewidth 12 \
    -draw 'circle 210,210 210,8' -stroke '#3a2a1a' -strokewidth 2 \
    -draw "$(for ((a = 0; a < 360; a += 6)); do
        awk -v a=$a 'BEGIN { r = a * 3.14159265 / 180; l = (a % 30 == 0) ? 160 : 176;
            printf "line %d,%d %d,%d ", 210 + l * sin(r), 210 - l * cos(r), 210 + 186 * sin(r), 210 - 186 * cos(r) }'; done)" \
    -stroke none -fill '#3a2a1a' -font "$serif" -pointsize 44 -gravity center \
    -annotate +0-125 '12' -annotate +125+0 '3' -annotate +0+125 '6' -annotate -125+0 '9' \
    -gravity northwest -fill '#b08a3a' -draw 'circle 210,210 210,196' \
    miff:- | with_alpha s02_hall/pz_clock/dial.png

# The hand turns about its hub at (12, 162), 0.5 and 0.9 of its size.
convert -size 24x180 xc:none -fill '#1c140e' \
    -draw 'polygon 12,0 22,26 15,24 15,162 9,162 9,24 2,26' -draw 'circle 12,162 12,152' \
    -fill '#d8b060' -draw 'circle 12,162 12,158' \
    miff:- | with_alpha s02_hall/pz_clock/hand.png

# ---- The epilogue ----

convert -size 1280x768 gradient:'#f6c48a'-'#d86a6a' \
    -fill '#fff4d0' -draw 'circle 640,560 640,470' \
    -fill '#7a4a5a' -draw 'polygon 0,768 0,600 220,560 420,610 560,540 640,520 760,545 900,600 1100,570 1280,620 1280,768' \
    -fill '#5a3448' -draw 'polygon 560,560 600,300 620,300 640,110 660,300 680,300 720,560' \
    -draw 'polygon 500,600 520,420 560,420 580,600' -draw 'polygon 700,600 720,400 760,400 780,600' \
    -draw 'polygon 510,420 540,350 570,420' -draw 'polygon 710,400 740,320 770,400' \
    -draw 'rectangle 480,560 800,768' \
    miff:- | opaque epilogue/background.png

convert -size 800x160 xc:none -gravity center -font "$serif" -pointsize 64 \
    -fill '#00000060' -annotate +3+3 'Thank you for playing' \
    -fill '#fff6e0' -stroke '#7a3a3a' -strokewidth 2 -annotate +0+0 'Thank you for playing' \
    miff:- | with_alpha epilogue/the_end.png

# ---- The loading screen and the pointers ----

convert -size 1280x768 gradient:'#0a0c1c'-'#2a1a34' -gravity center -font "$serif" \
    -pointsize 56 -fill '#f3cf7a' -annotate +0-60 'Veilspire' \
    -font "$sans" -pointsize 22 -fill '#a89ab8' -annotate +0+250 'loading' \
    miff:- | opaque _interface/loading/background.png
convert -size 16x800 gradient:'#ffe6a0'-'#c07a30' -rotate -90 miff:- | with_alpha _interface/loading/bar.png
convert -size 32x32 radial-gradient:'#ffffff'-'#000000' -alpha set -channel A -fx 'intensity' \
    +channel -fill '#fff0c0' -colorize 60 miff:- | with_alpha _interface/loading/glow.png

# The pause notice: a small black picture drawn over the whole screen, and
# the word.
convert -size 8x8 xc:'#000000a0' miff:- | with_alpha _interface/pointers/paused.png
convert -size 400x60 xc:none -gravity center -font "$serif" -pointsize 44 \
    -fill '#f3cf7a' -stroke '#000000' -strokewidth 2 -annotate +0+0 'Paused' \
    miff:- | with_alpha _interface/pointers/paused_text.png

# The band behind the narration at the bottom of the screen: a small dark
# picture stretched to its size, like the pause notice's.
convert -size 8x8 xc:'#00000090' miff:- | with_alpha _interface/pointers/narration_band.png

# The pointer over a way (an arrow pointing on, hot spot at its tip) and over
# something to look at (a magnifier, hot spot in its glass).
convert -size 32x32 xc:none -fill '#f7e3b0' -stroke '#2a1a10' -strokewidth 2 \
    -draw 'polygon 16,1 30,16 21,16 21,30 11,30 11,16 2,16' \
    miff:- | with_alpha _interface/pointers/way.png
convert -size 32x32 xc:none -fill '#c8e0ff60' -stroke '#2a1a10' -strokewidth 5 \
    -draw 'line 19,19 29,29' -stroke '#f7e3b0' -strokewidth 2 -draw 'circle 12,12 12,2' \
    miff:- | with_alpha _interface/pointers/look.png
cursor _interface/pointers/way.png pointer_way.cur 16 1
cursor _interface/pointers/look.png pointer_look.cur 12 12

echo "make_art: pictures written under $(pwd)"
