// libFuzzer harness for the project reader (ReadProjectMemory) over whole .vqp files; a
// project that opens is saved again and reopened. See CheckProject.
//
// Every entry of an archive carries a CRC-32, so nearly any byte changed inside project.json
// or a picture is refused by the container before the project reader sees it. The mutator
// therefore mostly unpacks the input, changes the bytes of one entry (or its name, or drops
// or repeats an entry) and packs the archive again with correct checksums; now and then it
// changes the archive's own bytes, as they are. Inputs stay plain .vqp files: the seeds are
// projects, and a finding is a project file that can be opened by hand.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "document/ProjectArchive.h"
#include "fuzz/FuzzProjectChecks.h"

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace {

// The bytes of one entry changed by libFuzzer's own mutations (its dictionary included),
// with room to grow.
void MutateBytes(std::string& bytes, std::size_t maxSize) {
    const std::size_t size = bytes.size();
    bytes.resize(std::max(maxSize, size + 1));
    const std::size_t n =
        LLVMFuzzerMutate(reinterpret_cast<std::uint8_t*>(bytes.data()), size, bytes.size());
    bytes.resize(n);
}

std::size_t MutateWhole(std::uint8_t* data, std::size_t size, std::size_t maxSize) {
    return LLVMFuzzerMutate(data, size, maxSize);
}

}  // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t maxSize, unsigned int seed) {
    std::minstd_rand random(seed);
    if (random() % 8 == 0) return MutateWhole(data, size, maxSize);
    vq::ArchiveContents contents;
    try {
        contents =
            vq::ReadArchiveMemory(std::string_view(reinterpret_cast<const char*>(data), size), "m");
    } catch (const std::exception&) {
        return MutateWhole(data, size, maxSize);
    }
    std::vector<vq::ArchiveEntry>& entries = contents.entries;
    if (entries.empty()) return MutateWhole(data, size, maxSize);

    // project.json half the time: it is what the reader reads most closely.
    std::size_t pick = random() % entries.size();
    if (random() % 2 == 0) {
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].name == vq::kProjectJsonEntry) pick = i;
    }
    vq::ArchiveEntry& entry = entries[pick];
    switch (random() % 16) {
        case 0: {
            MutateBytes(entry.name, 64);
            if (entry.name.empty()) entry.name = "x";
            break;
        }
        case 1:
            entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(pick));
            break;
        case 2:
            entries.push_back(entry);
            break;
        case 3:
            entry.method = entry.method == vq::ArchiveMethod::Store ? vq::ArchiveMethod::Deflate
                                                                    : vq::ArchiveMethod::Store;
            break;
        default:
            MutateBytes(entry.bytes, std::max<std::size_t>(maxSize, 4096));
            break;
    }
    std::string packed;
    try {
        packed = vq::ArchiveBytes("m", entries);
    } catch (const std::exception&) {
        return MutateWhole(data, size, maxSize);
    }
    if (packed.size() > maxSize) return MutateWhole(data, size, maxSize);
    std::memcpy(data, packed.data(), packed.size());
    return packed.size();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static vq::fuzz::PictureScratch pictures;
    try {
        vq::fuzz::CheckProject(data, size, pictures);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fuzz_project: %s\n", e.what());
        std::abort();
    }
    return 0;
}
