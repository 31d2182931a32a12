// 8-bit RGB PNG output through libpng, into the safe file replacement like the BMP: a
// reader (or a crash) never sees a half-written file.
//
// libpng's write callback cannot throw through libpng's C frames, so a failed write's
// error is kept and turned into png_error, which leaves by longjmp to the function that
// called setjmp; that function holds no object with a destructor. The kept error is
// thrown once libpng is left behind, with its errno.

#include <png.h>

#include <csetjmp>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

#include "common/Messages.h"
#include "common/SafeFile.h"
#include "document/PictureFile.h"

namespace vq {

namespace {

struct Writer {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::jmp_buf jump;
    SafeFileWriter* file = nullptr;
    // Or, without a file, the bytes in memory.
    std::string* memory = nullptr;
    std::optional<FileReplaceError> writeFailed;
    // libpng's own complaint, when it gave up for a reason other than the file.
    std::string encoderError;

    ~Writer() {
        if (png != nullptr) png_destroy_write_struct(&png, &info);
    }
};

void OnError(png_structp png, png_const_charp message) {
    auto* w = static_cast<Writer*>(png_get_error_ptr(png));
    if (!w->writeFailed) {
        try {
            w->encoderError = message != nullptr ? message : "";
        } catch (...) {
        }
    }
    std::longjmp(w->jump, 1);
}
void OnWarning(png_structp, png_const_charp) {}

void OnWrite(png_structp png, png_bytep data, std::size_t n) {
    auto* w = static_cast<Writer*>(png_get_io_ptr(png));
    if (w->memory != nullptr) {
        try {
            w->memory->append(reinterpret_cast<const char*>(data), n);
        } catch (const std::bad_alloc&) {
            w->encoderError = msg::kOutOfMemory;
            png_error(png, "memory");
        }
        return;
    }
    try {
        w->file->write(data, n);
    } catch (const FileReplaceError& e) {
        w->writeFailed.emplace(e);
    }
    if (w->writeFailed) png_error(png, "write");
}
void OnFlush(png_structp) {}

bool RunEncoder(Writer& w, const Image& img) {
    if (setjmp(w.jump)) return false;
    w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &w, OnError, OnWarning);
    if (w.png == nullptr) return false;
    w.info = png_create_info_struct(w.png);
    if (w.info == nullptr) return false;
    png_set_write_fn(w.png, &w, OnWrite, OnFlush);
    // A scanned chart is mostly flat paper: a fast level loses little size and saves a
    // large picture several times faster than the default.
    png_set_compression_level(w.png, 3);
    png_set_IHDR(w.png, w.info, static_cast<png_uint_32>(img.width()), static_cast<png_uint_32>(img.height()), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(w.png, w.info);
    png_set_bgr(w.png);
    for (int y = 0; y < img.height(); ++y) png_write_row(w.png, img.row(y));
    png_write_end(w.png, nullptr);
    return true;
}

}  // namespace

void WritePng(const Image& img, const std::string& path) {
    // As for the BMP: no PNG holds 0 x 0 pixels, and saying so beats blaming the disk.
    if (img.empty()) throw std::runtime_error(msg::kEmptyPicture);
    SafeFileWriter out(path);
    Writer w;
    w.file = &out;
    if (!RunEncoder(w, img)) {
        if (w.writeFailed) throw *w.writeFailed;
        if (w.png == nullptr || w.info == nullptr) throw std::bad_alloc();
        throw std::runtime_error(
            msg::Format(msg::kCannotWrite, path, msg::Format(msg::kPngError, w.encoderError)));
    }
    out.commit();
}

std::string PngBytes(const Image& img) {
    if (img.empty()) throw std::runtime_error(msg::kEmptyPicture);
    std::string bytes;
    Writer w;
    w.memory = &bytes;
    if (!RunEncoder(w, img)) {
        if (w.png == nullptr || w.info == nullptr || w.encoderError == msg::kOutOfMemory)
            throw std::bad_alloc();
        throw std::runtime_error(msg::Format(msg::kPngError, w.encoderError));
    }
    return bytes;
}

}  // namespace vq
