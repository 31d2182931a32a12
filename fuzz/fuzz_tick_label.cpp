// libFuzzer harness for the tick-label reader: the input is one label's text as the OCR
// gives it, read both as a label (ParseTickLabel) and as an axis-end scale (ParseAxisScale),
// and held to the promises of FuzzTickLabelChecks.h.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "fuzz/FuzzTickLabelChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        vq::fuzz::CheckTickLabel(data, size);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fuzz_tick_label: %s\n", e.what());
        std::abort();
    }
    return 0;
}
