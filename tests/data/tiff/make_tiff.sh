#!/bin/sh
# Makes the TIFF conformance files beside this script from the BMP Suite's reference
# pictures (127 x 64), with Debian's ImageMagick (convert) and libtiff-tools (tiffcp,
# tiffset). PictureConformanceTest compares each file with the picture it was made from;
# only the alpha file has a reference of its own (ImageMagick's composite over white).
#   apt-get install imagemagick libtiff-tools
#   tests/data/tiff/make_tiff.sh [TESTDATA]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
data=${1:-$here/../conformance}
ref=$data/bmp/reference
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$here"
rm -f ./*.tif ./*.ppm

# Colour: rgb24; grey: pal8gs; bilevel: pal1; palettes: pal8 and pal4.
convert "$ref/rgb24.ppm" -compress none "$work/rgb.tif"
convert "$ref/pal8gs.ppm" -colorspace gray -type grayscale -depth 8 -compress none "$work/grey.tif"
convert "$ref/pal1.ppm" -monochrome -depth 1 -compress none "$work/bw.tif"

tiffcp -c none "$work/rgb.tif" rgb8_none.tif
tiffcp -c lzw "$work/rgb.tif" rgb8_lzw.tif
tiffcp -c lzw:2 "$work/rgb.tif" rgb8_lzw_predictor.tif
tiffcp -c zip -t -w 32 -l 16 "$work/rgb.tif" rgb8_deflate_tiles.tif
tiffcp -c packbits "$work/rgb.tif" rgb8_packbits.tif
tiffcp -c jpeg -r 16 "$work/rgb.tif" rgb8_jpeg_ycbcr.tif
tiffcp -c jpeg:r -r 16 "$work/rgb.tif" rgb8_jpeg_rgb.tif
tiffcp -c jpeg -t -w 32 -l 32 "$work/rgb.tif" rgb8_jpeg_tiles.tif
# JPEG is lossy: ImageMagick's decode (libtiff's RGBA reader) is the reference.
for f in rgb8_jpeg_ycbcr rgb8_jpeg_rgb rgb8_jpeg_tiles; do convert "$f.tif" -depth 8 "$f.ppm"; done
tiffcp -p separate -c lzw "$work/rgb.tif" rgb8_separate.tif
convert "$ref/rgb24.ppm" -depth 16 -compress zip rgb16_deflate.tif
convert "$ref/rgb24.ppm" -colorspace CMYK -compress lzw cmyk8_lzw.tif
convert "$ref/rgb24.ppm" -alpha set -channel A -fx 'i/w' +channel -compress lzw rgba8_lzw.tif
convert rgba8_lzw.tif -background white -flatten -depth 8 rgba8_lzw.ppm
convert "$ref/rgb24.ppm" -alpha set -channel A -fx 'j/h' +channel -depth 16 -compress zip rgba16_deflate.tif
convert rgba16_deflate.tif -background white -flatten -depth 8 rgba16_deflate.ppm

tiffcp -c lzw "$work/grey.tif" grey8_lzw.tif
convert "$work/grey.tif" -depth 16 -compress zip grey16_deflate.tif
# White is zero: the samples inverted, then the tag that says so.
convert "$work/grey.tif" -negate -compress none grey8_miniswhite.tif
tiffset -s 262 0 grey8_miniswhite.tif

tiffcp -c none "$work/bw.tif" bw1_none.tif
tiffcp -c g3 "$work/bw.tif" bw1_g3.tif
tiffcp -c g3:2d -f lsb2msb "$work/bw.tif" bw1_g3_2d_lsb2msb.tif
tiffcp -c g4 "$work/bw.tif" bw1_g4.tif
tiffcp -c g4 -t -w 32 -l 32 "$work/bw.tif" bw1_g4_tiles.tif
tiffcp -c packbits -f lsb2msb "$work/bw.tif" bw1_packbits_lsb2msb.tif
convert "$work/bw.tif" -negate -compress none "$work/bw-negated.tif"
tiffcp -c g4 "$work/bw-negated.tif" bw1_g4_miniswhite.tif
tiffset -s 262 0 bw1_g4_miniswhite.tif

convert "$ref/pal8.ppm" -type palette -compress lzw pal8_lzw.tif
convert "$ref/pal4.ppm" -type palette -compress none pal4_none.tif

# The orientation tag on a picture stored top-left: the reader must turn it.
for o in 2 3 4 5 6 7 8; do
    tiffcp -c lzw "$work/rgb.tif" "orientation_$o.tif"
    tiffset -s 274 "$o" "orientation_$o.tif"
done

# Two pages: rgb24, then pal8gs.
tiffcp rgb8_lzw.tif grey8_lzw.tif pages_2.tif

# The uncompressed picture with its directory first (tiffcp writes it after the data),
# cut to half its length: its strips claim more than is there.
tiffcp -c none -r 64 "$work/rgb.tif" "$work/one-strip.tif"
ONE_STRIP="$work/one-strip.tif" python3 - <<'PY'
import os, struct
d = open(os.environ["ONE_STRIP"], "rb").read()
assert d[:4] == b"II*\0"
ifd = struct.unpack_from("<I", d, 4)[0]
n = struct.unpack_from("<H", d, ifd)[0]
entries = [list(struct.unpack_from("<HHII", d, ifd + 2 + 12 * i)) for i in range(n)]
# New layout: header, directory, then everything the directory points to, in file order.
out = bytearray(8 + 2 + 12 * n + 4)
moved = {}
def place(offset, length):
    if offset not in moved:
        moved[offset] = len(out)
        out.extend(d[offset:offset + length])
    return moved[offset]
sizes = {1: 1, 2: 1, 3: 2, 4: 4, 5: 8}
strips = None
for e in entries:
    tag, typ, count, value = e
    size = sizes[typ] * count
    if tag in (273, 279):
        continue
    if size > 4:
        e[3] = place(value, size)
offsets = next(e for e in entries if e[0] == 273)
counts = next(e for e in entries if e[0] == 279)
assert offsets[2] == 1 and counts[2] == 1, "one strip"
offsets[3] = place(offsets[3], counts[3])
struct.pack_into("<2sHI", out, 0, b"II", 42, 8)
struct.pack_into("<H", out, 8, n)
for i, e in enumerate(entries):
    struct.pack_into("<HHII", out, 10 + 12 * i, *e)
open("cut_strips_past_end.tif", "wb").write(bytes(out[: len(out) // 2]))
PY
