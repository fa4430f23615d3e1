// The controls' persistent property set.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "hostcontrol/ControlProperties.h"

namespace hostcontrol_test {
namespace {

using hostcontrol::CControlProperties;

// Save writes twelve bytes: version, width and height, each as a 32-bit little-endian value. For
// example, 0x00010000 becomes 00 00 01 00, width 300 (0x12C) becomes 2C 01 00 00, and height 40
// (0x28) becomes 28 00 00 00.
TEST(ControlProperties, VersionOneZeroStoredAndResetRestoresTheDefaults) {
    CControlProperties set;
    EXPECT_EQ(set.Version(), 0x00010000u);
    EXPECT_EQ(set.Width(), 100);
    EXPECT_EQ(set.Height(), 50);
    ASSERT_TRUE(set.SetExtent(300, 40));
    const std::vector<std::uint8_t> stored = set.Save();
    EXPECT_EQ(stored, (std::vector<std::uint8_t>{0x00, 0x00, 0x01, 0x00, 0x2C, 0x01, 0x00, 0x00,
                                                 0x28, 0x00, 0x00, 0x00}));

    CControlProperties loaded;
    ASSERT_TRUE(loaded.Load(stored));
    EXPECT_EQ(loaded.Width(), 300);
    EXPECT_EQ(loaded.Height(), 40);

    // A set stored by another version is read as it is, saved again as 1.0, and a reset
    // forgets it.
    ASSERT_TRUE(loaded.Load(std::vector<std::uint8_t>{0x05, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00,
                                                      0x00, 0x20, 0x00, 0x00, 0x00}));
    // The version comes from the first four bytes, 05 00 00 00, which gives 5, kept as loaded.
    EXPECT_EQ(loaded.Version(), 5u);
    // Byte 2 is the version's third byte, so 0x01 there shows Save wrote 0x00010000, not the
    // loaded 5.
    EXPECT_EQ(loaded.Save()[2], 0x01);
    loaded.Reset();
    EXPECT_EQ(loaded.Version(), 0x00010000u);
    EXPECT_EQ(loaded.Width(), 100);
    EXPECT_EQ(loaded.Height(), 50);
}

// A refused Load must leave the target at its defaults of 100 by 50. The accepted extent runs up
// to 32767.
TEST(ControlProperties, RefusesAShortSetOrAnExtentOutOfRange) {
    CControlProperties set;
    ASSERT_TRUE(set.SetExtent(30, 20));
    std::vector<std::uint8_t> stored = set.Save();
    const std::vector<std::uint8_t> shortSet(stored.begin(), stored.end() - 1);
    std::vector<std::uint8_t> huge = stored;
    // Byte 7 is the width's top byte, and 0x80 there sets the sign bit of a 32-bit int.
    huge[7] = 0x80;  // width 0x8000001E
    std::vector<std::uint8_t> justOver = stored;
    // Bytes 8 and 9 are the height's low half: 00 80 is 0x8000, which is 32768, one above the
    // largest allowed.
    justOver[8] = 0x00;  // height 32768
    justOver[9] = 0x80;
    for (const auto& bad : {std::vector<std::uint8_t>{}, shortSet, huge, justOver}) {
        CControlProperties target;
        EXPECT_FALSE(target.Load(bad)) << bad.size();
        EXPECT_EQ(target.Width(), 100);
        EXPECT_EQ(target.Height(), 50);
    }
    // A refused SetExtent keeps the earlier extent, so the width stays 30.
    EXPECT_FALSE(set.SetExtent(-1, 5));
    EXPECT_FALSE(set.SetExtent(5, 32768));
    EXPECT_EQ(set.Width(), 30);
    // The largest extent is taken.
    stored[8] = 0xFF;
    stored[9] = 0x7F;
    ASSERT_TRUE(set.Load(stored));
    EXPECT_EQ(set.Height(), 32767);
}

}  // namespace
}  // namespace hostcontrol_test
