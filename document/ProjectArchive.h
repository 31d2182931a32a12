// The container of a project file (.vqp): a ZIP archive of named byte strings. What the
// entries mean (project.json, the source picture, the corrected picture) is decided
// above this layer; here an archive is written whole and read back whole, and nothing in
// an archive is trusted.
//
// Every refusal throws std::runtime_error with the text the user sees (Messages.h):
// msg::kProjectError naming the archive and the reason, or, for writing, msg::kCannotWrite.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/PictureFile.h"

namespace vq {

enum class ArchiveMethod {
    Store,    // for bytes that are already compressed: PNG, JPEG
    Deflate,  // for text and everything else
};

struct ArchiveEntry {
    std::string name;   // a relative path with '/' between folders, e.g. "source/scan 1.png"
    std::string bytes;  // any bytes, empty too
    ArchiveMethod method = ArchiveMethod::Deflate;
};

// What an archive may hold before a byte of it is unpacked. The largest picture we open is
// kMaxPicturePixels at 3 bytes a pixel. The source file holding it is at most 4 bytes a
// pixel for the formats we open that store pixels raw (a 32-bit BMP, an 8-bit RGBA TIFF),
// and the corrected PNG of it is at most 3 bytes a pixel and one filter byte a row when
// nothing compresses, so one entry may take 4 bytes a pixel of the largest picture and
// 16 MiB more for headers, palettes and metadata. The total holds two such entries, since
// the source and the corrected picture may both be that large; the project's own text is
// small beside either. A source file beyond that (a 16-bit TIFF of the largest size) cannot
// go into a project, and WriteArchive says so rather than write what would not reopen.
struct ArchiveLimits {
    static constexpr std::uint64_t kDefaultEntryBytes =
        4 * static_cast<std::uint64_t>(kMaxPicturePixels) + (std::uint64_t{16} << 20);

    int maxEntries = 64;
    // A file name of up to 255 bytes under a folder or two.
    std::size_t maxNameBytes = 512;
    std::uint64_t maxEntryBytes = kDefaultEntryBytes;
    std::uint64_t maxTotalBytes = 2 * kDefaultEntryBytes;
};

// The entries of an archive in the archive's order, each as it was stored (the method
// says how).
struct ArchiveContents {
    std::string path;  // the archive as the caller named it, for messages
    std::vector<ArchiveEntry> entries;

    // The entry of that name, or nullptr.
    const ArchiveEntry* find(std::string_view name) const;
    // The bytes of the entry of that name; a missing entry throws msg::kProjectMissingEntry.
    const std::string& bytes(std::string_view name) const;
};

// Whether name may be an entry's name: non-empty, UTF-8 without control characters, at most
// limits.maxNameBytes bytes, '/' between non-empty components that are not "." or "..", no
// '\\', no leading '/', no drive letter ("C:"). Names are compared byte for byte; an empty
// string when it may, else the reason (a kProjectReason text, the name filled in).
std::string ArchiveNameProblem(std::string_view name, const ArchiveLimits& limits = {});

// The archive of these entries, in this order, built in memory. Refuses, before anything
// is built, what ReadArchive with the default limits would refuse: a bad or repeated name
// (kCannotWrite with kWriteReasonBadEntryName), too many entries, an entry or a total too
// large (kWriteReasonProjectTooLarge); path only names the file in those messages.
std::string ArchiveBytes(const std::string& path, const std::vector<ArchiveEntry>& entries);

// ArchiveBytes, then the file at path replaced with them safely (common/SafeFile.h): after a
// failure the old file is as it was and no temporary file is left. Failures of the file
// system throw FileReplaceError.
void WriteArchive(const std::string& path, const std::vector<ArchiveEntry>& entries);

// Reads every entry of the archive at path. Before anything is unpacked, the entry count,
// every name (ArchiveNameProblem, and no name twice), every entry's method (stored or
// deflated, not encrypted) and recorded size, and the recorded sizes' total are checked
// against limits; while unpacking, an entry that yields more than its recorded size is
// refused as soon as it does, and its checksum is checked. Memory taken before unpacking is
// never more than the archive's own size; after that it follows the bytes unpacked. All or
// nothing: a refusal returns nothing. A missing or unreadable file, or one that is no
// regular file: msg::kCannotOpenFile.
ArchiveContents ReadArchive(const std::string& path, const ArchiveLimits& limits = {});

// The same over bytes in memory, which are not copied; shownPath names them in messages.
ArchiveContents ReadArchiveMemory(std::string_view bytes, const std::string& shownPath,
                                  const ArchiveLimits& limits = {});

}  // namespace vq
