/*
 * Holds the one-time AVX2 probe and a process-wide flag that ForcePortableKernels raises and
 * restores; KernelsAvx2 reads the flag at each call.
 */
#include "Dispatch.h"

#include <atomic>

namespace vq {

namespace {
std::atomic<bool> g_portableOnly{false};
}  // namespace

bool ProcessorHasAvx2() {
#if VQ_X86_KERNELS
    static const bool have = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("sse4.1") != 0;
    }();
    return have;
#else
    return false;
#endif
}

bool KernelsAvx2() { return ProcessorHasAvx2() && !g_portableOnly.load(std::memory_order_relaxed); }

// Saving the prior value lets nested objects each restore what they found.
ForcePortableKernels::ForcePortableKernels()
    : previous_(g_portableOnly.exchange(true, std::memory_order_relaxed)) {}

ForcePortableKernels::~ForcePortableKernels() {
    g_portableOnly.store(previous_, std::memory_order_relaxed);
}

}  // namespace vq
