/*
 * Checks that bitplane names are kept for indexes 0 to 15, default to a space and the index plus
 * one, and come back empty for other indexes.
 */
#include "libs/bitplanes/VeldrixDLL.h"

#include <gtest/gtest.h>

namespace {

TEST(BitplaneNames, DefaultsSetAndInvalidIndexes)
{
    InitVeldrixDLL();
    EXPECT_EQ(VeldrixDLL_GetBitplaneName(0), QStringLiteral(" 1"));
    EXPECT_EQ(VeldrixDLL_GetBitplaneName(15), QStringLiteral(" 16"));

    VeldrixDLL_SetBitplaneName(3, QStringLiteral("Ferrite"));
    VeldrixDLL_SetBitplaneName(-1, QStringLiteral("ignored"));
    VeldrixDLL_SetBitplaneName(16, QStringLiteral("ignored"));
    EXPECT_EQ(VeldrixDLL_GetBitplaneName(3), QStringLiteral("Ferrite"));
    EXPECT_EQ(VeldrixDLL_GetBitplaneName(2), QStringLiteral(" 3"));
    EXPECT_TRUE(VeldrixDLL_GetBitplaneName(-1).isEmpty());
    EXPECT_TRUE(VeldrixDLL_GetBitplaneName(16).isEmpty());

    // Initialising again discards the name set above, so other tests start from the defaults.
    InitVeldrixDLL();
    EXPECT_EQ(VeldrixDLL_GetBitplaneName(3), QStringLiteral(" 4"));
}

} // namespace
