// JPEG through libjpeg(-turbo), decoded straight into the picture's rows.
//
// libjpeg reports errors through error_exit, which must not return. We leave it with
// longjmp rather than a C++ exception, because the exception would have to unwind
// through libjpeg's C frames. The function that calls setjmp therefore holds no object
// with a destructor; everything that needs cleaning up lives in its caller.
//
// Decisions:
// - Greyscale files are decoded with libjpeg-turbo's grey-to-BGR conversion, which
//   copies the grey level into all three bytes.
// - CMYK and YCCK files (Adobe, stored inverted) are decoded to CMYK and turned into
//   blue, green, red as djpeg does: R = C*K/255, G = M*K/255, B = Y*K/255, rounded.
// - A file that ends early opens as libjpeg decodes it (the rest grey), and the caller is
//   told, so the user learns why part of the picture is missing.
// - More than kMaxJpegScans scans, or scans that visit more than kMaxJpegScanBlocks blocks
//   in all: refused with our own messages (libjpeg has no code for either).
// - The decoder stops after the last row: what follows the image data in the file is
//   never read, so trailing damage cannot fail a picture that decoded completely.

#include <unistd.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include <jpeglib.h>
#include <jerror.h>

#include "document/PictureFile.h"
#include "document/PictureIo.h"
#include "common/Messages.h"

namespace vq {

namespace {

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    bool tooManyScans = false;
    bool tooMuchScanWork = false;
    // libjpeg met the end of the file before the end marker.
    bool endedEarly = false;
    // The scans counted so far, and the 8x8 blocks they visit.
    int countedScans = 0;
    std::int64_t scanBlocks = 0;
};

void ErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::longjmp(err->jump, 1);
}

// Warnings (a file that ends early, corrupt data that libjpeg resynchronises on) never
// stop the decoding: the picture is used as decoded. Only the early end is kept, because
// it alone leaves part of the picture grey without a sign of damage in what is shown.
void NoteWarning(j_common_ptr cinfo, int level) {
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF)
        reinterpret_cast<ErrorManager*>(cinfo->err)->endedEarly = true;
}
void IgnoreOutput(j_common_ptr) {}

// Called while libjpeg absorbs the scans of a multi-scan file, before each row of blocks;
// the scan's header has been read by then, so a scan is counted before any of its work.
void LimitScans(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) return;
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    if (d->input_scan_number > kMaxJpegScans) {
        err->tooManyScans = true;
        std::longjmp(err->jump, 1);
    }
    if (d->input_scan_number <= err->countedScans || d->comps_in_scan < 1) return;
    err->countedScans = d->input_scan_number;
    // What libjpeg walks: a scan of one component covers that component's blocks, an
    // interleaved one every block of every MCU.
    std::int64_t blocks;
    if (d->comps_in_scan == 1) {
        blocks = std::int64_t{d->cur_comp_info[0]->width_in_blocks} * d->cur_comp_info[0]->height_in_blocks;
    } else {
        blocks = std::int64_t{d->MCUs_per_row} * d->MCU_rows_in_scan * d->blocks_in_MCU;
    }
    err->scanBlocks += blocks;
    if (err->scanBlocks > kMaxJpegScanBlocks) {
        err->tooMuchScanWork = true;
        std::longjmp(err->jump, 1);
    }
}

struct Decompressor {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    jpeg_progress_mgr progress;

    Decompressor() {
        std::memset(&cinfo, 0, sizeof cinfo);
        std::memset(&progress, 0, sizeof progress);
        cinfo.err = jpeg_std_error(&err.pub);
        err.pub.error_exit = ErrorExit;
        err.pub.emit_message = NoteWarning;
        err.pub.output_message = IgnoreOutput;
        progress.progress_monitor = LimitScans;
    }
    // Safe also when creation failed half way: jpeg_destroy checks for its memory manager.
    ~Decompressor() { jpeg_destroy_decompress(&cinfo); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
};

// Thrown from our own code between libjpeg calls, never from a libjpeg callback.
struct TooLargeError {
    long long width, height;
};

// One row of inverted CMYK to blue, green, red. (2ck + 255) / 510 is c*k/255 rounded
// half up, which is what djpeg computes in double; there is never a tie, since 2ck is
// even and 255 times an odd number is odd.
void CmykRowToBgr(const JSAMPLE* cmyk, JDIMENSION width, std::uint8_t* bgr) {
    for (JDIMENSION i = 0; i < width; ++i) {
        const unsigned c = cmyk[4 * i], m = cmyk[4 * i + 1], y = cmyk[4 * i + 2], k = cmyk[4 * i + 3];
        bgr[3 * i] = static_cast<std::uint8_t>((2 * y * k + 255) / 510);
        bgr[3 * i + 1] = static_cast<std::uint8_t>((2 * m * k + 255) / 510);
        bgr[3 * i + 2] = static_cast<std::uint8_t>((2 * c * k + 255) / 510);
    }
}

// Where libjpeg reads the stream from: an open file, or else bytes in memory. The two
// differ only in libjpeg's source manager; everything after the header is shared.
struct JpegInput {
    std::FILE* file = nullptr;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

// Returns false when libjpeg reported an error (its code is in err.pub.msg_code).
bool RunDecoder(Decompressor& d, const JpegInput& in, Image& out) {
    j_decompress_ptr cinfo = &d.cinfo;
    if (setjmp(d.err.jump)) return false;

    jpeg_create_decompress(cinfo);
    cinfo->progress = &d.progress;
    if (in.file != nullptr) {
        jpeg_stdio_src(cinfo, in.file);
    } else {
        // An empty buffer is refused here with JERR_INPUT_EMPTY, as an empty file is
        // refused by the stdio source.
        jpeg_mem_src(cinfo, in.data, static_cast<unsigned long>(in.size));
    }
    jpeg_read_header(cinfo, TRUE);

    const long long width = cinfo->image_width;
    const long long height = cinfo->image_height;
    if (width * height > kMaxPicturePixels) throw TooLargeError{width, height};

    cinfo->dct_method = JDCT_FLOAT;
    cinfo->do_fancy_upsampling = TRUE;
    cinfo->do_block_smoothing = TRUE;
    const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
    cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;

    // A multi-scan file is read completely here, under the scan limit.
    jpeg_start_decompress(cinfo);
    if (cinfo->output_components != (cmyk ? 4 : 3)) ERREXIT(cinfo, JERR_CONVERSION_NOTIMPL);

    try {
        out.resize(static_cast<int>(cinfo->output_width), static_cast<int>(cinfo->output_height));
    } catch (const std::bad_alloc&) {
        throw TooLargeError{width, height};
    }

    JSAMPARRAY cmykRow = nullptr;
    if (cmyk) {
        cmykRow = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                              cinfo->output_width * 4, 1);
    }
    constexpr JDIMENSION kMaxRows = 16;
    while (cinfo->output_scanline < cinfo->output_height) {
        const JDIMENSION y = cinfo->output_scanline;
        JDIMENSION got;
        if (cmyk) {
            got = jpeg_read_scanlines(cinfo, cmykRow, 1);
            if (got == 1) CmykRowToBgr(cmykRow[0], cinfo->output_width, out.row(static_cast<int>(y)));
        } else {
            JSAMPROW rows[kMaxRows];
            const JDIMENSION n = std::min(kMaxRows, cinfo->output_height - y);
            for (JDIMENSION i = 0; i < n; ++i) rows[i] = out.row(static_cast<int>(y + i));
            got = jpeg_read_scanlines(cinfo, rows, n);
        }
        // The stdio source never suspends; this only guards against a loop without end.
        if (got == 0) ERREXIT(cinfo, JERR_CANT_SUSPEND);
    }
    return true;
}

// The reason in words for the codes a user meets; empty for the others, which are shown
// by number alone.
std::string ReasonFor(const ErrorManager& err) {
    // Past the end of the data libjpeg reads an end marker in its place, so whatever it
    // refuses next (a missing image, a table index) follows from the early end alone.
    if (err.endedEarly) return msg::kJpegReasonEndedEarly;
    const int* parm = err.pub.msg_parm.i;
    switch (err.pub.msg_code) {
        case JERR_NO_SOI:
            return msg::kJpegReasonNotJpeg;
        case JERR_INPUT_EMPTY:
            return msg::kJpegReasonEmptyFile;
        case JERR_INPUT_EOF:
            return msg::kJpegReasonEndedEarly;
        case JERR_FILE_READ:
            return msg::kJpegReasonReadFailed;
        case JERR_BAD_PRECISION:
            return msg::Format(msg::kJpegReasonPrecision, parm[0]);
#if JPEG_LIB_VERSION < 70
        case JERR_ARITH_NOTIMPL:
            return msg::kJpegReasonArithmetic;
#endif
#if JPEG_LIB_VERSION >= 70 || defined(C_ARITH_CODING_SUPPORTED) || defined(D_ARITH_CODING_SUPPORTED)
        case JERR_NO_ARITH_TABLE:
            return msg::kJpegReasonNoArithTable;
#endif
        case JERR_SOF_UNSUPPORTED:
        case JERR_NOT_COMPILED:
            return msg::kJpegReasonProcess;
        case JERR_CONVERSION_NOTIMPL:
        case JERR_BAD_J_COLORSPACE:
            return msg::kJpegReasonColourSpace;
        case JERR_IMAGE_TOO_BIG:
            return msg::Format(msg::kJpegReasonTooBig, parm[0]);
        case JERR_NO_IMAGE:
        case JERR_SOF_NO_SOS:
            return msg::kJpegReasonNoImage;
        case JERR_EMPTY_IMAGE:
            return msg::kJpegReasonEmptyImage;
        case JERR_BAD_LENGTH:
        case JERR_BAD_SAMPLING:
        case JERR_BAD_MCU_SIZE:
        case JERR_BAD_COMPONENT_ID:
        case JERR_BAD_PROGRESSION:
        case JERR_DQT_INDEX:
        case JERR_DHT_INDEX:
        case JERR_DAC_INDEX:
        case JERR_DAC_VALUE:
        case JERR_SOI_DUPLICATE:
        case JERR_SOF_DUPLICATE:
        case JERR_SOS_NO_SOF:
        case JERR_UNKNOWN_MARKER:
            return msg::kJpegReasonBadHeader;
        case JERR_NO_HUFF_TABLE:
            return msg::kJpegReasonNoHuffTable;
        case JERR_BAD_HUFF_TABLE:
        case JERR_HUFF_CLEN_OVERFLOW:
        case JERR_HUFF_MISSING_CODE:
            return msg::kJpegReasonBadHuffTable;
        case JERR_NO_QUANT_TABLE:
            return msg::kJpegReasonNoQuantTable;
        case JERR_BAD_DCT_COEF:
            return msg::kJpegReasonBadData;
        case JERR_COMPONENT_COUNT:
            return msg::Format(msg::kJpegReasonComponentCount, parm[0], parm[1]);
        case JERR_OUT_OF_MEMORY:
            return msg::kOutOfMemory;
        default:
            return {};
    }
}

PictureLoadNotes Decode(const JpegInput& in, Image& out) {
    Decompressor d;
    bool ok;
    try {
        ok = RunDecoder(d, in, out);
    } catch (const TooLargeError& e) {
        throw std::runtime_error(msg::Format(msg::kPictureTooLarge, e.width, e.height));
    }
    if (ok) {
        PictureLoadNotes notes;
        notes.truncated = d.err.endedEarly;
        return notes;
    }
    if (d.err.tooManyScans) throw std::runtime_error(msg::Format(kJpegTooManyScans, kMaxJpegScans));
    if (d.err.tooMuchScanWork) throw std::runtime_error(kJpegTooMuchScanWork);
    const std::string reason = ReasonFor(d.err);
    if (reason.empty()) throw std::runtime_error(msg::Format(msg::kJpegError, d.err.pub.msg_code));
    const std::string withCode = msg::Format(msg::kJpegErrorWithReason, d.err.pub.msg_code);
    throw std::runtime_error(msg::Format(withCode.c_str(), reason));
}

}  // namespace

PictureLoadNotes DecodeJpegFile(const std::string& path, Image& out) {
    detail::ReadFile file(path);
    const detail::ReadFile::Stream stream = file.stream(path);
    JpegInput in;
    in.file = stream.get();
    return Decode(in, out);
}

PictureLoadNotes DecodeJpegMemory(const std::uint8_t* data, std::size_t size, Image& out) {
    JpegInput in;
    in.data = data;
    in.size = data == nullptr ? 0 : size;
    return Decode(in, out);
}

}  // namespace vq
