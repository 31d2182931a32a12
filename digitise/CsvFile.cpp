#include "CsvFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "platform/Numbers.h"

namespace vq {

std::string CsvFileName(const std::string& chosen) {
    const std::size_t slash = chosen.rfind('/');
    const std::size_t dot = chosen.rfind('.');
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? chosen.substr(0, dot) : chosen) + ".csv";
}

std::string CsvText(const double* xs, const double* ys, int count) {
    if (count < 0) throw std::invalid_argument("negative point count");
    if (count > 0 && (xs == nullptr || ys == nullptr))
        throw std::invalid_argument("missing point values");
    // The file has always had Windows line ends, and the header line ends with a comma;
    // readers of these files expect both.
    std::string text = "X,Y,\r\n";
    text.reserve(text.size() + static_cast<std::size_t>(count) * 24);
    for (int k = 0; k < count; ++k) {
        text += FormatPrintfF(xs[k]);
        text += ',';
        text += FormatPrintfF(ys[k]);
        text += "\r\n";
    }
    return text;
}

namespace {

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Creates a new file that did not exist before, named prefix + six random characters.
// The file is created with mode 0666 so that the umask applies as it does to any new
// file; a unique name of our own (rather than mkstemp's 0600) keeps that simple.
int CreateUniqueFile(const std::string& prefix, std::string& name) {
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<unsigned long long> counter{0};
    unsigned long long seed = static_cast<unsigned long long>(
                                  std::chrono::steady_clock::now().time_since_epoch().count()) ^
                              (static_cast<unsigned long long>(getpid()) << 32) ^
                              (++counter * 0x9E3779B97F4A7C15ull);
    for (int attempt = 0; attempt < 100; ++attempt) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        unsigned long long bits = seed >> 16;
        std::string candidate = prefix;
        for (int i = 0; i < 6; ++i) {
            candidate += kChars[bits % 36];
            bits /= 36;
        }
        int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            name = candidate;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

bool WriteAll(int fd, const std::string& text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

CsvWriteResult WriteCsvFile(const std::string& path, const double* xs, const double* ys,
                            int count) {
    const std::string text = CsvText(xs, ys, count);
    if (path.empty()) return CsvWriteResult::OpenFailed;

    // Overwriting through a link writes the file it points to, as opening it would.
    std::string target = path;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* resolved = realpath(path.c_str(), nullptr)) {
            target = resolved;
            std::free(resolved);
        }
    }

    bool exists = false;
    if (stat(target.c_str(), &st) == 0) {
        exists = true;
        // Only a plain file can be replaced. A file that could not be opened for writing
        // is refused as before, although the rename below would not need its write
        // permission; the mode bits are checked too because root passes access() always.
        if (!S_ISREG(st.st_mode)) return CsvWriteResult::OpenFailed;
        if (access(target.c_str(), W_OK) != 0 || (st.st_mode & 0222) == 0)
            return CsvWriteResult::OpenFailed;
    }

    std::string temp;
    int fd = CreateUniqueFile(target + ".tmp-", temp);
    if (fd < 0 && errno == ENAMETOOLONG) {
        const std::string folder = FolderOf(target);
        fd = CreateUniqueFile(folder + (folder == "/" ? "" : "/") + ".csv.tmp-", temp);
    }
    if (fd < 0) return CsvWriteResult::OpenFailed;

    auto fail = [&](bool open) {
        if (open) close(fd);
        unlink(temp.c_str());
        return CsvWriteResult::WriteFailed;
    };

    if (exists) {
        // The replacement keeps the old file's permissions (and, where we may, owner).
        // Only root may give a file away; for anyone else the new file simply stays theirs.
        [[maybe_unused]] const int owned = fchown(fd, st.st_uid, st.st_gid);
        if (fchmod(fd, st.st_mode & 07777) != 0) return fail(true);
    }
    if (!WriteAll(fd, text)) return fail(true);
    if (fsync(fd) != 0) return fail(true);
    if (close(fd) != 0) return fail(false);
    if (rename(temp.c_str(), target.c_str()) != 0) return fail(false);

    // Make the new name itself durable; the data already is, so a failure here is not
    // reported.
    const int dirFd = open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    return CsvWriteResult::Ok;
}

}  // namespace vq
