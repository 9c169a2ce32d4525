/*
 * Keeps one process-wide set of image slots, created by the first GetInstance and dropped by
 * DeleteInstance. Images go in and out as copies, so a caller's image and a slot's never share
 * ownership. The int results are 1 for success and 0 for a refusal, a copy that runs out of memory
 * included.
 */
#include "view/ImagesBuffer.h"

#include "libs/imaging/ImageInfo.h"

#include <new>

namespace {

std::unique_ptr<CImagesBuffer> &instance()
{
    static std::unique_ptr<CImagesBuffer> buffer;
    return buffer;
}

} // namespace

CImagesBuffer::CImagesBuffer() = default;
CImagesBuffer::~CImagesBuffer() = default;

CImagesBuffer *CImagesBuffer::GetInstance()
{
    std::unique_ptr<CImagesBuffer> &buffer = instance();
    if (!buffer)
        buffer.reset(new CImagesBuffer);
    return buffer.get();
}

void CImagesBuffer::DeleteInstance()
{
    instance().reset();
}

int CImagesBuffer::StoreImage(const CImageInfo &image, int index)
{
    if (!isValid(index))
        return 0;
    try {
        auto copy = std::make_unique<CImageInfo>(image);
        // The slot changes only once the copy exists, so a bad_alloc on the line above leaves the
        // old image untouched.
        m_slots[size_t(index)] = std::move(copy);
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return 1;
}

int CImagesBuffer::CopyImageFrom(CImageInfo &image, int index) const
{
    if (!IsSlotUsed(index))
        return 0;
    try {
        image = *m_slots[size_t(index)];
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return 1;
}

int CImagesBuffer::IsSlotUsed(int index) const
{
    return isValid(index) && m_slots[size_t(index)] ? 1 : 0;
}

int CImagesBuffer::ClearSlot(int index)
{
    if (!IsSlotUsed(index))
        return 0;
    m_slots[size_t(index)].reset();
    return 1;
}

void CImagesBuffer::ClearAll()
{
    for (auto &slot : m_slots)
        slot.reset();
}

int CImagesBuffer::FindImageByID(CImageInfo &image, const QString &imageId) const
{
    for (int index = 0; index < SlotCount; ++index) {
        const auto &slot = m_slots[size_t(index)];
        // The first match ends the search, so 0 can also mean that a matching image was found but
        // its copy ran out of memory.
        if (slot && slot->HasImageID(imageId))
            return CopyImageFrom(image, index);
    }
    return 0;
}
