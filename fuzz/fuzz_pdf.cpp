// libFuzzer harness for the PDF reader, fed from memory; every input is also written to
// a scratch file and opened through the open command, which must agree. See CheckPdf.
#include <cstdio>
#include <cstdlib>

#include "fuzz/FuzzChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static vq::fuzz::ScratchFolder folder;
    static const std::string file = folder.file("input.pdf");
    static vq::fuzz::PictureScratch pictures;
    try {
        vq::fuzz::CheckPdf(data, size, file, pictures);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fuzz_pdf: %s\n", e.what());
        std::abort();
    }
    return 0;
}
