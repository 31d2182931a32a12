/*
 * Tests the project archive, a ZIP file of named entries, and the SHA-256 helpers beside it.
 * RawZip assembles archives byte by byte from RawEntry records, so CRC, sizes, method, flags and
 * names can contradict the data. ReadArchiveMemory and ReadArchive must then refuse such archives
 * with kProjectError carrying the archive's name and a precise reason. Archives from WriteArchive
 * must read back with the same entries, order and methods, and any entry set that could not be
 * read back must be refused without touching the old file. Further tests cut and damage every byte
 * of a small archive, bound the memory used on a zip bomb, and check SHA-256 against known
 * vectors.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "common/Messages.h"
#include "common/SafeFile.h"
#include "common/Sha256.h"
#include "document/ProjectArchive.h"

namespace vq {
namespace {

namespace fs = std::filesystem;
using test::ReadAll;
using test::WriteRaw;

// ---- Archives written byte by byte, so that every field can lie.

void Put16(std::string& out, std::uint32_t v) {
    // ZIP stores integers little-endian, so the low byte comes first; only the low 16 bits of v
    // are written.
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& out, std::uint32_t v) {
    // Writes the low half first, giving a little-endian 32-bit field.
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// windowBits -15 makes a raw deflate stream with no zlib header or trailer, which is the form
// ZIP's deflate method stores. The output is sized with deflateBound, so a single Z_FINISH call
// completes, and it is then cut to total_out.
std::string RawDeflate(const std::string& bytes) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&z, bytes.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::uint32_t Crc(const std::string& bytes) {
    // A CRC-32 over the unpacked bytes, starting from 0, which is the value a ZIP header records.
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// Every field goes into the headers exactly as set, with no check, so a test can make crc, size,
// method or flags disagree with data.
struct RawEntry {
    std::string name;
    std::string data;  // as it lies in the file
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint32_t size = 0;        // recorded unpacked size
    std::uint16_t flags = 0x0800;  // names in UTF-8
};

RawEntry Stored(const std::string& name, const std::string& bytes) {
    // Method 0 stores the bytes as they are; the recorded size equals their length.
    return {name, bytes, 0, Crc(bytes), static_cast<std::uint32_t>(bytes.size())};
}

RawEntry Deflated(const std::string& name, const std::string& bytes) {
    // Method 8: data holds the deflated bytes, while crc and size describe the bytes before
    // packing.
    return {name, RawDeflate(bytes), 8, Crc(bytes), static_cast<std::uint32_t>(bytes.size())};
}

// Writes each entry as a local header, its name and its data. A central directory entry with the
// same common fields and the local header's offset is built alongside, and an end record follows
// the directory. No extra fields, comments or data descriptors are written.
std::string RawZip(const std::vector<RawEntry>& entries) {
    std::string out, directory;
    for (const RawEntry& e : entries) {
        // The offset is taken before the local header is written, so the directory entry points at
        // that header's signature.
        const auto offset = static_cast<std::uint32_t>(out.size());
        // These fields come in the same order in the local header and in the directory entry:
        // version needed, flags, method, time, CRC, packed size, unpacked size, name length and
        // extra length.
        std::string common;
        Put16(common, 20);
        Put16(common, e.flags);
        Put16(common, e.method);
        Put32(common, 0x00210000);  // 1980-01-01 00:00
        Put32(common, e.crc);
        // The packed size is always the true length of data; only the unpacked size, e.size, can
        // be made to lie.
        Put32(common, static_cast<std::uint32_t>(e.data.size()));
        Put32(common, e.size);
        Put16(common, static_cast<std::uint32_t>(e.name.size()));
        Put16(common, 0);
        Put32(out, 0x04034b50);
        out += common + e.name + e.data;
        // The directory entry adds a "version made by" field before the shared fields.
        Put32(directory, 0x02014b50);
        Put16(directory, 20);
        directory += common;
        Put16(directory, 0);  // comment
        Put16(directory, 0);  // disk
        Put16(directory, 0);  // internal attributes
        Put32(directory, 0);  // external attributes
        Put32(directory, offset);
        directory += e.name;
    }
    // The end record needs the offset where the directory starts, which is the length of
    // everything written so far.
    const auto directoryAt = static_cast<std::uint32_t>(out.size());
    out += directory;
    // The end record gives disk numbers 0, the entry count twice (this disk and in total), the
    // directory's size and offset, and an empty comment.
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<std::uint32_t>(entries.size()));
    Put16(out, static_cast<std::uint32_t>(entries.size()));
    Put32(out, static_cast<std::uint32_t>(directory.size()));
    Put32(out, directoryAt);
    Put16(out, 0);
    return out;
}

std::string RandomBytes(std::size_t size, unsigned seed) {
    // A fixed seed gives the same bytes on every run; random bytes do not compress.
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    return bytes;
}

const std::string kShown = "hostile.vqp";

std::string Refusal(const std::string& reason) {
    // Refusal("") yields the prefix common to every refusal of this archive, which the tests use
    // for starts-with checks.
    return msg::Format(msg::kProjectError, kShown, reason);
}
std::string Refusal(const char* pattern, const std::string& name) {
    return Refusal(msg::Format(pattern, name));
}

// The message of a refused read, or "" when it was read.
std::string ReadError(const std::string& bytes, const ArchiveLimits& limits = {}) {
    try {
        // The contents are discarded; only whether and how the read throws matters.
        ReadArchiveMemory(bytes, kShown, limits);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

void ExpectSameEntries(const std::vector<ArchiveEntry>& got,
                       const std::vector<ArchiveEntry>& want) {
    // ASSERT_EQ inside a void helper returns from the helper alone, so the loop below never
    // indexes past either vector.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].name, want[i].name) << i;
        // Comparing with == under EXPECT_TRUE keeps a failure from printing megabytes of entry
        // bytes.
        EXPECT_TRUE(got[i].bytes == want[i].bytes) << want[i].name;
        EXPECT_EQ(got[i].method, want[i].method) << want[i].name;
    }
}

// Each test gets its own temporary folder, and listing() shows whether a write left any extra file
// in it.
class ProjectArchiveFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp edits its argument, hence a writable array rather than a literal.
        char pattern[] = "/tmp/velquor-archive-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string at(const std::string& name) const { return dir_ + "/" + name; }
    std::vector<std::string> listing() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_))
            names.push_back(e.path().filename().string());
        return names;
    }

    std::string dir_;
};

// Mixes what an archive must carry: all 256 byte values under a non-ASCII name inside a folder,
// empty entries of both methods, and 3 MiB of random bytes stored. It also holds about 3 MiB of
// repetitive text and 100000 random bytes, both deflated.
std::vector<ArchiveEntry> SampleProject() {
    std::string allBytes;
    for (int i = 0; i < 256; ++i) allBytes += static_cast<char>(i);
    std::string text;
    while (text.size() < (3u << 20)) text += "{\"x\": 1.25, \"y\": -3.5},\n";
    return {
        {"project.json", "{\"schema\": 1}\n", ArchiveMethod::Deflate},
        {"source/グラフ 1.png", allBytes, ArchiveMethod::Store},
        {"empty", "", ArchiveMethod::Deflate},
        {"empty stored", "", ArchiveMethod::Store},
        {"corrected.png", RandomBytes(3u << 20, 7), ArchiveMethod::Store},
        {"notes/long.txt", text, ArchiveMethod::Deflate},
        {"noise.bin", RandomBytes(100000, 8), ArchiveMethod::Deflate},
    };
}

// The same entries, in the same order and with the same methods, come back both from the file and
// from its bytes in memory.
TEST_F(ProjectArchiveFiles, WhatIsWrittenReadsBackInOrderWithItsMethods) {
    const std::vector<ArchiveEntry> entries = SampleProject();
    WriteArchive(at("p.vqp"), entries);
    const ArchiveContents fromFile = ReadArchive(at("p.vqp"));
    EXPECT_EQ(fromFile.path, at("p.vqp"));
    ExpectSameEntries(fromFile.entries, entries);
    ExpectSameEntries(ReadArchiveMemory(ReadAll(at("p.vqp")), "p.vqp").entries, entries);
    // The text is compressed, the pictures' bytes are not.
    const auto fileSize = fs::file_size(at("p.vqp"));
    // The lower bound, 3145728 + 100000 + 256 = 3245984 bytes, counts the stored and random parts,
    // which cannot shrink. The upper bound allows 262144 more, so the 3 MiB of text must compress
    // to a small fraction of its size.
    EXPECT_LT(fileSize, (3u << 20) + 100000 + 256 + (256u << 10));
    EXPECT_GT(fileSize, (3u << 20) + 100000 + 256);
    // No temporary file remains next to the written archive.
    EXPECT_EQ(listing(), std::vector<std::string>{"p.vqp"});
}

// An archive with no entries reads without error. find returns nullptr, and bytes throws the
// missing-entry message naming both the archive and the entry.
TEST(ProjectArchive, AnArchiveWithoutEntriesReadsAndLacksEveryEntry) {
    const ArchiveContents contents = ReadArchiveMemory(ArchiveBytes("p.vqp", {}), "p.vqp");
    EXPECT_TRUE(contents.entries.empty());
    EXPECT_EQ(contents.find("project.json"), nullptr);
    try {
        contents.bytes("project.json");
        FAIL() << "a missing entry was found";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  msg::Format(msg::kProjectMissingEntry, "p.vqp", "project.json"));
    }
}

// Lookup compares whole names, so "a.png" does not match "source/a.png", and the prefix "source/a"
// finds nothing.
TEST(ProjectArchive, FindsEntriesByTheirWholeName) {
    const ArchiveContents contents = ReadArchiveMemory(
        ArchiveBytes("p.vqp", {{"source/a.png", "A", ArchiveMethod::Store}, {"a.png", "B"}}),
        "p.vqp");
    EXPECT_EQ(contents.bytes("a.png"), "B");
    EXPECT_EQ(contents.bytes("source/a.png"), "A");
    EXPECT_EQ(contents.find("source/a"), nullptr);
}

// error "" means the bytes must read, and "<any>" accepts any refusal; limits defaults to the
// program's own limits.
struct HostileCase {
    const char* name;
    std::string bytes;
    std::string error;
    ArchiveLimits limits = {};
};

ArchiveLimits Limits(std::uint64_t entry, std::uint64_t total) {
    ArchiveLimits limits;
    limits.maxEntryBytes = entry;
    limits.maxTotalBytes = total;
    return limits;
}

// One case per way an archive can lie. Each expects either the exact refusal, success, or, for
// "<any>", any refusal.
std::vector<HostileCase> HostileCases() {
    const std::string text = "{\"schema\": 1}";
    // FirstRecordOnly keeps 40 bytes of a one-entry archive: the 30-byte local header, 1 name byte
    // and 3 data bytes make 34, plus 6 bytes of the directory entry. With no end record left, the
    // read ends early.
    std::vector<HostileCase> cases = {
        {"Empty", "", Refusal(msg::kProjectReasonEmptyFile)},
        {"PlainText", "hello, this is no archive at all", Refusal(msg::kProjectReasonNotArchive)},
        {"PngSignature", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(100, '\0'),
         Refusal(msg::kProjectReasonNotArchive)},
        {"FirstRecordOnly", RawZip({Stored("a", "abc")}).substr(0, 40),
         Refusal(msg::kProjectReasonEndedEarly)},
    };
    RawEntry storedCrc = Stored("a.png", "picture bytes");
    // Only the recorded CRC changes, by one bit; the data is intact, so the refusal is a checksum
    // mismatch naming the entry.
    storedCrc.crc ^= 1;
    cases.push_back(
        {"StoredChecksum", RawZip({storedCrc}), Refusal(msg::kProjectReasonBadChecksum, "a.png")});
    RawEntry deflatedCrc = Deflated("project.json", text);
    // The same for a deflated entry, flipping the top bit of its CRC.
    deflatedCrc.crc ^= 0x80000000u;
    cases.push_back({"DeflatedChecksum", RawZip({deflatedCrc}),
                     Refusal(msg::kProjectReasonBadChecksum, "project.json")});
    RawEntry storedData = Stored("a.png", "picture bytes");
    // Here the data changes and the CRC still describes the original, which is again refused as a
    // checksum mismatch.
    storedData.data[3] ^= 0x20;
    cases.push_back({"StoredDataChanged", RawZip({storedData}),
                     Refusal(msg::kProjectReasonBadChecksum, "a.png")});
    RawEntry garbage = Deflated("project.json", text);
    // Bytes that do not inflate at all are reported as a damaged entry rather than as a checksum
    // mismatch.
    garbage.data = std::string("\xff\xff\xff\xff\xff\xff", 6);
    cases.push_back({"NotDeflateData", RawZip({garbage}),
                     Refusal(msg::kProjectReasonEntryDamaged, "project.json")});

    // Each bad name follows a good entry "ok", so the refusal must name the bad one. The names
    // cover parent steps, absolute paths, backslashes, "." segments, empty segments, a trailing
    // slash and drive-letter prefixes.
    for (const char* bad :
         {"../x", "/abs", "a/../../b", "a\\b", "..", "./a", "a/./b", "a//b", "a/", "C:x", "c:/x"})
        cases.push_back({"BadName", RawZip({Stored("ok", "1"), Stored(bad, "2")}),
                         Refusal(msg::kProjectReasonBadName, bad)});
    cases.push_back(
        {"EmptyName", RawZip({Stored("", "1")}), Refusal(msg::kProjectReasonBadName, "")});
    // Without the UTF-8 flag, as older writers leave names: the bytes reach our checks.
    for (const char* bad : {"a\x01"
                            "b",
                            "tab\there", "del\x7f", "\xff", "\xc0\xaf", "\xed\xa0\x80",
                            "cut\xe3\x81", "c1\xc2\x85", "\xf4\x90\x80\x80"}) {
        // Clearing the UTF-8 flag lets the raw name bytes reach the program's own checks. Each
        // name holds a control character or bytes that are not valid UTF-8.
        RawEntry e = Stored(bad, "1");
        e.flags = 0;
        cases.push_back({"NameNotUtf8", RawZip({e}), Refusal(msg::kProjectReasonNameNotUtf8)});
    }
    // A plain ASCII name without the flag reads, so a cleared flag alone is no refusal.
    RawEntry ascii = Stored("source/a.png", "1");
    ascii.flags = 0;
    cases.push_back({"AsciiNameWithoutFlag", RawZip({ascii}), ""});
    // With the flag, libzip itself finds the name inconsistent.
    cases.push_back(
        {"FlaggedNameNotUtf8", RawZip({Stored("\xff", "1")}), Refusal(msg::kProjectReasonDamaged)});
    // Names up to 512 bytes are accepted, so 513 is the first length refused.
    cases.push_back({"NameTooLong", RawZip({Stored(std::string(513, 'n'), "1")}),
                     Refusal(msg::Format(msg::kProjectReasonNameTooLong, 512))});
    cases.push_back({"LongestName", RawZip({Stored(std::string(512, 'n'), "1")}), ""});
    // A repeated name is refused even when another entry lies between the two and they use
    // different methods.
    cases.push_back({"Duplicate", RawZip({Stored("a", "1"), Stored("b", "2"), Deflated("a", "3")}),
                     Refusal(msg::kProjectReasonDuplicateName, "a")});

    // 65 entries are refused with the limit 64 in the message, and exactly 64 are accepted.
    std::vector<RawEntry> many, most;
    for (int i = 0; i < 65; ++i) many.push_back(Stored("e" + std::to_string(i), ""));
    most.assign(many.begin(), many.begin() + 64);
    cases.push_back({"TooManyEntries", RawZip(many),
                     Refusal(msg::Format(msg::kProjectReasonTooManyEntries, 64))});
    cases.push_back({"AsManyEntriesAsAllowed", RawZip(most), ""});

    RawEntry encrypted = Stored("secret.png", "0123456789abcdef");
    // Setting flag bit 0 marks the entry encrypted, and it is refused by name.
    encrypted.flags |= 1;
    cases.push_back(
        {"Encrypted", RawZip({encrypted}), Refusal(msg::kProjectReasonEncrypted, "secret.png")});
    RawEntry bzip2 = Stored("a.bin", "xyz");
    // A method number other than store (0) or deflate (8); the message is formatted with the
    // number first, then the entry's name.
    bzip2.method = 12;
    cases.push_back(
        {"Bzip2", RawZip({bzip2}),
         Refusal(msg::Format(msg::Format(msg::kProjectReasonMethod, 12).c_str(), "a.bin"))});
    RawEntry storedSizes = Stored("a.png", "picture bytes");
    // For a stored entry the recorded size, 5, must equal the 13 bytes actually stored, so the
    // entry counts as damaged.
    storedSizes.size = 5;
    cases.push_back({"StoredSizesDisagree", RawZip({storedSizes}),
                     Refusal(msg::kProjectReasonEntryDamaged, "a.png")});
    RawEntry pastEnd = Stored("a.png", "picture bytes");
    pastEnd.size = 1000;
    pastEnd.data.resize(1000);  // recorded, then cut from the file below
    // The header promises 1000 bytes, but only the first 60 and last 90 are kept. That is the
    // 35-byte local header with name and 25 data bytes, then 17 data bytes, the 51-byte directory
    // entry and the 22-byte end record. The directory offset now points past the 150-byte file.
    std::string pastEndBytes = RawZip({pastEnd});
    cases.push_back({"DataPastTheEnd",
                     pastEndBytes.substr(0, 60) + pastEndBytes.substr(pastEndBytes.size() - 90),
                     "<any>"});

    // The limits are inclusive: 1024 bytes pass a 1024 limit and fail a 1023 one. Two entries of
    // 1024 bytes each fit the entry limit but make 2048, over the 2047 total.
    const std::string kilo(1024, 'k');
    cases.push_back({"EntryOverItsLimit", RawZip({Deflated("big", kilo)}),
                     Refusal(msg::kProjectReasonEntryTooLarge, "big"), Limits(1023, 1 << 20)});
    cases.push_back({"EntryAtItsLimit", RawZip({Deflated("big", kilo)}), "", Limits(1024, 1024)});
    cases.push_back({"TotalOverItsLimit", RawZip({Deflated("a", kilo), Stored("b", kilo)}),
                     Refusal(msg::kProjectReasonTotalTooLarge), Limits(1024, 2047)});
    RawEntry understated = Deflated("project.json", kilo);
    // Recorded 1000 but inflating to 1024 is refused as soon as data passes the recorded size.
    // Recorded 1025 with only 1024 arriving is refused as damaged.
    understated.size = 1000;
    cases.push_back({"MoreDataThanRecorded", RawZip({understated}),
                     Refusal(msg::kProjectReasonEntryOverflow, "project.json")});
    RawEntry overstated = Deflated("project.json", kilo);
    overstated.size = 1025;
    cases.push_back({"LessDataThanRecorded", RawZip({overstated}),
                     Refusal(msg::kProjectReasonEntryDamaged, "project.json")});
    return cases;
}

class HostileArchive : public ::testing::TestWithParam<HostileCase> {};

// Memory and file give the same answer; "<any>" asks only for one of the program's refusals.
TEST_P(HostileArchive, IsRefusedWithItsReason) {
    // Each case is read first from memory and then from a file holding the same bytes.
    const HostileCase& c = GetParam();
    const std::string error = ReadError(c.bytes, c.limits);
    if (c.error == "<any>") {
        // rfind with position 0 only matches at the start, so this checks that error begins with
        // the refusal prefix.
        EXPECT_EQ(error.rfind(Refusal(""), 0), 0u) << error;
    } else {
        EXPECT_EQ(error, c.error);
    }

    // The file carries kShown as its name, but ReadArchive reports the full path. So the two
    // messages are compared after removing their different prefixes.
    char pattern[] = "/tmp/velquor-archive-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const std::string file = dir + "/" + kShown;
    WriteRaw(file, c.bytes);
    std::string fileError;
    try {
        ReadArchive(file, c.limits);
    } catch (const std::runtime_error& e) {
        fileError = e.what();
    }
    fs::remove_all(dir);
    // The file read's prefix uses the path and an empty reason.
    const std::string prefix = msg::Format(msg::kProjectError, file, "");
    if (error.empty()) {
        EXPECT_EQ(fileError, "");
    } else {
        ASSERT_EQ(fileError.rfind(prefix, 0), 0u) << fileError;
        // The reasons after the prefixes must match exactly.
        EXPECT_EQ(fileError.substr(prefix.size()), error.substr(Refusal("").size()));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, HostileArchive, ::testing::ValuesIn(HostileCases()),
                         [](const ::testing::TestParamInfo<HostileCase>& info) {
                             // Several cases share a name such as BadName, so the index keeps each
                             // test name unique.
                             return std::string(info.param.name) + "_" + std::to_string(info.index);
                         });

// A small archive of both methods, cut at every length and with every byte changed: each
// is read whole or refused with one of the program's messages, and never crashes.
TEST(ProjectArchive, EveryCutAndEveryDamagedByteReadsWholeOrIsRefused) {
    // A small archive with one deflated and one stored entry, to be cut and damaged at every
    // position.
    const std::vector<ArchiveEntry> entries = {
        {"project.json", "{\"schema\": 1, \"points\": [1, 2, 3, 4, 5, 6, 7, 8]}",
         ArchiveMethod::Deflate},
        {"source/a.png", RandomBytes(40, 3), ArchiveMethod::Store}};
    const std::string whole = ArchiveBytes(kShown, entries);
    // Every proper prefix, the empty one included, must be refused; the loop stops short of the
    // whole archive.
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const std::string error = ReadError(whole.substr(0, cut));
        EXPECT_EQ(error.rfind(Refusal(""), 0), 0u) << error;
    }
    // Losing only the last byte breaks the end record and gives exactly the ended-early reason.
    EXPECT_EQ(ReadError(whole.substr(0, whole.size() - 1)), Refusal(msg::kProjectReasonEndedEarly));

    const ArchiveLimits limits;
    for (std::size_t at = 0; at < whole.size(); ++at) {
        SCOPED_TRACE("byte " + std::to_string(at));
        std::string damaged = whole;
        // XOR with 0x5A changes every bit pattern, so each position really differs from the
        // original.
        damaged[at] = static_cast<char>(damaged[at] ^ 0x5A);
        try {
            const ArchiveContents contents = ReadArchiveMemory(damaged, kShown);
            // A changed time or name still reads; whatever reads keeps the rules.
            ASSERT_EQ(contents.entries.size(), entries.size());
            for (const ArchiveEntry& e : contents.entries)
                EXPECT_EQ(ArchiveNameProblem(e.name, limits), "");
            EXPECT_TRUE(contents.entries[1].bytes == entries[1].bytes);
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()).rfind(Refusal(""), 0), 0u) << e.what();
        }
    }
}

// A deflated stream of 1 GiB of zeros in 1 MiB: 1 MiB of zeros compressed as a block that
// needs nothing before it, repeated, then an empty final block.
std::string GigabyteOfZeros() {
    // One MiB of zeros, packed once and repeated 1024 times, gives 1 GiB once inflated.
    const std::string zeros(1u << 20, '\0');
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound covers a finished stream; the 64 spare bytes leave room for the flush marker.
    std::string block(deflateBound(&z, zeros.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    z.avail_in = static_cast<uInt>(zeros.size());
    z.next_out = reinterpret_cast<Bytef*>(block.data());
    z.avail_out = static_cast<uInt>(block.size());
    // Z_FULL_FLUSH ends the block on a byte boundary and drops the history, so each copy can
    // follow another without referring back. No final block is marked here.
    EXPECT_EQ(deflate(&z, Z_FULL_FLUSH), Z_OK);
    block.resize(z.total_out);
    deflateEnd(&z);
    std::string stream;
    for (int i = 0; i < 1024; ++i) stream += block;
    return stream + std::string("\x03\x00", 2);
}

// ru_maxrss is the process's peak resident size so far; it never falls, so a difference shows
// growth during the test.
long PeakKilobytes() {
    struct rusage usage;
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Refused either from the directory (the true size is past the limit) or, when the
// directory understates it, as soon as more comes than it says: the peak memory of the
// process grows by nothing like a gigabyte.
TEST(ProjectArchive, ZipBombIsRefusedWithoutBeingUnpacked) {
    const std::string stream = GigabyteOfZeros();
    // The packed stream stays under 2 MiB while standing for 1 GiB.
    ASSERT_LT(stream.size(), 2u << 20);
    // Chaining crc32 over 1024 chunks gives the CRC of the whole gigabyte, so the honest entry's
    // checksum is correct.
    const std::uint32_t gigabyteCrc = [] {
        const std::string zeros(1u << 20, '\0');
        uLong crc = crc32(0, nullptr, 0);
        for (int i = 0; i < 1024; ++i)
            crc = crc32(crc, reinterpret_cast<const Bytef*>(zeros.data()),
                        static_cast<uInt>(zeros.size()));
        return static_cast<std::uint32_t>(crc);
    }();
    // The honest entry records its true 1 GiB size and is refused from the directory as too large.
    // The understated one claims 4096 and is refused as soon as more arrives.
    RawEntry honest{"corrected.png", stream, 8, gigabyteCrc, 1u << 30};
    RawEntry understated = honest;
    understated.size = 4096;
    const std::string honestZip = RawZip({honest});
    const std::string understatedZip = RawZip({understated});

    const long before = PeakKilobytes();
    EXPECT_EQ(ReadError(honestZip), Refusal(msg::kProjectReasonEntryTooLarge, "corrected.png"));
    EXPECT_EQ(ReadError(understatedZip),
              Refusal(msg::kProjectReasonEntryOverflow, "corrected.png"));
    // The peak grew by less than 64 MiB, so neither entry was inflated in full.
    EXPECT_LT(PeakKilobytes() - before, 64 * 1024);
}

struct WriteRefusal {
    const char* name;
    std::vector<ArchiveEntry> entries;
    std::string reason;
};

// Each entry set here breaks a rule the reader enforces: a name with "..", an absolute name, a
// name that is not UTF-8, a repeated name, or 65 entries.
std::vector<WriteRefusal> WriteRefusals() {
    std::vector<ArchiveEntry> many;
    for (int i = 0; i < 65; ++i) many.push_back({"e" + std::to_string(i), ""});
    return {
        {"DotDot",
         {{"project.json", "{}"}, {"../x", ""}},
         msg::Format(msg::kProjectReasonBadName, "../x")},
        {"Absolute", {{"/etc/x", ""}}, msg::Format(msg::kProjectReasonBadName, "/etc/x")},
        {"NotUtf8", {{"source/\xff.png", ""}}, msg::kProjectReasonNameNotUtf8},
        {"Repeated",
         {{"a", "1"}, {"b", ""}, {"a", "2"}},
         msg::Format(msg::kProjectReasonDuplicateName, "a")},
        {"TooMany", many, msg::Format(msg::kProjectReasonTooManyEntries, 64)},
    };
}

// What would not reopen is not written, and the file that was there stays as it was.
TEST_F(ProjectArchiveFiles, RefusesToWriteWhatCouldNotBeReadAndKeepsTheOldFile) {
    // An archive already on disk, whose bytes must survive every refused write.
    WriteArchive(at("p.vqp"), {{"project.json", "old"}});
    const std::string old = ReadAll(at("p.vqp"));
    for (const WriteRefusal& r : WriteRefusals()) {
        SCOPED_TRACE(r.name);
        try {
            WriteArchive(at("p.vqp"), r.entries);
            ADD_FAILURE() << "written";
        } catch (const std::runtime_error& e) {
            // The refusal is a cannot-write message with the archive's path and the same reason
            // the reader would give.
            EXPECT_EQ(std::string(e.what()), msg::Format(msg::kCannotWrite, at("p.vqp"), r.reason));
        }
        // The old archive is unchanged byte for byte, and no other file appeared.
        EXPECT_TRUE(ReadAll(at("p.vqp")) == old);
        EXPECT_EQ(listing(), std::vector<std::string>{"p.vqp"});
    }
}

// Writing into a missing folder throws FileReplaceError at its Create stage with the no-folder
// reason, and leaves nothing in the test folder.
TEST_F(ProjectArchiveFiles, AFailedWriteLeavesNothingBehind) {
    const std::string path = at("missing/p.vqp");
    try {
        WriteArchive(path, SampleProject());
        FAIL() << "written into a missing folder";
    } catch (const FileReplaceError& e) {
        EXPECT_EQ(e.stage(), FileReplaceError::Stage::Create);
        EXPECT_EQ(std::string(e.what()),
                  msg::Format(msg::kCannotWrite, path, msg::kWriteReasonNoFolder));
    }
    EXPECT_TRUE(listing().empty());

    // Over an existing archive, through a path whose folder part is a file: the archive
    // stays as it was and no temporary file is left beside it.
    WriteArchive(at("p.vqp"), {{"project.json", "old"}});
    const std::string old = ReadAll(at("p.vqp"));
    // A path whose folder part is the archive file cannot be created. The archive keeps its bytes,
    // and no temporary file is left beside it.
    EXPECT_THROW(WriteArchive(at("p.vqp/inner.vqp"), SampleProject()), FileReplaceError);
    EXPECT_TRUE(ReadAll(at("p.vqp")) == old);
    EXPECT_EQ(listing(), std::vector<std::string>{"p.vqp"});
}

// A missing path, a FIFO and a folder are each refused with the cannot-open message. A blocking
// open of a FIFO with no writer would wait, so the test finishes only if the pipe is not opened
// for such a read.
TEST_F(ProjectArchiveFiles, WhatIsNoArchiveFileIsNotOpened) {
    ASSERT_EQ(::mkfifo(at("pipe.vqp").c_str(), 0600), 0);
    fs::create_directory(at("folder.vqp"));
    for (const std::string& path : {at("missing.vqp"), at("pipe.vqp"), at("folder.vqp")}) {
        try {
            ReadArchive(path);
            ADD_FAILURE() << path << " was read";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), msg::Format(msg::kCannotOpenFile, path));
        }
    }
}

// ---- SHA-256

struct Vector {
    std::string bytes;
    const char* hex;
};

// Published SHA-256 test vectors: the empty string, "abc", a 56-byte message and a million 'a'
// bytes.
std::vector<Vector> Sha256Vectors() {
    return {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
}

TEST_F(ProjectArchiveFiles, Sha256OfBytesAndOfFilesMatchesTheKnownVectors) {
    for (const Vector& v : Sha256Vectors()) {
        // Only the first 8 bytes go in the trace, which keeps the million-byte case short.
        SCOPED_TRACE(v.bytes.substr(0, 8));
        EXPECT_EQ(Sha256Hex(v.bytes), v.hex);
        WriteRaw(at("f"), v.bytes);
        EXPECT_EQ(Sha256HexOfFile(at("f")), v.hex);
    }
    // Hashing a file must match hashing the same bytes in memory, here for data just over 1 MiB
    // with an odd-sized tail.
    const std::string big = RandomBytes((1u << 20) + 12345, 11);
    WriteRaw(at("f"), big);
    EXPECT_EQ(Sha256HexOfFile(at("f")), Sha256Hex(big));
}

// A missing path and a folder are each refused with the cannot-open message instead of being
// hashed.
TEST_F(ProjectArchiveFiles, Sha256OfWhatIsNoFileIsRefused) {
    fs::create_directory(at("folder"));
    for (const std::string& path : {at("missing"), at("folder")}) {
        try {
            Sha256HexOfFile(path);
            ADD_FAILURE() << path;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), msg::Format(msg::kCannotOpenFile, path));
        }
    }
}

}  // namespace
}  // namespace vq
