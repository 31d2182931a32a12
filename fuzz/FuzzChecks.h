// What every reader of outside input promises, checked on one input at a time. The fuzz
// harnesses call these on every generated input, and tests/core/FuzzRegressionTest.cpp
// replays the saved inputs through the very same functions in the ordinary build.
//
// A crash, a hang or a read outside a buffer is reported by the sanitizers and libFuzzer;
// what is checked here is the rest of the contract: a refusal comes with one of the
// program's own messages, a decoded picture respects the size cap, two ways of reading the
// same bytes agree, and the settings writer keeps every line it does not own.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CliOptions.h"
#include "common/Messages.h"
#include "common/Numbers.h"
#include "common/ProfileFile.h"
#include "document/PictureFile.h"
#include "document/ProjectArchive.h"
#include "imaging/Image.h"

namespace vq::fuzz {

// A broken promise that the sanitizers cannot see.
class Violation : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// A folder of our own for the files the readers need; removed with everything in it when
// the object goes. Kept in memory (/dev/shm) when there is one: the settings writer syncs
// every file it writes, which on a disk would dominate the run.
class ScratchFolder {
public:
    ScratchFolder() {
        namespace fs = std::filesystem;
        std::error_code ec;
        const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "velquor-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create " + pattern);
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline void WriteWholeFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (size > 0) f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    f.close();
    if (!f) throw std::runtime_error("cannot write " + path);
}

inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw Violation("the settings file " + path + " is gone");
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// text against a message pattern of Messages.h: "%d" stands for a whole number, "%s" for
// any text.
inline bool MatchesMessage(std::string_view text, std::string_view pattern) {
    if (pattern.empty()) return text.empty();
    if (pattern.size() >= 2 && pattern[0] == '%' && pattern[1] == 'd') {
        std::size_t n = 0;
        if (!text.empty() && text[0] == '-') n = 1;
        const std::size_t digitsFrom = n;
        while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
        return n > digitsFrom && MatchesMessage(text.substr(n), pattern.substr(2));
    }
    if (pattern.size() >= 2 && pattern[0] == '%' && pattern[1] == 's') {
        for (std::size_t n = 0; n <= text.size(); ++n)
            if (MatchesMessage(text.substr(n), pattern.substr(2))) return true;
        return false;
    }
    return !text.empty() && text[0] == pattern[0] && MatchesMessage(text.substr(1), pattern.substr(1));
}

// The pictures the two reads of one input decode into. A harness keeps one set for the
// whole run: a fresh buffer for a large picture costs more in page faults than the
// decoding itself, and would push large inputs past the time limit.
struct PictureScratch {
    Image first, second;
};

// Reads a picture into out; returns the error text, empty when it decoded.
template <class Read>
std::string ReadPicture(const char* what, Image& out, Read read) {
    std::string error;
    try {
        read(out);
    } catch (const std::runtime_error& e) {
        error = e.what();
        if (error.empty()) throw Violation(std::string(what) + ": refused without a message");
        return error;
    } catch (const std::bad_alloc&) {
        // The readers refuse oversized pictures before allocating: running out of memory
        // means an allocation was driven by the file.
        throw Violation(std::string(what) + ": ran out of memory");
    }
    if (out.width() <= 0 || out.height() <= 0)
        throw Violation(std::string(what) + ": decoded an empty picture without an error");
    if (static_cast<std::int64_t>(out.width()) * out.height() > kMaxPicturePixels)
        throw Violation(std::string(what) + ": decoded a picture beyond the size cap");
    return error;
}

inline void RequireSame(const std::string& errorA, const Image& a, const std::string& errorB, const Image& b,
                        const char* what) {
    if (errorA != errorB) throw Violation(std::string(what) + ": '" + errorA + "' against '" + errorB + "'");
    if (errorA.empty() && !a.samePixels(b))
        throw Violation(std::string(what) + ": the two reads decode different pictures");
}

// BMP from memory and, with a scratch file (named .bmp), through the open command from the
// file. The two share the header checks and the decoding but not the byte source (the file
// is read through a window), so they must agree exactly. Returns the error (empty when the
// picture decoded into pictures.first).
inline std::string CheckBmp(const std::uint8_t* data, std::size_t size, const std::string& scratchFile,
                     PictureScratch& pictures) {
    const std::string error =
        ReadPicture("BMP", pictures.first, [&](Image& out) { DecodeBmp(data, size, out); });
    if (!error.empty() && error != msg::kBadBitmap && !MatchesMessage(error, msg::kPictureTooLarge))
        throw Violation("BMP: not one of the program's messages: " + error);
    if (scratchFile.empty()) return error;
    WriteWholeFile(scratchFile, data, size);
    const std::string fileError =
        ReadPicture("BMP file", pictures.second, [&](Image& out) { LoadPictureFile(scratchFile, out); });
    RequireSame(error, pictures.first, fileError, pictures.second, "BMP memory against file");
    return error;
}

// JPEG from memory; with a scratch file (named .jpg) also through the open command, which
// must give the same result and the same notes. Returns the error as CheckBmp does.
inline std::string CheckJpeg(const std::uint8_t* data, std::size_t size, const std::string& scratchFile,
                      PictureScratch& pictures) {
    PictureLoadNotes notes;
    const std::string error = ReadPicture(
        "JPEG", pictures.first, [&](Image& out) { notes = DecodeJpegMemory(data, size, out); });
    if (!error.empty() && !MatchesMessage(error, msg::kJpegError) &&
        !MatchesMessage(error, msg::kJpegErrorWithReason) &&
        error != msg::Format(kJpegTooManyScans, kMaxJpegScans) && error != kJpegTooMuchScanWork &&
        !MatchesMessage(error, msg::kPictureTooLarge))
        throw Violation("JPEG: not one of the program's messages: " + error);
    if (scratchFile.empty()) return error;
    WriteWholeFile(scratchFile, data, size);
    PictureLoadNotes fileNotes;
    const std::string fileError = ReadPicture("JPEG file", pictures.second, [&](Image& out) {
        fileNotes = LoadPictureFile(scratchFile, out);
    });
    RequireSame(error, pictures.first, fileError, pictures.second, "JPEG memory against file");
    if (error.empty() && notes.truncated != fileNotes.truncated)
        throw Violation("JPEG memory against file: only one read noted an early end");
    return error;
}

// A reader's refusal must be one of the program's messages: the format's own error with a
// reason, or the size cap.
inline void RequireMessage(const std::string& error, const char* formatError, const char* what) {
    if (!error.empty() && !MatchesMessage(error, formatError) && !MatchesMessage(error, msg::kPictureTooLarge))
        throw Violation(std::string(what) + ": not one of the program's messages: " + error);
}

// PNG from memory; with a scratch file (named .png) also through the open command.
inline std::string CheckPng(const std::uint8_t* data, std::size_t size, const std::string& scratchFile,
                            PictureScratch& pictures) {
    const std::string error =
        ReadPicture("PNG", pictures.first, [&](Image& out) { DecodePngMemory(data, size, out); });
    RequireMessage(error, msg::kPngError, "PNG");
    if (scratchFile.empty()) return error;
    WriteWholeFile(scratchFile, data, size);
    const std::string fileError =
        ReadPicture("PNG file", pictures.second, [&](Image& out) { LoadPictureFile(scratchFile, out); });
    RequireSame(error, pictures.first, fileError, pictures.second, "PNG memory against file");
    return error;
}

// TIFF: the page count and the first page from memory, and when there is a second page, that
// page too; with a scratch file (named .tif) the first page again through the open command.
inline std::string CheckTiff(const std::uint8_t* data, std::size_t size, const std::string& scratchFile,
                             PictureScratch& pictures) {
    int pages = 0;
    std::string countError;
    try {
        pages = TiffPageCountMemory(data, size);
    } catch (const std::runtime_error& e) {
        countError = e.what();
        RequireMessage(countError, msg::kTiffError, "TIFF page count");
    }
    const std::string error =
        ReadPicture("TIFF", pictures.first, [&](Image& out) { DecodeTiffMemory(data, size, 1, out); });
    RequireMessage(error, msg::kTiffError, "TIFF");
    if (error.empty() && pages < 1) throw Violation("TIFF: a page decoded from a file said to have none");
    if (pages >= 2) {
        const std::string second =
            ReadPicture("TIFF page 2", pictures.second, [&](Image& out) { DecodeTiffMemory(data, size, 2, out); });
        RequireMessage(second, msg::kTiffError, "TIFF page 2");
    }
    if (scratchFile.empty()) return error;
    WriteWholeFile(scratchFile, data, size);
    const std::string fileError =
        ReadPicture("TIFF file", pictures.second, [&](Image& out) { LoadPictureFile(scratchFile, out); });
    RequireSame(error, pictures.first, fileError, pictures.second, "TIFF memory against file");
    return error;
}

// PDF: the first page at the least resolution, from memory; with a scratch file (named
// .pdf) the same through the open command, which loads the file by name.
inline std::string CheckPdf(const std::uint8_t* data, std::size_t size, const std::string& scratchFile,
                            PictureScratch& pictures) {
    const std::string error = ReadPicture(
        "PDF", pictures.first, [&](Image& out) { RenderPdfMemory(data, size, 1, kMinPdfDpi, out); });
    if (!error.empty() && !MatchesMessage(error, msg::kPdfError) && !MatchesMessage(error, msg::kPdfPageTooLarge))
        throw Violation("PDF: not one of the program's messages: " + error);
    if (scratchFile.empty()) return error;
    WriteWholeFile(scratchFile, data, size);
    PictureLoadOptions options;
    options.dpi = kMinPdfDpi;
    const std::string fileError = ReadPicture(
        "PDF file", pictures.second, [&](Image& out) { LoadPictureFile(scratchFile, out, options); });
    RequireSame(error, pictures.first, fileError, pictures.second, "PDF memory against file");
    return error;
}

// The settings the window restores and saves, with their types.
struct ProfileKey {
    const char* section;
    const char* key;
    bool real;
};

inline constexpr ProfileKey kWindowKeys[] = {
    {"MainForm", "Top", false},          {"MainForm", "Left", false},
    {"MainForm", "Width", false},        {"MainForm", "Height", false},
    {"LevelingForm", "Top", false},      {"LevelingForm", "Left", false},
    {"SelectColorForm", "Top", false},   {"SelectColorForm", "Left", false},
    {"PaintForm", "Top", false},         {"PaintForm", "Left", false},
    {"ScanConfig", "Divide", false},     {"ScanConfig", "ErrColor", false},
    {"ScanConfig", "ScanPosition", false}, {"ScanConfig", "IRMode", false},
    {"ScanConfig", "LeftValue", true},   {"ScanConfig", "MidValue", true},
    {"ScanConfig", "RightValue", true},  {"ScanConfig", "DivPosition", false},
    {"ScanConfig", "BottomValue", true}, {"ScanConfig", "TopValue", true},
    {"ScanConfig", "ScanColor", false},  {"Rotation", "Angle", false},
    {"Rotation", "Optional", false},     {"Binarization", "Threshold", false},
    {"Paint", "Color", false},           {"Paint", "Girth", false},
};

// An INI reading written for this check alone, as plainly as possible, so that it does not
// share a mistake with the reader it checks.
namespace ini {

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

inline std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

inline bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// A file is CRLF when every line end in it is; the lines are what lies between the ends.
inline bool IsCrlf(const std::string& text) {
    std::size_t ends = 0, crlf = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n') continue;
        ++ends;
        if (i > 0 && text[i - 1] == '\r') ++crlf;
    }
    return ends > 0 && ends == crlf;
}

inline std::vector<std::string> Lines(const std::string& text, bool crlf) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            if (crlf && !line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

inline bool SectionName(const std::string& line, std::string_view& name) {
    const std::string_view t = Trim(line);
    if (t.empty() || t[0] != '[') return false;
    const std::size_t close = t.find(']');
    if (close == std::string_view::npos) return false;
    name = Trim(t.substr(1, close - 1));
    return true;
}

inline bool KeyName(const std::string& line, std::string_view& name) {
    const std::string_view t = Trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '[') return false;
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) return false;
    name = Trim(std::string_view(line).substr(0, eq));
    return true;
}

// The line that holds key: in the first section of that name, the first line naming it.
inline std::size_t KeyLine(const std::vector<std::string>& lines, const char* section, const char* key) {
    std::size_t i = 0;
    std::string_view name;
    while (i < lines.size() && !(SectionName(lines[i], name) && SameName(name, section))) ++i;
    if (i == lines.size()) return std::string::npos;
    for (++i; i < lines.size() && !SectionName(lines[i], name); ++i) {
        if (KeyName(lines[i], name) && SameName(name, key)) return i;
    }
    return std::string::npos;
}

}  // namespace ini

// The settings file as the window uses it: restore all its keys, save them all again. The
// file must read back exactly as loaded, every key must read back as written, and every
// line that is not one of those keys' lines must still be there byte for byte, in order.
inline void CheckProfile(const std::uint8_t* data, std::size_t size, const std::string& scratchFile) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    WriteWholeFile(scratchFile, data, size);

    ProfileFile file(scratchFile);
    file.load();
    if (file.text() != input) throw Violation("settings: loading and writing out changes the text");

    constexpr std::size_t kKeys = std::size(kWindowKeys);
    std::string written[kKeys];
    for (std::size_t k = 0; k < kKeys; ++k) {
        const ProfileKey& p = kWindowKeys[k];
        written[k] = p.real ? FormatGeneral(ReadProfileReal(file, p.section, p.key, 0.0))
                            : std::to_string(ReadProfileInt(file, p.section, p.key, 0));
    }
    for (std::size_t k = 0; k < kKeys; ++k) {
        try {
            file.writeString(kWindowKeys[k].section, kWindowKeys[k].key, written[k]);
        } catch (const std::runtime_error& e) {
            throw Violation(std::string("settings: writing ") + kWindowKeys[k].key + " failed: " + e.what());
        }
    }

    const std::string output = ReadWholeFile(scratchFile);
    if (output != file.text()) throw Violation("settings: the file differs from the text in memory");

    ProfileFile again(scratchFile);
    again.load();
    for (std::size_t k = 0; k < kKeys; ++k) {
        std::string value;
        if (!again.readString(kWindowKeys[k].section, kWindowKeys[k].key, value) || value != written[k])
            throw Violation(std::string("settings: ") + kWindowKeys[k].section + "/" + kWindowKeys[k].key +
                            " reads back as '" + value + "', written '" + written[k] + "'");
    }

    const bool crlf = ini::IsCrlf(input);
    const std::vector<std::string> before = ini::Lines(input, crlf);
    const std::vector<std::string> after = ini::Lines(output, crlf);
    std::vector<bool> owned(before.size(), false);
    for (const ProfileKey& p : kWindowKeys) {
        const std::size_t at = ini::KeyLine(before, p.section, p.key);
        if (at != std::string::npos) owned[at] = true;
    }
    std::size_t j = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (owned[i]) continue;
        while (j < after.size() && after[j] != before[i]) ++j;
        if (j == after.size())
            throw Violation("settings: line " + std::to_string(i + 1) + " '" + before[i] + "' was lost");
        ++j;
    }
}

// The batch tool's arguments: NUL separates them. A usage error is a fine answer; any
// other exception is not, and a parsed command line must be one the tool can run.
inline void CheckCliArgs(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args;
    if (size > 0) {
        args.emplace_back();
        for (std::size_t i = 0; i < size; ++i) {
            if (data[i] == 0) {
                args.emplace_back();
            } else {
                args.back() += static_cast<char>(data[i]);
            }
        }
    }
    cli::Options o;
    try {
        o = cli::ParseCommandLine(args);
    } catch (const cli::UsageError& e) {
        if (std::string_view(e.what()).empty()) throw Violation("command line: usage error without a message");
        return;
    } catch (const std::exception& e) {
        throw Violation(std::string("command line: not a usage error: ") + e.what());
    }
    if (o.help) return;
    if (o.input.empty()) throw Violation("command line: accepted without an input picture");
    for (const cli::Step& s : o.steps) {
        if (s.kind == cli::Step::Kind::Binarise && (s.threshold < 0 || s.threshold > 255))
            throw Violation("command line: threshold outside 0..255");
        if (s.kind == cli::Step::Kind::Rotate &&
            (s.choice < 0 || s.choice > 2 || s.degrees < 0 || s.degrees > 180))
            throw Violation("command line: rotation outside its range");
    }
    const bool scanOptions = o.divisions || o.tolerance || o.position || o.colour || o.left ||
                             o.bottom || o.ir || o.settings || o.csv;
    if (scanOptions && !o.scan) throw Violation("command line: scan options accepted without --scan");
    if (o.tolerance && *o.tolerance < 0) throw Violation("command line: negative tolerance");
    if (o.saveImage && PictureKindOf(*o.saveImage) != PictureKind::Bmp && PictureKindOf(*o.saveImage) != PictureKind::Png)
        throw Violation("command line: saves a picture under a name that is neither .bmp nor .png");
    if (o.page && *o.page < 1) throw Violation("command line: page below 1");
    if (o.dpi && (*o.dpi < kMinPdfDpi || *o.dpi > kMaxPdfDpi)) throw Violation("command line: dpi outside its range");
}

// A project file's container from memory: a refusal is the program's message; an archive
// that is accepted keeps the limits, and written out again and read back it gives the same
// entries. Returns the error (empty when the archive was read).
inline std::string CheckProjectArchive(const std::uint8_t* data, std::size_t size) {
    const std::string shown = "input.vqp";
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const ArchiveLimits limits;
    ArchiveContents contents;
    try {
        contents = ReadArchiveMemory(bytes, shown, limits);
    } catch (const std::runtime_error& e) {
        if (!MatchesMessage(e.what(), msg::Format(msg::kProjectError, shown, "%s")))
            throw Violation(std::string("project archive: not one of the program's messages: ") +
                            e.what());
        return e.what();
    } catch (const std::bad_alloc&) {
        throw Violation("project archive: ran out of memory");
    }
    if (contents.entries.size() > static_cast<std::size_t>(limits.maxEntries))
        throw Violation("project archive: more entries than the limit");
    std::uint64_t total = 0;
    for (const ArchiveEntry& e : contents.entries) {
        if (!ArchiveNameProblem(e.name, limits).empty())
            throw Violation("project archive: accepted a bad name");
        if (e.bytes.size() > limits.maxEntryBytes)
            throw Violation("project archive: an entry past the limit");
        total += e.bytes.size();
        if (contents.find(e.name) != &e) throw Violation("project archive: accepted a name twice");
    }
    if (total > limits.maxTotalBytes)
        throw Violation("project archive: entries past the total limit");
    std::string again;
    try {
        again = ArchiveBytes(shown, contents.entries);
    } catch (const std::exception& e) {
        throw Violation(std::string("project archive: what was read cannot be written: ") +
                        e.what());
    }
    ArchiveContents back;
    try {
        back = ReadArchiveMemory(again, shown, limits);
    } catch (const std::exception& e) {
        throw Violation(std::string("project archive: what was written cannot be read: ") +
                        e.what());
    }
    if (back.entries.size() != contents.entries.size())
        throw Violation("project archive: entries lost on rewriting");
    for (std::size_t i = 0; i < back.entries.size(); ++i) {
        const ArchiveEntry& a = contents.entries[i];
        const ArchiveEntry& b = back.entries[i];
        if (a.name != b.name || a.bytes != b.bytes || a.method != b.method)
            throw Violation("project archive: entry " + std::to_string(i) +
                            " changed on rewriting");
    }
    return {};
}

}  // namespace vq::fuzz
