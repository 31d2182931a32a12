// 24-bit BMP output, through the safe file replacement: a reader (or a crash) never
// sees a half-written file, and a link or the old file's permissions are kept as by
// every other writer of the program.

#include <cstdint>
#include <stdexcept>

#include "common/Messages.h"
#include "common/SafeFile.h"
#include "document/PictureFile.h"

namespace vq {

namespace {

using u8 = std::uint8_t;
using u64 = std::uint64_t;

void Put16(u8* p, unsigned v) {
    p[0] = static_cast<u8>(v);
    p[1] = static_cast<u8>(v >> 8);
}
void Put32(u8* p, u64 v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<u8>(v >> (8 * i));
}

}  // namespace

void WriteBmp24(const Image& img, const std::string& path) {
    // A 0 x 0 picture has no BMP form that a reader accepts. Saying so, rather than that
    // the file cannot be written, keeps the user from looking for a fault in the disk.
    if (img.empty()) throw std::runtime_error(msg::kEmptyPicture);

    const u64 width = static_cast<u64>(img.width());
    const u64 height = static_cast<u64>(img.height());
    const u64 rowBytes = (width * 3 + 3) / 4 * 4;
    const u64 pixelBytes = rowBytes * height;
    const u64 fileSize = 54 + pixelBytes;
    if (fileSize > 0xFFFFFFFFu)  // the size fields are 32 bits
        throw std::runtime_error(
            msg::Format(msg::kCannotWrite, path, msg::kWriteReasonPictureTooLarge));

    u8 header[54] = {};
    header[0] = 'B';
    header[1] = 'M';
    Put32(header + 2, fileSize);
    Put32(header + 10, 54);
    Put32(header + 14, 40);
    Put32(header + 18, width);
    Put32(header + 22, height);  // positive: rows bottom-up
    Put16(header + 26, 1);
    Put16(header + 28, 24);
    Put32(header + 34, pixelBytes);

    // Bottom row first. A row and its padding are separate small writes; the writer
    // gathers them into large blocks, so there is no system call per row.
    const std::size_t rowPixels = static_cast<std::size_t>(width * 3);
    const u8 padding[3] = {};
    SafeFileWriter out(path);
    out.write(header, sizeof header);
    for (int y = img.height() - 1; y >= 0; --y) {
        out.write(img.row(y), rowPixels);
        out.write(padding, static_cast<std::size_t>(rowBytes) - rowPixels);
    }
    out.commit();
}

}  // namespace vq
