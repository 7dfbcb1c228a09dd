# The saving functions of the sample game's art scripts (sourced by
# make_art.sh and make_items.sh). Each reads a picture from standard input in
# ImageMagick's miff format and writes it without metadata, so that the bytes
# stay the same from run to run.

# A palette PNG of $2 colours (64 when not given).
opaque() {
    convert miff:- -strip -depth 8 +dither -colors "${2:-64}" \
        -define png:compression-level=9 -define png:exclude-chunks=date,time "$1"
}

# A PNG with its alpha channel.
with_alpha() {
    convert miff:- -strip -depth 8 -define png:color-type=6 \
        -define png:compression-level=9 -define png:exclude-chunks=date,time "$1"
}

# An uncompressed DDS (32-bit BGRA, no mipmaps).
dds() {
    convert miff:- -depth 8 -define dds:compression=none -define dds:mipmaps=0 "$1"
}

# A cursor file for the system cursor mode from a 32x32 pointer picture: an
# icon file whose type (bytes 2-3) says cursor and whose entry holds the hot
# spot (bytes 10-13, x then y, little-endian).
cursor() {
    local picture=$1 out=$2 x=$3 y=$4
    convert "$picture" -depth 8 "ico:$out"
    printf '\x02' | dd of="$out" bs=1 seek=2 conv=notrunc status=none
    printf "\\x$(printf %02x "$x")\\x00\\x$(printf %02x "$y")\\x00" |
        dd of="$out" bs=1 seek=10 conv=notrunc status=none
}
