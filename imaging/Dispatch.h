// How every pixel kernel with a vector form picks the form that runs: the processor is
// probed once, and each call site asks for the form in effect at the moment of the call.
// Tests can hold the portable forms to the reference on any machine by forcing them.
#pragma once

#if defined(__x86_64__)
#define VQ_X86_KERNELS 1
// The vector forms are built for AVX2 inside an otherwise baseline x86-64 program.
#define VQ_TARGET_AVX2 __attribute__((target("avx2")))
// The kernel to run: the AVX2 form where the processor has it and no test forces the
// portable one. Where no vector form is built, the portable form always.
#define VQ_PICK_KERNEL(portable, avx2) (::vq::KernelsAvx2() ? (avx2) : (portable))
#else
#define VQ_X86_KERNELS 0
#define VQ_PICK_KERNEL(portable, avx2) (portable)
#endif

namespace vq {

// True when the processor runs AVX2 (with the SSE4.1 it implies); probed once.
bool ProcessorHasAvx2();

// True when the AVX2 forms are to be used: the processor has them and no test forces
// the portable forms.
bool KernelsAvx2();

// For tests: while an object lives, every kernel runs its portable form. Not for use
// while another thread runs kernels.
class ForcePortableKernels {
  public:
    ForcePortableKernels();
    ~ForcePortableKernels();
    ForcePortableKernels(const ForcePortableKernels&) = delete;
    ForcePortableKernels& operator=(const ForcePortableKernels&) = delete;

  private:
    bool previous_;
};

}  // namespace vq
