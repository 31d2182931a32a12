// Reading pictures into 24-bit working images, and writing them out as BMP or PNG.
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

enum class PictureKind { Jpeg, Bmp, Png, Tiff, Pdf, Unknown };

// The extension rule of the open command: the part from the last "." of the name's
// last component, upper-cased; ".JPG"/".JPEG" is JPEG, ".BMP" is BMP, ".PNG" is PNG,
// ".TIF"/".TIFF" is TIFF, ".PDF" is PDF.
PictureKind PictureKindOf(const std::string& path);
// The file's name ends in .vqp, in any case: a project file (document/Project.h).
bool IsProjectPath(const std::string& path);
// The extension without its dot, as the file name has it (for the unknown-extension message).
std::string ExtensionWithoutDot(const std::string& path);

// What a picture that opened has to tell besides its pixels.
struct PictureLoadNotes {
    // The JPEG file ends before its end marker. The picture holds what libjpeg decoded,
    // the rest grey; msg::kJpegTruncated tells the user.
    bool truncated = false;
    // A TIFF or PDF that is cut short or damaged part-way, opened at a page before the
    // damage; msg::kFileDamaged tells the user that later pages are lost.
    bool damaged = false;
};

// The resolution a PDF page is drawn at, in dots per inch. 36 dpi is the least that still
// shows a chart's ticks; at 1200 dpi an A4 page is already 140 megapixels, beyond the cap.
inline constexpr int kMinPdfDpi = 36;
inline constexpr int kMaxPdfDpi = 1200;
inline constexpr int kDefaultPdfDpi = 300;

// Which page of a multi-page file to open (TIFF, PDF), counted from 1, and the resolution
// of a PDF page. Single-page formats accept page 1 only; dpi matters to PDF alone and is
// checked only there.
struct PictureLoadOptions {
    int page = 1;
    int dpi = kDefaultPdfDpi;
};

// Reads the picture at path as the open command does: the kind by extension, anything
// else refused. On failure the contents of out are undefined: the caller decodes into a
// scratch picture and keeps its own until this returns. A page outside the file's pages:
// "ページ %d はありません (このファイルは %d ページです)", or for a page lost to damage the
// reason DecodeTiffFile and RenderPdfFile give; a dpi outside kMinPdfDpi..kMaxPdfDpi
// for a PDF: "解像度は %d..%d dpi の範囲で指定します".
PictureLoadNotes LoadPictureFile(const std::string& path, Image& out, const PictureLoadOptions& options = {});

// How many pages the file at path has: 1 for JPEG, BMP and PNG (once the file is found to
// exist), the pages of a TIFF that can be read (TiffPageCount), the page count of a PDF.
// Throws the message the open command would give for a missing, unknown or unreadable
// file.
int PictureFilePageCount(const std::string& path);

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

// PNG through libpng: every colour type and depth, tRNS, Adam7. Alpha is composited over
// white, 16-bit samples are rounded to 8 bits; gAMA, sRGB, iCCP and cHRM are not applied
// (the samples are used as stored). Refusals: "PNG エラー: <reason>".
void DecodePngFile(const std::string& path, Image& out);
void DecodePngMemory(const std::uint8_t* data, std::size_t size, Image& out);

// TIFF through libtiff, page counted from 1: strips and tiles, the usual compressions,
// 1 to 16 bits of grey, palette, RGB(A), CMYK and YCbCr, every orientation. Alpha is
// composited over white. Refusals: "TIFF エラー: <reason>".
// A file cut short or damaged part-way has as many pages as can be read from its first:
// those open noted as damaged; a page past them is refused with kReasonEndedEarlyAfterPage
// (or kReasonDamagedAfterPage when the file is damaged within its length). A file whose
// first page is the damaged one counts one page, which is refused with its own reason.
int TiffPageCount(const std::string& path);
PictureLoadNotes DecodeTiffFile(const std::string& path, int page, Image& out);
int TiffPageCountMemory(const std::uint8_t* data, std::size_t size);
PictureLoadNotes DecodeTiffMemory(const std::uint8_t* data, std::size_t size, int page, Image& out);

// A PDF page (from 1) drawn by poppler at dpi dots per inch on white, with antialiased
// lines and text. Refusals: "PDF エラー: <reason>"; a page that would exceed the size cap
// at that dpi is refused before it is drawn.
// A file that starts as a PDF but lacks its end (its last "startxref" and "%%EOF") is cut
// short: where poppler cannot load it, finds no page in it or cannot draw the page, the
// reason is kReasonEndedEarly (kReasonEndedEarlyAfterPage for a page past those poppler
// found); a page poppler draws from it is noted as damaged.
int PdfPageCount(const std::string& path);
PictureLoadNotes RenderPdfFile(const std::string& path, int page, int dpi, Image& out);
int PdfPageCountMemory(const std::uint8_t* data, std::size_t size);
PictureLoadNotes RenderPdfMemory(const std::uint8_t* data, std::size_t size, int page, int dpi,
                                 Image& out);

// The picture as a file of the kind its extension names: ".bmp" (WriteBmp24) or ".png"
// (WritePng); any other extension: "拡張子 .%s の形式では保存できません". An empty picture
// is refused with "画像が空のため保存できません" before any file is made.
void WritePicture(const Image& img, const std::string& path);

// 8-bit RGB PNG, non-interlaced, through the same safe file replacement as the BMP: the
// file is complete or absent. Failures as WriteBmp24's.
void WritePng(const Image& img, const std::string& path);
// The same PNG as bytes in memory.
std::string PngBytes(const Image& img);

// 24-bit uncompressed bottom-up BMP, written to a temporary file and renamed over path,
// so the file is complete or absent (a device or a pipe is written directly). An empty
// picture is refused with "画像が空のため保存できません" before any file is made; a file
// that cannot be written throws FileReplaceError (common/SafeFile.h), whose text names
// the file and the reason.
void WriteBmp24(const Image& img, const std::string& path);

}  // namespace vq
