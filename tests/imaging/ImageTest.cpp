#include <gtest/gtest.h>
#include <malloc.h>

#include "imaging/Image.h"

// Present when the sanitizers are linked in: their allocator's count.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace {

std::size_t AllocatedBytes() {
    if (__sanitizer_get_current_allocated_bytes) return __sanitizer_get_current_allocated_bytes();
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// A buffer is reused for a picture of about its size (the undo copies rely on it), but a
// small picture after a large one gives the large buffer back.
TEST(Image, KeepsItsBufferOnlyForASimilarSize) {
    vq::Image img(4000, 3000);  // 36 MB
    const std::uint8_t* buffer = img.data();
    img.resize(3999, 2990);
    EXPECT_EQ(img.data(), buffer);
    const std::size_t withLarge = AllocatedBytes();
    img.resize(100, 100);
    EXPECT_LT(AllocatedBytes() + (30u << 20), withLarge);
    img.resize(0, 0);
    EXPECT_TRUE(img.empty());
}

}  // namespace
