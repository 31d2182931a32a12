// libFuzzer harness for the container of project files, fed from memory; an archive that
// is accepted is written out and read back. See CheckProjectArchive.
#include <cstdio>
#include <cstdlib>

#include "fuzz/FuzzChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        vq::fuzz::CheckProjectArchive(data, size);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fuzz_project_archive: %s\n", e.what());
        std::abort();
    }
    return 0;
}
