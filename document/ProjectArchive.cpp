#include "document/ProjectArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "common/Descriptor.h"
#include "common/Messages.h"
#include "common/SafeFile.h"

namespace vq {

namespace {

constexpr std::size_t kReadChunk = 256u << 10;

// An archive with no entries is its end record alone; libzip writes no file at all for
// one, so it is written here.
constexpr char kEmptyArchive[22] = {'P', 'K', 5, 6};

[[noreturn]] void Refuse(const std::string& path, const std::string& reason) {
    throw std::runtime_error(msg::Format(msg::kProjectError, path, reason));
}

[[noreturn]] void RefuseWrite(const std::string& path, const std::string& reason) {
    throw std::runtime_error(msg::Format(msg::kCannotWrite, path, reason));
}

// The length of the UTF-8 character at the start of s that is neither malformed (overlong,
// a surrogate, past U+10FFFF, cut short) nor a control character (C0, DEL, C1); 0 if there
// is none.
std::size_t CharacterLength(std::string_view s) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b = byte(0);
    if (b < 0x20 || b == 0x7F) return 0;
    if (b < 0x80) return 1;
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
        if (b == 0xC2) low = 0xA0;  // U+0080..U+009F are the C1 controls
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        if (b == 0xE0) low = 0xA0;
        if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (s.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    return length;
}

bool IsShowable(std::string_view s) {
    while (!s.empty()) {
        const std::size_t n = CharacterLength(s);
        if (n == 0) return false;
        s.remove_prefix(n);
    }
    return true;
}

bool IsDriveLetter(std::string_view name) {
    return name.size() >= 2 && name[1] == ':' &&
           ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

bool HasBadComponent(std::string_view name) {
    std::size_t from = 0;
    for (;;) {
        const std::size_t slash = name.find('/', from);
        const std::string_view part = name.substr(
            from, slash == std::string_view::npos ? std::string_view::npos : slash - from);
        if (part.empty() || part == "." || part == "..") return true;
        if (slash == std::string_view::npos) return false;
        from = slash + 1;
    }
}

// The first name that occurs twice, or nullptr.
const std::string* RepeatedName(const std::vector<std::string>& names) {
    std::vector<const std::string*> sorted;
    sorted.reserve(names.size());
    for (const std::string& n : names) sorted.push_back(&n);
    std::sort(sorted.begin(), sorted.end(),
              [](const std::string* a, const std::string* b) { return *a < *b; });
    // Of the repeated names, the one that comes first in the archive, so the message does
    // not depend on the sort.
    const std::string* repeated = nullptr;
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        if (*sorted[i] != *sorted[i - 1]) continue;
        const std::string* first =
            std::min(sorted[i - 1], sorted[i], std::less<const std::string*>());
        if (repeated == nullptr || std::less<const std::string*>()(first, repeated))
            repeated = first;
    }
    return repeated;
}

struct Discard {
    void operator()(zip_t* za) const { zip_discard(za); }
};
struct CloseEntry {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};
struct FreeSource {
    void operator()(zip_source_t* s) const { zip_source_free(s); }
};
using Archive = std::unique_ptr<zip_t, Discard>;
using EntryStream = std::unique_ptr<zip_file_t, CloseEntry>;
using Source = std::unique_ptr<zip_source_t, FreeSource>;

class ZipError {
  public:
    ZipError() { zip_error_init(&error_); }
    ~ZipError() { zip_error_fini(&error_); }
    ZipError(const ZipError&) = delete;
    ZipError& operator=(const ZipError&) = delete;
    zip_error_t* get() { return &error_; }
    int code() const { return zip_error_code_zip(&error_); }

  private:
    zip_error_t error_;
};

// The reason for a failure of libzip while an entry is opened or read. Running out of
// memory is no fault of the file and is reported as such.
[[noreturn]] void RefuseEntry(const std::string& path, const std::string& name, int code) {
    switch (code) {
        case ZIP_ER_MEMORY:
            throw std::bad_alloc();
        case ZIP_ER_CRC:
            Refuse(path, msg::Format(msg::kProjectReasonBadChecksum, name));
        case ZIP_ER_ENCRNOTSUPP:
        case ZIP_ER_NOPASSWD:
        case ZIP_ER_WRONGPASSWD:
            Refuse(path, msg::Format(msg::kProjectReasonEncrypted, name));
        case ZIP_ER_EOF:
            Refuse(path, msg::kProjectReasonEndedEarly);
        case ZIP_ER_READ:
        case ZIP_ER_SEEK:
        case ZIP_ER_TELL:
            Refuse(path, msg::kProjectReasonReadFailed);
        default:
            Refuse(path, msg::Format(msg::kProjectReasonEntryDamaged, name));
    }
}

// Opens the archive over src, which it takes. startsAsArchive: the file begins with a
// ZIP record, so a missing directory means it was cut short rather than that it is
// something else.
Archive OpenArchive(zip_source_t* src, const std::string& path, bool startsAsArchive) {
    ZipError error;
    zip_t* za = zip_open_from_source(src, ZIP_RDONLY, error.get());
    if (za != nullptr) return Archive(za);
    zip_source_free(src);
    switch (error.code()) {
        case ZIP_ER_MEMORY:
            throw std::bad_alloc();
        case ZIP_ER_NOZIP:
            Refuse(path,
                   startsAsArchive ? msg::kProjectReasonEndedEarly : msg::kProjectReasonNotArchive);
        case ZIP_ER_EOF:
            Refuse(path, msg::kProjectReasonEndedEarly);
        case ZIP_ER_READ:
        case ZIP_ER_SEEK:
        case ZIP_ER_TELL:
            Refuse(path, msg::kProjectReasonReadFailed);
        default:
            Refuse(path, msg::kProjectReasonDamaged);
    }
}

bool StartsAsArchive(std::string_view head) {
    return head.size() >= 4 && head[0] == 'P' && head[1] == 'K' &&
           ((head[2] == 3 && head[3] == 4) || (head[2] == 5 && head[3] == 6) ||
            (head[2] == 7 && head[3] == 8));
}

struct Planned {
    std::string name;
    zip_uint64_t size = 0;
    ArchiveMethod method = ArchiveMethod::Deflate;
};

// Everything the directory says, checked before a byte is unpacked.
std::vector<Planned> PlanEntries(zip_t* za, const std::string& path, std::uint64_t archiveSize,
                                 const ArchiveLimits& limits) {
    const zip_int64_t count = zip_get_num_entries(za, 0);
    if (count < 0 || count > limits.maxEntries)
        Refuse(path, msg::Format(msg::kProjectReasonTooManyEntries, limits.maxEntries));
    std::vector<Planned> plan(static_cast<std::size_t>(count));
    std::vector<std::string> names(plan.size());
    std::uint64_t total = 0;
    constexpr zip_uint64_t kNeeded = ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE |
                                     ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        // The name's bytes as stored: without the UTF-8 flag libzip would read them as
        // code page 437, and a name we would not write must not become one we would.
        if (zip_stat_index(za, i, ZIP_FL_ENC_RAW, &st) != 0 || (st.valid & kNeeded) != kNeeded ||
            st.name == nullptr)
            Refuse(path, msg::kProjectReasonDamaged);
        const std::string name = st.name;
        const std::string problem = ArchiveNameProblem(name, limits);
        if (!problem.empty()) Refuse(path, problem);
        if (st.encryption_method != ZIP_EM_NONE)
            Refuse(path, msg::Format(msg::kProjectReasonEncrypted, name));
        if (st.comp_method != ZIP_CM_STORE && st.comp_method != ZIP_CM_DEFLATE)
            Refuse(path, msg::Format(msg::Format(msg::kProjectReasonMethod, st.comp_method).c_str(),
                                     name));
        if (st.size > limits.maxEntryBytes)
            Refuse(path, msg::Format(msg::kProjectReasonEntryTooLarge, name));
        if (st.size > limits.maxTotalBytes - total) Refuse(path, msg::kProjectReasonTotalTooLarge);
        total += st.size;
        // A stored entry is its own bytes; whatever else its sizes say is damage.
        if (st.comp_method == ZIP_CM_STORE && st.comp_size != st.size)
            Refuse(path, msg::Format(msg::kProjectReasonEntryDamaged, name));
        if (st.comp_size > archiveSize) Refuse(path, msg::kProjectReasonEndedEarly);
        plan[i] = {name, st.size,
                   st.comp_method == ZIP_CM_STORE ? ArchiveMethod::Store : ArchiveMethod::Deflate};
        names[i] = name;
    }
    if (const std::string* repeated = RepeatedName(names))
        Refuse(path, msg::Format(msg::kProjectReasonDuplicateName, *repeated));
    return plan;
}

// Unpacks one entry. The recorded size is not trusted: reads ask for at most one byte more
// than is still to come, so an entry that yields more is stopped there, having cost no
// more than its recorded size. libzip checks the checksum when the entry's end is read.
std::string Unpack(zip_t* za, std::size_t index, const Planned& entry, const std::string& path,
                   std::uint64_t archiveSize, std::vector<char>& buffer) {
    EntryStream stream(zip_fopen_index(za, index, 0));
    if (!stream) RefuseEntry(path, entry.name, zip_error_code_zip(zip_get_error(za)));
    std::string bytes;
    // Memory taken on the directory's word is never more than the archive itself takes;
    // for a stored entry that is all it needs.
    bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(entry.size, archiveSize)));
    for (;;) {
        const zip_uint64_t left = entry.size - bytes.size();
        const zip_uint64_t ask = std::min<zip_uint64_t>(buffer.size(), left + 1);
        const zip_int64_t n = zip_fread(stream.get(), buffer.data(), ask);
        if (n < 0)
            RefuseEntry(path, entry.name, zip_error_code_zip(zip_file_get_error(stream.get())));
        if (n == 0) break;
        if (static_cast<zip_uint64_t>(n) > left)
            Refuse(path, msg::Format(msg::kProjectReasonEntryOverflow, entry.name));
        bytes.append(buffer.data(), static_cast<std::size_t>(n));
    }
    if (bytes.size() != entry.size)
        Refuse(path, msg::Format(msg::kProjectReasonEntryDamaged, entry.name));
    return bytes;
}

ArchiveContents ReadOpened(Archive archive, const std::string& path, std::uint64_t archiveSize,
                           const ArchiveLimits& limits) {
    const std::vector<Planned> plan = PlanEntries(archive.get(), path, archiveSize, limits);
    ArchiveContents contents;
    contents.path = path;
    contents.entries.reserve(plan.size());
    std::vector<char> buffer(kReadChunk);
    for (std::size_t i = 0; i < plan.size(); ++i) {
        contents.entries.push_back({plan[i].name,
                                    Unpack(archive.get(), i, plan[i], path, archiveSize, buffer),
                                    plan[i].method});
    }
    return contents;
}

}  // namespace

const ArchiveEntry* ArchiveContents::find(std::string_view name) const {
    for (const ArchiveEntry& e : entries)
        if (e.name == name) return &e;
    return nullptr;
}

const std::string& ArchiveContents::bytes(std::string_view name) const {
    const ArchiveEntry* e = find(name);
    if (e == nullptr)
        throw std::runtime_error(msg::Format(msg::kProjectMissingEntry, path, std::string(name)));
    return e->bytes;
}

std::string ArchiveNameProblem(std::string_view name, const ArchiveLimits& limits) {
    if (name.size() > limits.maxNameBytes)
        return msg::Format(msg::kProjectReasonNameTooLong,
                           static_cast<long long>(limits.maxNameBytes));
    if (!IsShowable(name)) return msg::kProjectReasonNameNotUtf8;
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos ||
        IsDriveLetter(name) || HasBadComponent(name))
        return msg::Format(msg::kProjectReasonBadName, std::string(name));
    return {};
}

std::string ArchiveBytes(const std::string& path, const std::vector<ArchiveEntry>& entries) {
    const ArchiveLimits limits;
    if (entries.size() > static_cast<std::size_t>(limits.maxEntries))
        RefuseWrite(path, msg::Format(msg::kProjectReasonTooManyEntries, limits.maxEntries));
    std::vector<std::string> names;
    names.reserve(entries.size());
    std::uint64_t total = 0;
    for (const ArchiveEntry& e : entries) {
        const std::string problem = ArchiveNameProblem(e.name, limits);
        if (!problem.empty()) RefuseWrite(path, problem);
        if (e.bytes.size() > limits.maxEntryBytes || e.bytes.size() > limits.maxTotalBytes - total)
            RefuseWrite(path, msg::kWriteReasonProjectTooLarge);
        total += e.bytes.size();
        names.push_back(e.name);
    }
    if (const std::string* repeated = RepeatedName(names))
        RefuseWrite(path, msg::Format(msg::kProjectReasonDuplicateName, *repeated));
    if (entries.empty()) return std::string(kEmptyArchive, sizeof kEmptyArchive);

    ZipError error;
    Source out(zip_source_buffer_create(nullptr, 0, 0, error.get()));
    if (!out) throw std::bad_alloc();
    Archive archive(zip_open_from_source(out.get(), ZIP_TRUNCATE, error.get()));
    if (!archive) throw std::bad_alloc();
    // The archive now owns the source too; the extra reference keeps the bytes it writes
    // for us after it is closed.
    zip_source_keep(out.get());
    for (const ArchiveEntry& e : entries) {
        Source in(zip_source_buffer(archive.get(), e.bytes.data(), e.bytes.size(), 0));
        if (!in) throw std::bad_alloc();
        const zip_int64_t index =
            zip_file_add(archive.get(), e.name.c_str(), in.get(), ZIP_FL_ENC_UTF_8);
        if (index < 0) throw std::bad_alloc();
        in.release();
        const zip_int32_t method = e.method == ArchiveMethod::Store ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
        if (zip_set_file_compression(archive.get(), static_cast<zip_uint64_t>(index), method, 0) !=
            0)
            throw std::bad_alloc();
    }
    // Only memory can run out here: libzip writes to the buffer source, not to a file.
    if (zip_close(archive.get()) != 0) throw std::bad_alloc();
    archive.release();

    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(out.get(), &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0 ||
        zip_source_open(out.get()) != 0)
        throw std::bad_alloc();
    std::string bytes(static_cast<std::size_t>(st.size), '\0');
    const zip_int64_t n = zip_source_read(out.get(), bytes.data(), bytes.size());
    zip_source_close(out.get());
    if (n < 0 || static_cast<zip_uint64_t>(n) != st.size) throw std::bad_alloc();
    return bytes;
}

void WriteArchive(const std::string& path, const std::vector<ArchiveEntry>& entries) {
    ReplaceFileContents(path, ArchiveBytes(path, entries));
}

ArchiveContents ReadArchive(const std::string& path, const ArchiveLimits& limits) {
    // O_NONBLOCK: a named pipe would otherwise hold the open until a writer came. It is
    // refused below with the rest of what is no regular file.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st;
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        throw std::runtime_error(msg::Format(msg::kCannotOpenFile, path));
    if (st.st_size == 0) Refuse(path, msg::kProjectReasonEmptyFile);
    char head[4] = {};
    const ssize_t got = ::pread(fd.get(), head, sizeof head, 0);
    if (got < 0) Refuse(path, msg::kProjectReasonReadFailed);
    const bool startsAsArchive =
        StartsAsArchive(std::string_view(head, static_cast<std::size_t>(got)));

    std::FILE* file = ::fdopen(fd.get(), "rb");
    if (file == nullptr) throw std::runtime_error(msg::Format(msg::kCannotOpenFile, path));
    fd.release();
    const auto archiveSize = static_cast<std::uint64_t>(st.st_size);
    ZipError error;
    zip_source_t* src =
        zip_source_filep_create(file, 0, static_cast<zip_int64_t>(archiveSize), error.get());
    if (src == nullptr) {
        std::fclose(file);
        if (error.code() == ZIP_ER_MEMORY) throw std::bad_alloc();
        Refuse(path, msg::kProjectReasonReadFailed);
    }
    return ReadOpened(OpenArchive(src, path, startsAsArchive), path, archiveSize, limits);
}

ArchiveContents ReadArchiveMemory(std::string_view bytes, const std::string& shownPath,
                                  const ArchiveLimits& limits) {
    if (bytes.empty()) Refuse(shownPath, msg::kProjectReasonEmptyFile);
    ZipError error;
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, error.get());
    if (src == nullptr) throw std::bad_alloc();
    return ReadOpened(OpenArchive(src, shownPath, StartsAsArchive(bytes)), shownPath, bytes.size(),
                      limits);
}

}  // namespace vq
