#pragma once

#include "routine/commands/CmdObject.h"
#include "routine/commands/ProgramSteps.h"

// The capture steps (category "Capture"): they put an image into the active view at the start of a
// routine or a field and keep a copy of it in the main frame's routine image buffer, which the restore
// steps put back. Each executes at once; without a view there is nothing to work on and the step is
// cancelled.

// "Freeze image": freezes the live image.
class CCmdFreezeImage2 : public CCmdObject
{
    LUMAXIS_SERIAL(CCmdFreezeImage2)
public:
    CCmdFreezeImage2();
    int Execute(platform::WindowHandle notify) override;
    int GetCategory() const override;
};

// "Save image to image buffer": freezes and keeps a copy of the working image in the routine image
// buffer.
class CCmdSaveToImageBuffer : public CCmdObject
{
    LUMAXIS_SERIAL(CCmdSaveToImageBuffer)
public:
    CCmdSaveToImageBuffer();
    int Execute(platform::WindowHandle notify) override;
    int GetCategory() const override;

protected:
    explicit CCmdSaveToImageBuffer(const QString &name);
};

// The older "Freeze image", which also filled the routine image buffer; routine files replace it by a
// CCmdFreezeImage2 and a CCmdSaveToImageBuffer when they load.
class CCmdFreezeImage : public CCmdSaveToImageBuffer
{
    LUMAXIS_SERIAL(CCmdFreezeImage)
public:
    CCmdFreezeImage();
};

// "Unfreeze image": back to live video.
class CCmdUnfreezeImage : public CCmdObject
{
    LUMAXIS_SERIAL(CCmdUnfreezeImage)
public:
    CCmdUnfreezeImage();
    int Execute(platform::WindowHandle notify) override;
    int GetCategory() const override;
};

// "Load image": loads an image file (variables expanded, relative to the routine's folder) and keeps
// a copy in the routine image buffer, also when the file could not be loaded.
class CCmdLoadImage : public CPathCmdObject
{
    LUMAXIS_SERIAL(CCmdLoadImage)
public:
    CCmdLoadImage();
    void serialize(platform::Archive &archive) override;
    bool Edit(platform::WindowHandle notify) override;
    int Execute(platform::WindowHandle notify) override;
    int GetCategory() const override;
};

// "Load image from case": loads image n (1 the first) of the one open case of the case database.
class CCmdLoadImageFromCase : public CCmdObject
{
    LUMAXIS_SERIAL(CCmdLoadImageFromCase)
public:
    CCmdLoadImageFromCase();
    void serialize(platform::Archive &archive) override;
    QStringList Dump() const override;
    QString GetParameterText() const override;
    bool Edit(platform::WindowHandle notify) override;
    int Execute(platform::WindowHandle notify) override;
    int GetCategory() const override;

    QString GetImageNumber() const { return m_strImageNumber; }
    void SetImageNumber(const QString &number) { m_strImageNumber = number; }

private:
    // Loads the image; false when the run is to stop.
    bool loadFromCase();

    QString m_strImageNumber = QStringLiteral("1");
};

// "Restore image from image buffer": the routine image buffer back into the view, when it has the
// working image's size.
class CCmdRestoreImage : public CCmdObject
{
    LUMAXIS_SERIAL(CCmdRestoreImage)
public:
    CCmdRestoreImage();
    int Execute(platform::WindowHandle notify) override;
    int GetCategory() const override;
};

// The older "Restore image and clear bitplanes": the routine image buffer back whatever its size, with
// all bitplanes cleared.
class CCmdRestoreImageClearBitplanes : public CCmdObject
{
    LUMAXIS_SERIAL(CCmdRestoreImageClearBitplanes)
public:
    CCmdRestoreImageClearBitplanes();
    int Execute(platform::WindowHandle notify) override;
    int GetCategory() const override;
};
