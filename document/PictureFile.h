// Reading pictures into 24-bit working images, and writing the batch tool's BMP.
// Every failure throws std::runtime_error with the text the user sees (Messages.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "imaging/Image.h"
#include "common/Messages.h"

namespace vq {

// Largest picture we open: 100 megapixels (300 MB of pixels per copy, and the program
// keeps up to five copies). Larger pictures are refused before anything is allocated.
#ifndef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
inline constexpr std::int64_t kMaxPicturePixels = 100'000'000;
#else
// The fuzz harnesses (fuzz/) give every input one second with the sanitizers on, and a
// legitimate picture near 100 megapixels takes about that long just to be decoded, so
// there a slow input would say nothing. With the cap at 4096 x 4096 a timeout means work
// out of proportion to the picture.
inline constexpr std::int64_t kMaxPicturePixels = 4096 * 4096;
#endif

// A progressive JPEG may repeat scans without end, each costing a pass over every block;
// a file of a few hundred kilobytes can keep the decoder busy for many seconds. The
// encoders in use write 10 scans or fewer (libjpeg's standard script: 10 for colour,
// 6 for grey), so 100 leaves ample room and bounds the work to about ten full decodes.
inline constexpr int kMaxJpegScans = 100;
using msg::kJpegTooManyScans;
// The scan limit alone still lets a file that fits in a few hundred kilobytes make a
// hundred passes over a large picture: a scan that codes nothing but end-of-band runs
// costs a few bytes, yet libjpeg visits every 8x8 block of its component. So the blocks
// all scans visit are counted too, and limited to eight passes over the largest picture
// with four full-resolution components (kMaxPicturePixels / 2: 50 million blocks, about a
// second of work). libjpeg's own progressive scripts make six passes at most.
inline constexpr std::int64_t kMaxJpegScanBlocks = kMaxPicturePixels / 2;
using msg::kJpegTooMuchScanWork;

enum class PictureKind { Jpeg, Bmp, Unknown };

// The extension rule of the open command: the part from the last "." of the name's
// last component, upper-cased; ".JPG"/".JPEG" is JPEG, ".BMP" is BMP.
PictureKind PictureKindOf(const std::string& path);
// The extension without its dot, as the file name has it (for the unknown-extension message).
std::string ExtensionWithoutDot(const std::string& path);

// What a picture that opened has to tell besides its pixels.
struct PictureLoadNotes {
    // The JPEG file ends before its end marker. The picture holds what libjpeg decoded,
    // the rest grey; msg::kJpegTruncated tells the user.
    bool truncated = false;
};

// Reads the picture at path as the open command does: JPEG by extension, BMP by
// extension, anything else refused. On failure the contents of out are undefined:
// the caller decodes into a scratch picture and keeps its own until this returns.
PictureLoadNotes LoadPictureFile(const std::string& path, Image& out);

// JPEG through libjpeg: float IDCT, fancy upsampling, block smoothing, BGR output,
// greyscale to equal B=G=R. Warnings never stop the decoding; an early end of the file
// is noted. Errors as "JPEG エラー #code", followed by the reason for the codes a user
// meets ("JPEG エラー #53: JPEG ファイルではありません").
PictureLoadNotes DecodeJpegFile(const std::string& path, Image& out);
// The same from bytes in memory, with the same results, notes and messages.
PictureLoadNotes DecodeJpegMemory(const std::uint8_t* data, std::size_t size, Image& out);

// Windows BMP from memory: 1/4/8/16/24/32 bits, RLE4/RLE8, bit fields, bottom-up and
// top-down. Invalid data: "ビットマップイメージが不正です".
void DecodeBmp(const std::uint8_t* data, std::size_t size, Image& out);
// The same from a file, read piecewise as far as the picture needs (never the whole
// file at once). Missing file: "ファイル %s は開けません".
void DecodeBmpFile(const std::string& path, Image& out);

// 24-bit uncompressed bottom-up BMP, written to a temporary file and renamed over path,
// so the file is complete or absent. An empty picture is refused with
// "画像が空のため保存できません" before any file is made; other failures throw
// "%s に書き込めません".
void WriteBmp24(const Image& img, const std::string& path);

}  // namespace vq
