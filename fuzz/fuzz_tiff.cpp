// libFuzzer harness for the TIFF reader, fed from memory; every input is also written to
// a scratch file and opened through the open command, which must agree. See CheckTiff.
#include <cstdio>
#include <cstdlib>

#include "fuzz/FuzzChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static vq::fuzz::ScratchFolder folder;
    static const std::string file = folder.file("input.tif");
    static vq::fuzz::PictureScratch pictures;
    try {
        vq::fuzz::CheckTiff(data, size, file, pictures);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fuzz_tiff: %s\n", e.what());
        std::abort();
    }
    return 0;
}
