// A PDF page drawn by poppler (its C++ interface, through Splash) into the picture.
//
// Decisions:
// - The page is drawn whole at the requested resolution on white paper, with the
//   antialiasing of lines and text switched on explicitly (poppler's C++ interface starts
//   with every hint off) and no font hinting, as poppler's own viewers draw it.
// - Its size in pixels is worked out from its crop box and rotation before anything is
//   drawn, the way Splash rounds it, so a page that would exceed the size cap at this
//   resolution is refused with the resolution named: the user can choose a lower one.
// - An encrypted file opens when it needs no password to be read; one that does is
//   refused, since the program has nowhere to ask for a password.
// - poppler's messages never reach the terminal.

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "common/Messages.h"
#include "document/PictureFile.h"
#include "document/PictureIo.h"

namespace vq {

namespace {

[[noreturn]] void Refuse(const char* reason) { throw std::runtime_error(msg::Format(msg::kPdfError, reason)); }

void IgnoreMessage(const std::string&, void*) {}

// Where the document comes from: a file by name, or bytes in memory.
struct PdfInput {
    const std::string* path = nullptr;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

std::unique_ptr<poppler::document> Open(const PdfInput& in) {
    static const bool quiet = [] {
        poppler::set_debug_error_function(IgnoreMessage, nullptr);
        return true;
    }();
    (void)quiet;
    std::unique_ptr<poppler::document> doc;
    if (in.path != nullptr) {
        detail::ReadFile exists(*in.path);
        if (exists.size() == 0) Refuse(msg::kReasonEmptyFile);
        doc.reset(poppler::document::load_from_file(*in.path));
    } else {
        if (in.size == 0) Refuse(msg::kReasonEmptyFile);
        if (in.size > static_cast<std::size_t>(INT_MAX)) Refuse(msg::kPdfReasonDamaged);
        doc.reset(poppler::document::load_from_raw_data(reinterpret_cast<const char*>(in.data),
                                                         static_cast<int>(in.size)));
    }
    if (!doc) Refuse(msg::kPdfReasonDamaged);
    if (doc->is_locked()) Refuse(msg::kPdfReasonLocked);
    if (doc->pages() < 1) Refuse(msg::kPdfReasonNoPages);
    return doc;
}

int PageCount(const PdfInput& in) { return Open(in)->pages(); }

void Render(const PdfInput& in, int page, int dpi, Image& out) {
    if (dpi < kMinPdfDpi || dpi > kMaxPdfDpi)
        throw std::runtime_error(msg::Format(msg::kDpiOutOfRange, kMinPdfDpi, kMaxPdfDpi));
    const std::unique_ptr<poppler::document> doc = Open(in);
    const int pages = doc->pages();
    if (page < 1 || page > pages) throw std::runtime_error(msg::Format(msg::kNoSuchPage, page, pages));
    const std::unique_ptr<poppler::page> p(doc->create_page(page - 1));
    if (!p) Refuse(msg::kPdfReasonDamaged);

    // Splash makes the page (its crop box, turned by its rotation) this many pixels,
    // rounding to the nearest.
    const poppler::rectf box = p->page_rect(poppler::crop_box);
    const bool sideways = p->orientation() == poppler::page::landscape || p->orientation() == poppler::page::seascape;
    const double across = std::fabs(sideways ? box.height() : box.width()) * dpi / 72.0;
    const double down = std::fabs(sideways ? box.width() : box.height()) * dpi / 72.0;
    if (!(across >= 0.5 && down >= 0.5)) Refuse(msg::kPdfReasonCannotRender);
    const double area = std::floor(across + 0.5) * std::floor(down + 0.5);
    if (!(area <= static_cast<double>(kMaxPicturePixels))) {
        const std::string withDpi = msg::Format(msg::kPdfPageTooLarge, dpi);
        throw std::runtime_error(msg::Format(withDpi.c_str(), static_cast<long long>(across + 0.5),
                                             static_cast<long long>(down + 0.5)));
    }

    poppler::page_renderer renderer;
    renderer.set_paper_color(0xffffffff);
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_hinting, false);
    renderer.set_image_format(poppler::image::format_bgr24);
    const poppler::image drawn = renderer.render_page(p.get(), dpi, dpi);
    if (!drawn.is_valid() || drawn.format() != poppler::image::format_bgr24 || drawn.width() < 1 ||
        drawn.height() < 1 || static_cast<long long>(drawn.width()) * drawn.height() > kMaxPicturePixels)
        Refuse(msg::kPdfReasonCannotRender);

    try {
        out.resize(drawn.width(), drawn.height());
    } catch (const std::bad_alloc&) {
        throw std::runtime_error(msg::Format(msg::kPictureTooLarge, drawn.width(), drawn.height()));
    }
    const char* src = drawn.const_data();
    const std::size_t stride = static_cast<std::size_t>(drawn.bytes_per_row());
    for (int y = 0; y < drawn.height(); ++y) std::memcpy(out.row(y), src + stride * static_cast<std::size_t>(y), out.stride());
}

}  // namespace

int PdfPageCount(const std::string& path) {
    PdfInput in;
    in.path = &path;
    return PageCount(in);
}

int PdfPageCountMemory(const std::uint8_t* data, std::size_t size) {
    PdfInput in;
    in.data = data;
    in.size = data == nullptr ? 0 : size;
    return PageCount(in);
}

void RenderPdfFile(const std::string& path, int page, int dpi, Image& out) {
    PdfInput in;
    in.path = &path;
    Render(in, page, dpi, out);
}

void RenderPdfMemory(const std::uint8_t* data, std::size_t size, int page, int dpi, Image& out) {
    PdfInput in;
    in.data = data;
    in.size = data == nullptr ? 0 : size;
    Render(in, page, dpi, out);
}

}  // namespace vq

#if defined(__SANITIZE_ADDRESS__)
#define VQ_PDF_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VQ_PDF_UNDER_ASAN 1
#endif
#endif
#ifdef VQ_PDF_UNDER_ASAN
// fontconfig, through which poppler finds its fonts, keeps its configuration until the
// process ends and frees none of it; in a sanitizer build the leak checker would count that
// against every program that drew a page.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif
