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
// - poppler rebuilds the cross-reference table of a file cut short from the objects that
//   are left, but only from a trailer it can find. A file cut before its one trailer is
//   not loaded at all; one whose trailer comes early (a linearized file, whose first-page
//   trailer is near its start) loads with no pages, with the pages whose objects survive,
//   or with pages that have lost their contents or their size. So a file that starts as
//   a PDF and lacks its end is told to be cut short, both when it fails and, as a note,
//   when a page of it is drawn.

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/Messages.h"
#include "document/PictureFile.h"
#include "document/PictureIo.h"

namespace vq {

namespace {

[[noreturn]] void Refuse(const std::string& reason) {
    throw std::runtime_error(msg::Format(msg::kPdfError, reason));
}

void IgnoreMessage(const std::string&, void*) {}

// Where the document comes from: a file by name, or bytes in memory.
struct PdfInput {
    const std::string* path = nullptr;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

// poppler looks for the header in the first kilobyte and for the trailer's "startxref" in
// the last.
constexpr std::size_t kEdgeBytes = 1024;

bool StartsAsPdf(std::string_view head) { return head.find("%PDF-") != std::string_view::npos; }

bool IsPdfSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0';
}

// The last "startxref" of the tail gives an offset within the file and is followed by
// "%%EOF". A linearized file's first-page trailer says "startxref 0", so a file cut soon
// after it does not pass for whole. Bytes after the "%%EOF" are allowed: some writers pad.
bool EndsAsPdf(std::string_view tail, std::uint64_t size) {
    const std::size_t eof = tail.rfind("%%EOF");
    if (eof == std::string_view::npos) return false;
    const std::size_t start = tail.rfind("startxref", eof);
    if (start == std::string_view::npos) return false;
    std::size_t i = start + 9;
    while (i < eof && IsPdfSpace(tail[i])) ++i;
    std::uint64_t offset = 0;
    std::size_t digits = 0;
    for (; i < eof && tail[i] >= '0' && tail[i] <= '9' && digits < 19; ++i, ++digits)
        offset = offset * 10 + static_cast<std::uint64_t>(tail[i] - '0');
    while (i < eof && IsPdfSpace(tail[i])) ++i;
    return digits > 0 && i == eof && offset > 0 && offset < size;
}

bool CutShort(std::string_view head, std::string_view tail, std::uint64_t size) {
    return StartsAsPdf(head) && !EndsAsPdf(tail, size);
}

struct OpenPdf {
    std::unique_ptr<poppler::document> doc;
    bool cutShort = false;
};

OpenPdf Open(const PdfInput& in) {
    static const bool quiet = [] {
        poppler::set_debug_error_function(IgnoreMessage, nullptr);
        return true;
    }();
    (void)quiet;
    OpenPdf open;
    if (in.path != nullptr) {
        detail::ReadFile file(*in.path);
        if (file.size() == 0) Refuse(msg::kReasonEmptyFile);
        const std::size_t edge =
            static_cast<std::size_t>(std::min<std::uint64_t>(file.size(), kEdgeBytes));
        std::string head(edge, '\0'), tail(edge, '\0');
        // A file that cannot be read at its edges is judged by poppler alone.
        if (file.readAt(0, head.data(), edge) && file.readAt(file.size() - edge, tail.data(), edge))
            open.cutShort = CutShort(head, tail, file.size());
        open.doc.reset(poppler::document::load_from_file(*in.path));
    } else {
        if (in.size == 0) Refuse(msg::kReasonEmptyFile);
        if (in.size > static_cast<std::size_t>(INT_MAX)) Refuse(msg::kPdfReasonDamaged);
        const std::string_view bytes(reinterpret_cast<const char*>(in.data), in.size);
        const std::size_t edge = std::min(in.size, kEdgeBytes);
        open.cutShort = CutShort(bytes.substr(0, edge), bytes.substr(in.size - edge), in.size);
        open.doc.reset(poppler::document::load_from_raw_data(reinterpret_cast<const char*>(in.data),
                                                             static_cast<int>(in.size)));
    }
    if (!open.doc) Refuse(open.cutShort ? msg::kReasonEndedEarly : msg::kPdfReasonDamaged);
    if (open.doc->is_locked()) Refuse(msg::kPdfReasonLocked);
    if (open.doc->pages() < 1)
        Refuse(open.cutShort ? msg::kReasonEndedEarly : msg::kPdfReasonNoPages);
    return open;
}

int PageCount(const PdfInput& in) { return Open(in).doc->pages(); }

PictureLoadNotes Render(const PdfInput& in, int page, int dpi, Image& out) {
    if (dpi < kMinPdfDpi || dpi > kMaxPdfDpi)
        throw std::runtime_error(msg::Format(msg::kDpiOutOfRange, kMinPdfDpi, kMaxPdfDpi));
    const OpenPdf open = Open(in);
    const bool cut = open.cutShort;
    const int pages = open.doc->pages();
    if (page < 1 || page > pages) {
        if (page > pages && cut) Refuse(msg::Format(msg::kReasonEndedEarlyAfterPage, pages));
        throw std::runtime_error(msg::Format(msg::kNoSuchPage, page, pages));
    }
    const std::unique_ptr<poppler::page> p(open.doc->create_page(page - 1));
    if (!p) Refuse(cut ? msg::kReasonEndedEarly : msg::kPdfReasonDamaged);

    // Splash makes the page (its crop box, turned by its rotation) this many pixels,
    // rounding to the nearest.
    const poppler::rectf box = p->page_rect(poppler::crop_box);
    const bool sideways = p->orientation() == poppler::page::landscape || p->orientation() == poppler::page::seascape;
    const double across = std::fabs(sideways ? box.height() : box.width()) * dpi / 72.0;
    const double down = std::fabs(sideways ? box.width() : box.height()) * dpi / 72.0;
    if (!(across >= 0.5 && down >= 0.5))
        Refuse(cut ? msg::kReasonEndedEarly : msg::kPdfReasonCannotRender);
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
        Refuse(cut ? msg::kReasonEndedEarly : msg::kPdfReasonCannotRender);

    try {
        out.resize(drawn.width(), drawn.height());
    } catch (const std::bad_alloc&) {
        throw std::runtime_error(msg::Format(msg::kPictureTooLarge, drawn.width(), drawn.height()));
    }
    const char* src = drawn.const_data();
    const std::size_t stride = static_cast<std::size_t>(drawn.bytes_per_row());
    for (int y = 0; y < drawn.height(); ++y) std::memcpy(out.row(y), src + stride * static_cast<std::size_t>(y), out.stride());
    PictureLoadNotes notes;
    notes.damaged = cut;
    return notes;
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

PictureLoadNotes RenderPdfFile(const std::string& path, int page, int dpi, Image& out) {
    PdfInput in;
    in.path = &path;
    return Render(in, page, dpi, out);
}

PictureLoadNotes RenderPdfMemory(const std::uint8_t* data, std::size_t size, int page, int dpi,
                                 Image& out) {
    PdfInput in;
    in.data = data;
    in.size = data == nullptr ? 0 : size;
    return Render(in, page, dpi, out);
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
