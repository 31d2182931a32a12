#include "common/SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>

#include "common/Messages.h"

namespace vq {

namespace {

using Stage = FileReplaceError::Stage;

// Large enough that a picture written row by row costs few system calls. The buffer
// grows only as far as the contents need, so a small file allocates little.
constexpr std::size_t kBufferSize = 256u << 10;

// The kernel gives up on a chain of links after 40; so do we.
constexpr int kMaxLinkHops = 40;

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The file a write to path reaches. Links are followed one at a time rather than with
// realpath(), which fails on a link whose file does not exist yet: such a link still
// names the place its file belongs.
int ResolveLinks(const std::string& path, std::string& target) {
    std::string p = path;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat st;
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            target = p;
            return 0;
        }
        char link[PATH_MAX];
        const ssize_t n = ::readlink(p.c_str(), link, sizeof link);
        if (n < 0) return errno;
        if (static_cast<std::size_t>(n) >= sizeof link) return ENAMETOOLONG;
        const std::string points(link, static_cast<std::size_t>(n));
        if (points.empty()) return ENOENT;
        if (points.front() == '/') {
            p = points;
        } else {
            const std::string folder = FolderOf(p);
            p = (folder == "/" ? "" : folder) + "/" + points;
        }
    }
    return ELOOP;
}

// Creates a file that did not exist, named prefix + six random characters, with mode
// 0666 so that the umask applies as it does to any new file of the user's (mkstemp
// would give 0600). Returns -1 with errno set when it cannot.
int CreateUniqueFile(const std::string& prefix, std::string& name) {
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<unsigned long long> counter{0};
    unsigned long long seed = static_cast<unsigned long long>(
                                  std::chrono::steady_clock::now().time_since_epoch().count()) ^
                              (static_cast<unsigned long long>(::getpid()) << 32) ^
                              (++counter * 0x9E3779B97F4A7C15ull);
    for (int attempt = 0; attempt < 100; ++attempt) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        unsigned long long bits = seed >> 16;
        std::string candidate = prefix;
        for (int i = 0; i < 6; ++i) {
            candidate += kChars[bits % 36];
            bits /= 36;
        }
        int fd;
        do {
            fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0) {
            name = candidate;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

// 0 or the errno of the failed write.
int WriteAll(int fd, const char* p, std::size_t left) {
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return ENOSPC;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace

FileReplaceError::FileReplaceError(Stage stage, int error, const std::string& path)
    : std::runtime_error(msg::Format(msg::kCannotWrite, path)), stage_(stage), error_(error) {}

SafeFileWriter::SafeFileWriter(const std::string& path, SafeFileOptions options) : path_(path) {
    if (path.empty()) throw FileReplaceError(Stage::Create, ENOENT, path_);
    if (const int error = ResolveLinks(path, target_))
        throw FileReplaceError(Stage::Create, error, path_);

    struct stat st;
    const bool exists = ::stat(target_.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) throw FileReplaceError(Stage::Create, errno, path_);
    if (exists) {
        // Only a plain file is replaced: renaming over a folder fails anyway, and over a
        // device or a pipe would take away something that is not ours.
        if (!S_ISREG(st.st_mode))
            throw FileReplaceError(Stage::Create, S_ISDIR(st.st_mode) ? EISDIR : EINVAL, path_);
        if (options.requireWritableTarget &&
            (::access(target_.c_str(), W_OK) != 0 || (st.st_mode & 0222) == 0))
            throw FileReplaceError(Stage::Create, EACCES, path_);
    }

    fd_ = CreateUniqueFile(target_ + ".tmp-", temp_);
    if (fd_ < 0 && errno == ENAMETOOLONG) {
        // A name near the length limit has no room for the suffix.
        const std::string folder = FolderOf(target_);
        fd_ = CreateUniqueFile(folder + (folder == "/" ? "" : "/") + ".tmp-", temp_);
    }
    if (fd_ < 0) throw FileReplaceError(Stage::Create, errno, path_);

    if (exists) {
        // Only root may give a file away; for anyone else the new file simply stays
        // theirs. The owner goes first because a change of owner clears set-id bits.
        [[maybe_unused]] const int owned = ::fchown(fd_, st.st_uid, st.st_gid);
        if (::fchmod(fd_, st.st_mode & 07777) != 0) fail(errno);
    }
}

SafeFileWriter::~SafeFileWriter() { discard(); }

void SafeFileWriter::write(const void* data, std::size_t size) {
    if (fd_ < 0) throw FileReplaceError(Stage::Write, EBADF, path_);
    const char* p = static_cast<const char*>(data);
    if (buffer_.size() + size > kBufferSize) {
        flush();
        if (size >= kBufferSize) {
            if (const int error = WriteAll(fd_, p, size)) fail(error);
            return;
        }
    }
    buffer_.insert(buffer_.end(), p, p + size);
}

void SafeFileWriter::commit() {
    if (fd_ < 0) throw FileReplaceError(Stage::Write, EBADF, path_);
    flush();
    if (::fsync(fd_) != 0) fail(errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) fail(errno);
    if (::rename(temp_.c_str(), target_.c_str()) != 0) fail(errno);
    temp_.clear();

    // The rename itself reaches the disk with the folder; the data already has, so a
    // failure here loses nothing and is not reported.
    const int folder = ::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

void SafeFileWriter::flush() {
    if (buffer_.empty()) return;
    if (const int error = WriteAll(fd_, buffer_.data(), buffer_.size())) fail(error);
    buffer_.clear();
}

void SafeFileWriter::fail(int error) {
    discard();
    throw FileReplaceError(Stage::Write, error, path_);
}

void SafeFileWriter::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
    buffer_.clear();
}

void ReplaceFileContents(const std::string& path, std::string_view bytes, SafeFileOptions options) {
    SafeFileWriter out(path, options);
    out.write(bytes.data(), bytes.size());
    out.commit();
}

}  // namespace vq
