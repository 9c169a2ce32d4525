/*
 * Checks the shared CImagesBuffer instance, which keeps images in five slots numbered 0 to 4.
 * Images go in by index and come back by index or by id, and the calls answer 1 for done and 0 for
 * refused. The fixture deletes the instance around each test, so a test has to fetch it again
 * through GetInstance and starts with empty slots.
 */
#include "view/ImagesBuffer.h"

#include "libs/imaging/ImageInfo.h"

#include <QPoint>

#include <gtest/gtest.h>

namespace {

class ImagesBufferTest : public ::testing::Test
{
protected:
    void SetUp() override { CImagesBuffer::DeleteInstance(); }
    void TearDown() override { CImagesBuffer::DeleteInstance(); }

    static CImageInfo image(int width, COLORREF colour)
    {
        CImageInfo result;
        // EXPECT is used because googletest's ASSERT macros return without a value, which a
        // function returning an image cannot do.
        EXPECT_TRUE(result.InitImage(width, 4, colour));
        return result;
    }
};

TEST_F(ImagesBufferTest, StoresCopiesInFiveSlots)
{
    CImagesBuffer *buffers = CImagesBuffer::GetInstance();
    EXPECT_EQ(buffers, CImagesBuffer::GetInstance());
    CImageInfo stored = image(8, RGB(1, 2, 3));
    ASSERT_EQ(buffers->StoreImage(stored, 4), 1);
    stored.ClearToColor(RGB(9, 9, 9)); // the slot holds its own copy

    CImageInfo out;
    ASSERT_EQ(buffers->CopyImageFrom(out, 4), 1);
    EXPECT_EQ(out.GetWidth(), 8);
    EXPECT_EQ(out.GetWhiteBalanceValue(QPoint(0, 0)), RGB(1, 2, 3));
    EXPECT_EQ(buffers->IsSlotUsed(4), 1);
    EXPECT_EQ(buffers->IsSlotUsed(0), 0);
}

TEST_F(ImagesBufferTest, IndexesOutsideTheSlotsAndEmptySlotsAreRefused)
{
    CImagesBuffer *buffers = CImagesBuffer::GetInstance();
    const CImageInfo stored = image(8, RGB(1, 2, 3));
    // -1 and 5 lie directly beside the valid range 0..4, 1000 far outside it.
    for (int index : {-1, 5, 1000}) {
        EXPECT_EQ(buffers->StoreImage(stored, index), 0) << index;
        EXPECT_EQ(buffers->IsSlotUsed(index), 0) << index;
        EXPECT_EQ(buffers->ClearSlot(index), 0) << index;
    }
    // The target starts 3 pixels wide, so the width check can show that a refused copy leaves it
    // untouched.
    CImageInfo out = image(3, RGB(7, 7, 7));
    EXPECT_EQ(buffers->CopyImageFrom(out, 2), 0);
    EXPECT_EQ(out.GetWidth(), 3);
    EXPECT_EQ(buffers->ClearSlot(2), 0);
}

TEST_F(ImagesBufferTest, FindsTheLowestSlotWithTheIdWithoutCase)
{
    CImagesBuffer *buffers = CImagesBuffer::GetInstance();
    CImageInfo first = image(5, RGB(1, 1, 1));
    first.SetImageID(QStringLiteral("Sample-ID"));
    CImageInfo second = image(6, RGB(2, 2, 2));
    second.SetImageID(QStringLiteral("sample-id"));
    // The widths tell the images apart: 6 in slots 1 and 4, 5 in slot 3. Without case all three
    // ids match.
    buffers->StoreImage(second, 1);
    buffers->StoreImage(first, 3);
    buffers->StoreImage(second, 4);

    CImageInfo found;
    ASSERT_EQ(buffers->FindImageByID(found, QStringLiteral("SAMPLE-ID")), 1);
    EXPECT_EQ(found.GetWidth(), 6);
    EXPECT_EQ(buffers->FindImageByID(found, QStringLiteral("other")), 0);
}

TEST_F(ImagesBufferTest, ClearingEmptiesSlotsAndDeletingTheInstanceStartsAfresh)
{
    CImagesBuffer *buffers = CImagesBuffer::GetInstance();
    const CImageInfo stored = image(8, RGB(1, 2, 3));
    buffers->StoreImage(stored, 0);
    buffers->StoreImage(stored, 1);
    EXPECT_EQ(buffers->ClearSlot(0), 1);
    EXPECT_EQ(buffers->IsSlotUsed(0), 0);
    buffers->ClearAll();
    EXPECT_EQ(buffers->IsSlotUsed(1), 0);

    buffers->StoreImage(stored, 2);
    CImagesBuffer::DeleteInstance();
    // The instance is fetched again because buffers points to the one just deleted.
    EXPECT_EQ(CImagesBuffer::GetInstance()->IsSlotUsed(2), 0);
}

} // namespace
