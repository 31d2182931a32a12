#include "document/PictureFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "document/PictureIo.h"
#include "common/Messages.h"

namespace vq {

namespace {

// The extension with its dot, or empty when the last component has no dot. Both
// separators count, so a Windows-style path typed by hand splits the same way.
std::string ExtensionWithDot(const std::string& path) {
    std::size_t nameStart = path.find_last_of("/\\");
    nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
    std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < nameStart) return {};
    return path.substr(dot);
}

// ASCII only: the bytes of a UTF-8 name outside ASCII stay as they are, and none of
// them can make a name look like .JPG or .BMP.
std::string UpperAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

}  // namespace

PictureKind PictureKindOf(const std::string& path) {
    const std::string ext = UpperAscii(ExtensionWithDot(path));
    if (ext == ".JPG" || ext == ".JPEG") return PictureKind::Jpeg;
    if (ext == ".BMP") return PictureKind::Bmp;
    if (ext == ".PNG") return PictureKind::Png;
    if (ext == ".TIF" || ext == ".TIFF") return PictureKind::Tiff;
    if (ext == ".PDF") return PictureKind::Pdf;
    return PictureKind::Unknown;
}

bool IsProjectPath(const std::string& path) { return UpperAscii(ExtensionWithDot(path)) == ".VQP"; }

std::string ExtensionWithoutDot(const std::string& path) {
    const std::string ext = ExtensionWithDot(path);
    return ext.empty() ? ext : ext.substr(1);
}

namespace {

[[noreturn]] void NoSuchPage(int page, int pages) {
    throw std::runtime_error(msg::Format(msg::kNoSuchPage, page, pages));
}

}  // namespace

PictureLoadNotes LoadPictureFile(const std::string& path, Image& out, const PictureLoadOptions& options) {
    // The extension decides before the file is touched: an unknown extension is refused
    // even when the file does not exist.
    const PictureKind kind = PictureKindOf(path);
    if (kind == PictureKind::Unknown)
        throw std::runtime_error(msg::Format(msg::kUnknownExtension, ExtensionWithoutDot(path)));
    // A page below 1 names no page of any file; saying how many there are needs the file.
    if (options.page < 1) NoSuchPage(options.page, PictureFilePageCount(path));
    switch (kind) {
    case PictureKind::Jpeg:
    case PictureKind::Bmp:
    case PictureKind::Png:
        if (options.page != 1) NoSuchPage(options.page, PictureFilePageCount(path));
        if (kind == PictureKind::Jpeg) return DecodeJpegFile(path, out);
        if (kind == PictureKind::Bmp) {
            DecodeBmpFile(path, out);
        } else {
            DecodePngFile(path, out);
        }
        return {};
    case PictureKind::Tiff:
        return DecodeTiffFile(path, options.page, out);
    case PictureKind::Pdf:
        return RenderPdfFile(path, options.page, options.dpi, out);
    case PictureKind::Unknown:
        break;
    }
    throw std::runtime_error(msg::Format(msg::kUnknownExtension, ExtensionWithoutDot(path)));
}

int PictureFilePageCount(const std::string& path) {
    switch (PictureKindOf(path)) {
    case PictureKind::Jpeg:
    case PictureKind::Bmp:
    case PictureKind::Png: {
        detail::ReadFile exists(path);
        return 1;
    }
    case PictureKind::Tiff:
        return TiffPageCount(path);
    case PictureKind::Pdf:
        return PdfPageCount(path);
    case PictureKind::Unknown:
        break;
    }
    throw std::runtime_error(msg::Format(msg::kUnknownExtension, ExtensionWithoutDot(path)));
}

void WritePicture(const Image& img, const std::string& path) {
    switch (PictureKindOf(path)) {
    case PictureKind::Bmp:
        WriteBmp24(img, path);
        return;
    case PictureKind::Png:
        WritePng(img, path);
        return;
    default:
        break;
    }
    throw std::runtime_error(msg::Format(msg::kCannotSaveExtension, ExtensionWithoutDot(path)));
}

namespace detail {

ReadFile::ReadFile(const std::string& path) {
    const auto cannotOpen = [&path] {
        return std::runtime_error(msg::Format(msg::kCannotOpenFile, path));
    };
    do {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) throw cannotOpen();
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        ::close(fd_);
        fd_ = -1;
        throw cannotOpen();
    }
    size_ = static_cast<std::uint64_t>(st.st_size);
}

ReadFile::~ReadFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool ReadFile::readAt(std::uint64_t offset, void* dst, std::size_t n) const {
    auto* p = static_cast<unsigned char*>(dst);
    while (n > 0) {
        ssize_t got = ::pread(fd_, p, n, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        n -= static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
    return true;
}

int ReadFile::release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
}

ReadFile::Stream ReadFile::stream(const std::string& path) {
    Stream s(::fdopen(fd_, "rb"), std::fclose);
    if (!s) throw std::runtime_error(msg::Format(msg::kCannotOpenFile, path));
    fd_ = -1;
    return s;
}

}  // namespace detail

}  // namespace vq
