// Plain POSIX file access shared by the picture readers and the BMP writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace vq::detail {

// A regular file opened for reading. Anything that is not a regular file (a folder,
// a device, a pipe) counts as a file that cannot be opened: a device would feed the
// readers an endless stream and report no size to check the headers against.
class ReadFile {
public:
    // Throws "ファイル %s は開けません" with path.
    explicit ReadFile(const std::string& path);
    ~ReadFile();
    ReadFile(const ReadFile&) = delete;
    ReadFile& operator=(const ReadFile&) = delete;

    std::uint64_t size() const { return size_; }
    // Exactly n bytes from offset; false when the file has fewer or the read fails.
    bool readAt(std::uint64_t offset, void* dst, std::size_t n) const;
    // Hands the descriptor over (for fdopen); the object no longer closes it.
    int release();
    // The file as a stdio stream for the libraries that read through one; the stream owns
    // the descriptor from then on. Throws "ファイル %s は開けません" with path.
    using Stream = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;
    Stream stream(const std::string& path);

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

}  // namespace vq::detail
