#pragma once

#include <QString>

#include <array>
#include <memory>

class CImageInfo;

// Five numbered image slots (0..4) shared by the whole process: routine steps store the working
// image and restore it later, the image frame finds images in them by id, and logging off the case
// database empties them. Each slot holds its own copy of an image, or nothing.
class CImagesBuffer
{
public:
    static constexpr int SlotCount = 5;

    virtual ~CImagesBuffer();

    // The process's instance, made on first use.
    static CImagesBuffer *GetInstance();
    // Deletes the instance and every image in it; the next GetInstance makes a new, empty one.
    static void DeleteInstance();

    // Copies the image into the slot, replacing what was there; 0 for an index outside 0..4 or a
    // copy that runs out of memory (the slot then keeps its old image).
    int StoreImage(const CImageInfo &image, int index);
    // Makes image a copy of the slot's image; 0 for an index outside 0..4 or an empty slot.
    int CopyImageFrom(CImageInfo &image, int index) const;
    int IsSlotUsed(int index) const;
    // Deletes the slot's image; 0 for an index outside 0..4 or an empty slot.
    int ClearSlot(int index);
    void ClearAll();
    // Copies the first slot's image (in index order) whose id is imageId, compared without case;
    // 0 when none has it.
    int FindImageByID(CImageInfo &image, const QString &imageId) const;

protected:
    CImagesBuffer();

private:
    static bool isValid(int index) { return index >= 0 && index < SlotCount; }

    std::array<std::unique_ptr<CImageInfo>, SlotCount> m_slots;
};
