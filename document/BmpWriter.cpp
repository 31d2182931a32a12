// 24-bit BMP output. The picture goes to a temporary file beside the target, is flushed
// to the disk and then renamed over the target, so a reader (or a crash) never sees a
// half-written file: the target is either the old file or the complete new one.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "document/PictureFile.h"
#include "platform/Messages.h"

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

bool WriteAll(int fd, const u8* p, std::size_t n) {
    while (n > 0) {
        ssize_t done = ::write(fd, p, n);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        p += done;
        n -= static_cast<std::size_t>(done);
    }
    return true;
}

// Removes the temporary file unless it was renamed into place.
class TempFile {
public:
    explicit TempFile(const std::string& target) {
        static std::atomic<unsigned> counter{0};
        // O_EXCL: never reuse a name someone else holds. The mode goes through the umask
        // like any other new file of the user's.
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            name_ = target + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
            do {
                fd_ = ::open(name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            } while (fd_ < 0 && errno == EINTR);
            if (fd_ < 0 && errno != EEXIST) break;
        }
    }
    ~TempFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!renamed_ && fd_ != kNeverOpened) ::unlink(name_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    bool open() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    bool closeFile() {
        const int fd = fd_;
        fd_ = kClosed;
        return ::close(fd) == 0;
    }
    bool renameTo(const std::string& target) {
        renamed_ = ::rename(name_.c_str(), target.c_str()) == 0;
        return renamed_;
    }

private:
    static constexpr int kNeverOpened = -1;
    static constexpr int kClosed = -2;
    std::string name_;
    int fd_ = kNeverOpened;
    bool renamed_ = false;
};

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

void WriteBmp24(const Image& img, const std::string& path) {
    const auto fail = [&path] { return std::runtime_error(msg::Format(msg::kCannotWrite, path)); };
    // A 0 x 0 picture has no BMP form that a reader accepts.
    if (img.empty()) throw fail();

    const u64 width = static_cast<u64>(img.width());
    const u64 height = static_cast<u64>(img.height());
    const u64 rowBytes = (width * 3 + 3) / 4 * 4;
    const u64 pixelBytes = rowBytes * height;
    const u64 fileSize = 54 + pixelBytes;
    if (fileSize > 0xFFFFFFFFu) throw fail();  // the size fields are 32 bits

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

    TempFile temp(path);
    if (!temp.open()) throw fail();

    // Rows are gathered into blocks of about a megabyte: one write call per row would
    // cost a system call for every few kilobytes.
    const u64 rowsPerBlock = std::max<u64>(1, (u64{1} << 20) / rowBytes);
    std::vector<u8> block(static_cast<std::size_t>(std::min(rowsPerBlock, height) * rowBytes), 0);
    if (!WriteAll(temp.fd(), header, sizeof header)) throw fail();
    for (u64 y0 = 0; y0 < height; y0 += rowsPerBlock) {
        const u64 rows = std::min(rowsPerBlock, height - y0);
        for (u64 i = 0; i < rows; ++i) {
            const int y = static_cast<int>(height - 1 - (y0 + i));
            std::memcpy(block.data() + i * rowBytes, img.row(y), static_cast<std::size_t>(width * 3));
        }
        if (!WriteAll(temp.fd(), block.data(), static_cast<std::size_t>(rows * rowBytes))) throw fail();
    }
    if (::fsync(temp.fd()) != 0) throw fail();
    if (!temp.closeFile()) throw fail();
    if (!temp.renameTo(path)) throw fail();

    // The rename itself reaches the disk with the folder; a failure here loses nothing
    // that is already written, so it is not reported.
    const int folder = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

}  // namespace vq
