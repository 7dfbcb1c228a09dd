#!/bin/sh
# Builds the tar and zip archives the file-system tests read, into the folder given
# as the only argument. The same tree goes into every archive, so one set of tests
# runs against all of them; the copy of the tree is left beside them as "tree".
#
#   content.tar         GNU format; a 300-character name needs a ././@LongLink header
#   content.zip         Info-ZIP, no encryption
#   content_secret.zip  Info-ZIP, every file encrypted with the test password
#   prefix_ustar.tar    POSIX ustar; a 113-character path is split into prefix and name
#   name100_v7.tar      v7 format; a name of exactly 100 characters fills the name field
#
# Everything is built reproducibly: fixed times (UTC), owners and name order.
set -eu

if [ $# -ne 1 ]; then
    echo "usage: $0 OUTPUT_FOLDER" >&2
    exit 2
fi

here=$(cd "$(dirname "$0")" && pwd)
out=$1
password=Tr4ceOfVeilspire  # also in tests/engine/archive_test_support.h
stamp='2021-03-04 05:06:08'

export TZ=UTC LC_ALL=C
umask 022

# A run of `count` copies of the letter `letter`.
repeat() {
    printf "%0$2d" 0 | tr 0 "$1"
}

rm -rf "$out"
mkdir -p "$out/tree" "$out/ustar_tree/data/prefixed/$(repeat p 90)" "$out/v7_tree/data/v7"
cp -R "$here/content/." "$out/tree"
tree=$out/tree

# A file large enough to be deflated, and a name of 10 + 145 + 1 + 144 = 300 characters.
i=0
while [ $i -lt 200 ]; do
    echo "line $i of a text that compresses well"
    i=$((i + 1))
done > "$tree/data/big.txt"
mkdir -p "$tree/data/long/$(repeat d 145)"
echo "long name" > "$tree/data/long/$(repeat d 145)/$(repeat f 140).txt"

echo "prefixed" > "$out/ustar_tree/data/prefixed/$(repeat p 90)/name.txt"
echo "one hundred" > "$out/v7_tree/data/v7/$(repeat n 88).txt"

for folder in "$tree" "$out/ustar_tree" "$out/v7_tree"; do
    find "$folder" -exec touch -d "$stamp" {} +
done

make_tar() {  # format, tree, archive
    tar --create --format="$1" --sort=name --mtime="$stamp" --owner=0 --group=0 \
        --numeric-owner --mode='u+rw,go-w' -C "$2" -f "$3" data
}
make_tar gnu "$tree" "$out/content.tar"
make_tar ustar "$out/ustar_tree" "$out/prefix_ustar.tar"
make_tar v7 "$out/v7_tree" "$out/name100_v7.tar"

(cd "$tree" && find data | sort | zip -q -X -@ "$out/content.zip")
(cd "$tree" && find data | sort | zip -q -X -P "$password" -@ "$out/content_secret.zip")
