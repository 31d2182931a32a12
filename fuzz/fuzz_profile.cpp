// libFuzzer harness for the settings file: the input is the file's text; the window's
// keys are read and written back, and the other lines must survive. See CheckProfile.
#include <cstdio>
#include <cstdlib>

#include "fuzz/FuzzChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static vq::fuzz::ScratchFolder folder;
    static const std::string file = folder.file("velquor.INI");
    try {
        vq::fuzz::CheckProfile(data, size, file);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fuzz_profile: %s\n", e.what());
        std::abort();
    }
    return 0;
}
