// libFuzzer harness for the JPEG reader, fed from memory; the file path differs only in
// libjpeg's own source manager. See CheckJpeg.
#include <cstdio>
#include <cstdlib>

#include "fuzz/FuzzChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static vq::fuzz::PictureScratch pictures;
    try {
        vq::fuzz::CheckJpeg(data, size, "", pictures);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fuzz_jpeg: %s\n", e.what());
        std::abort();
    }
    return 0;
}
