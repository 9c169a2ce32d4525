#pragma once

#include "libs/imaging/ImageInfo.h"

#include <QStringList>

#include <memory>

class QMimeData;

// What a drag brings to a window that takes files: the names of the local files it carries.
class COleFilenameListDropTarget
{
public:
    virtual ~COleFilenameListDropTarget();

    // Reads what the dragged data carries; true when there is anything to take.
    virtual bool Examine(const QMimeData *data);
    // The local files of the last examined drag, in the order given.
    const QStringList &GetFileNames() const { return m_fileNames; }
    void ResetFileNameListInfo() { m_fileNames.clear(); }

protected:
    QStringList m_fileNames;
};

// A drop target that also takes an image carried by the drag itself (an image dragged out of a
// view or another program), as a copy held until it is forgotten.
class COleImageDropTarget : public COleFilenameListDropTarget
{
public:
    COleImageDropTarget();
    ~COleImageDropTarget() override;

    bool Examine(const QMimeData *data) override;
    // The image of the last examined drag; null when it carried none.
    CImageInfo *GetImage() const { return m_image.get(); }
    void ForgetImage() { m_image.reset(); }

private:
    std::unique_ptr<CImageInfo> m_image;
};
