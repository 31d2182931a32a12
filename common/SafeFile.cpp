#include "common/SafeFile.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>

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

bool AllDigits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// N when p is an entry of this process's own descriptor folder in /proc, as
// /proc/self/fd/N and, through their links, /dev/fd/N and /dev/stdout are; -1 for any
// other path. Such an entry is a link whose text ("pipe:[1234]", the name a file had when
// it was opened) is no path to follow.
int OwnDescriptor(const std::string& p) {
    const std::size_t slash = p.rfind('/');
    const std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    if (!AllDigits(name) || name.size() > 9) return -1;
    char real[PATH_MAX];
    if (::realpath(FolderOf(p).c_str(), real) == nullptr) return -1;
    const std::string folder = real;
    const std::string self = "/proc/" + std::to_string(::getpid());
    bool own = folder == self + "/fd";
    // /proc/thread-self/fd: a thread's view of the same descriptors.
    const std::string tasks = self + "/task/";
    if (!own && folder.rfind(tasks, 0) == 0 && folder.size() > tasks.size() + 3 &&
        folder.compare(folder.size() - 3, 3, "/fd") == 0)
        own = AllDigits(folder.substr(tasks.size(), folder.size() - 3 - tasks.size()));
    return own ? std::stoi(name) : -1;
}

// The file a write to path reaches, or (descriptor >= 0) the descriptor of ours it names.
// Links are followed one at a time rather than with realpath(), which fails on a link
// whose file does not exist yet: such a link still names the place its file belongs.
int ResolveLinks(const std::string& path, std::string& target, int& descriptor) {
    std::string p = path;
    descriptor = -1;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        descriptor = OwnDescriptor(p);
        if (descriptor >= 0) return 0;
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

// A Unix socket's file is written to by connecting to it. Returns -1 with errno set
// when it cannot.
int ConnectTo(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// A pipe or a socket whose reader has gone would end the whole program with SIGPIPE
// (the window too, with its unsaved work); while this lives the signal is held back
// for the writing thread, so the write fails with EPIPE and is reported like any other
// failure. A SIGPIPE that was already waiting is left waiting.
class PipeSignalHeld {
  public:
    PipeSignalHeld() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        wasPending_ = Pending();
        ::pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
    }
    ~PipeSignalHeld() {
        if (!wasPending_ && Pending()) {
            const timespec now{};
            ::sigtimedwait(&pipe_, nullptr, &now);
        }
        ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    PipeSignalHeld(const PipeSignalHeld&) = delete;
    PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

  private:
    sigset_t pipe_, old_;
    bool wasPending_;

    static bool Pending() {
        sigset_t pending;
        return ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    }
};

// strerror_r is either the GNU one, which returns the text, or the POSIX one, which
// fills the buffer.
[[maybe_unused]] const char* ErrorText(const char* text, const char*) { return text; }
[[maybe_unused]] const char* ErrorText(int, const char* buffer) { return buffer; }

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
    : std::runtime_error(msg::Format(msg::kCannotWrite, path, WriteFailureReason(error))),
      stage_(stage),
      error_(error),
      path_(path) {}

std::string WriteFailureReason(int error) {
    switch (error) {
        case ENOENT:
            return msg::kWriteReasonNoFolder;
        case EACCES:
        case EPERM:
            return msg::kWriteReasonNoPermission;
        case ENOSPC:
        case EDQUOT:
            return msg::kWriteReasonDiskFull;
        case EROFS:
            return msg::kWriteReasonReadOnlyFileSystem;
        case EISDIR:
            return msg::kWriteReasonIsFolder;
        case ENAMETOOLONG:
            return msg::kWriteReasonNameTooLong;
        case ENOTDIR:
            return msg::kWriteReasonNotFolder;
        default:
            break;
    }
    char buffer[256] = {};
    return msg::Format(msg::kWriteReasonOther,
                       ErrorText(::strerror_r(error, buffer, sizeof buffer), buffer));
}

SafeFileWriter::SafeFileWriter(const std::string& path, SafeFileOptions options) : path_(path) {
    if (path.empty()) throw FileReplaceError(Stage::Create, ENOENT, path_);
    int descriptor = -1;
    if (const int error = ResolveLinks(path, target_, descriptor))
        throw FileReplaceError(Stage::Create, error, path_);
    if (descriptor >= 0) {
        direct_ = true;
        fd_ = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
        if (fd_ < 0) throw FileReplaceError(Stage::Create, errno, path_);
        return;
    }

    struct stat st;
    const bool exists = ::stat(target_.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) throw FileReplaceError(Stage::Create, errno, path_);
    if (exists && S_ISDIR(st.st_mode)) throw FileReplaceError(Stage::Create, EISDIR, path_);
    if (exists && !S_ISREG(st.st_mode)) {
        // Renaming over a device, a pipe or a socket would take away something that is
        // not ours; it is written to as it stands.
        openDirect(target_, S_ISSOCK(st.st_mode));
        return;
    }
    if (exists && options.requireWritableTarget &&
        (::access(target_.c_str(), W_OK) != 0 || (st.st_mode & 0222) == 0))
        throw FileReplaceError(Stage::Create, EACCES, path_);

    const std::string folder = FolderOf(target_);
    fd_ = CreateUniqueFile(target_ + ".tmp-", temp_);
    if (fd_ < 0 && errno == ENAMETOOLONG) {
        // A name near the length limit has no room for the suffix.
        fd_ = CreateUniqueFile(folder + (folder == "/" ? "" : "/") + ".tmp-", temp_);
    }
    if (fd_ < 0) {
        int error = errno;
        // A folder that is there but takes no new file (/proc) answers ENOENT, which would
        // read as a missing folder.
        struct stat f;
        if (error == ENOENT && ::stat(folder.c_str(), &f) == 0 && S_ISDIR(f.st_mode))
            error = EACCES;
        throw FileReplaceError(Stage::Create, error, path_);
    }

    if (exists) {
        // Only root may give a file away; for anyone else the new file simply stays
        // theirs. The owner goes first because a change of owner clears set-id bits.
        [[maybe_unused]] const int owned = ::fchown(fd_, st.st_uid, st.st_gid);
        if (::fchmod(fd_, st.st_mode & 07777) != 0) fail(errno);
    }
}

void SafeFileWriter::openDirect(const std::string& target, bool socket) {
    direct_ = true;
    if (socket) {
        fd_ = ConnectTo(target);
    } else {
        do {
            fd_ = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        } while (fd_ < 0 && errno == EINTR);
    }
    if (fd_ < 0) throw FileReplaceError(Stage::Create, errno, path_);
}

SafeFileWriter::~SafeFileWriter() { discard(); }

void SafeFileWriter::write(const void* data, std::size_t size) {
    if (fd_ < 0) throw FileReplaceError(Stage::Write, EBADF, path_);
    const char* p = static_cast<const char*>(data);
    if (buffer_.size() + size > kBufferSize) {
        flush();
        if (size >= kBufferSize) {
            if (const int error = send(p, size)) fail(error);
            return;
        }
    }
    buffer_.insert(buffer_.end(), p, p + size);
}

void SafeFileWriter::commit() {
    if (fd_ < 0) throw FileReplaceError(Stage::Write, EBADF, path_);
    flush();
    if (direct_) {
        // A device or a pipe has nothing to sync, and a descriptor we were given is
        // written as standard output is, its file left to whoever opened it. A close
        // interrupted by a signal has still closed the descriptor.
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0 && errno != EINTR) fail(errno);
        return;
    }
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

int SafeFileWriter::send(const char* p, std::size_t size) {
    if (!direct_) return WriteAll(fd_, p, size);
    PipeSignalHeld held;
    return WriteAll(fd_, p, size);
}

void SafeFileWriter::flush() {
    if (buffer_.empty()) return;
    if (const int error = send(buffer_.data(), buffer_.size())) fail(error);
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
