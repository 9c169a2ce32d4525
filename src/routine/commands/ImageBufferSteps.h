#pragma once

#include "routine/commands/CmdObject.h"

// The steps of the five numbered image buffers (category "Image filters"); buffer indexes are 0..4
// in the step and shown 1..5.

// A step that names one image buffer.
class CImageBufferCmdObject : public CCmdObject
{
public:
    void serialize(platform::Archive &archive) override;
    QStringList Dump() const override;
    bool Edit(platform::WindowHandle notify) override;
    int GetCategory() const override;

    int GetBufferIndex() const { return m_nBufferIndex; }
    void SetBufferIndex(int index) { m_nBufferIndex = index; }

protected:
    explicit CImageBufferCmdObject(int nameId);
    // The view's answer to the buffer operation: "No image" when it failed; the run goes on. Without
    // a view the step cannot work and cancels.
    int Complete(platform::WindowHandle notify, bool hasView, bool done);

    int m_nBufferIndex = 0;
};

// "Store image in image buffer".
class CCmdImageRetain : public CImageBufferCmdObject
{
    LUMAXIS_SERIAL(CCmdImageRetain)
public:
    CCmdImageRetain();
    QString GetParameterText() const override;
    int Execute(platform::WindowHandle notify) override;
};

// "Restore image from image buffer".
class CCmdImageRestore : public CImageBufferCmdObject
{
    LUMAXIS_SERIAL(CCmdImageRestore)
public:
    CCmdImageRestore();
    QString GetParameterText() const override;
    int Execute(platform::WindowHandle notify) override;
};

// "Clear images from buffer": empties all five. Never configured, so its (empty) edit runs before
// each run of it.
class CCmdClearImageBuffer : public CCmdObject
{
    LUMAXIS_SERIAL(CCmdClearImageBuffer)
public:
    CCmdClearImageBuffer();
    void serialize(platform::Archive &archive) override;
    bool Edit(platform::WindowHandle notify) override;
    int Execute(platform::WindowHandle notify) override;
    int GetCategory() const override;
};
