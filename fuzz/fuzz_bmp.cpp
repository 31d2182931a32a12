// libFuzzer harness for the BMP reader: every input is decoded from memory and, through
// the open command, from a file; see CheckBmp.
#include <cstdio>
#include <cstdlib>

#include "fuzz/FuzzChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static vq::fuzz::PictureScratch pictures;
    static vq::fuzz::ScratchFolder folder;
    static const std::string file = folder.file("input.bmp");
    try {
        vq::fuzz::CheckBmp(data, size, file, pictures);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fuzz_bmp: %s\n", e.what());
        std::abort();
    }
    return 0;
}
