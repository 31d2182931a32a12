// libFuzzer harness for the batch tool's command line: the input is split into arguments
// at NUL bytes. See CheckCliArgs.
#include <cstdio>
#include <cstdlib>

#include "fuzz/FuzzChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        vq::fuzz::CheckCliArgs(data, size);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fuzz_cli_args: %s\n", e.what());
        std::abort();
    }
    return 0;
}
