#include <gtest/gtest.h>

#include "imaging/Image.h"
#include "tests/AllocatedBytes.h"

namespace {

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
