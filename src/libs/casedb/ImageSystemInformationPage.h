#pragma once

#include "libs/casedb/DatabaseTypes.h"
#include "libs/imaging/ImageInfo.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

// The descriptive data of an image: its title, information text, magnification and device name can
// be edited; size, identity, calibration and the database's record are shown. The page edits a copy
// of the image's data; GetImage gives it back with the edits after Apply.
class CImageSystemInformationPage : public QWidget
{
    Q_OBJECT
public:
    // imageKey: the database's key of the image (-1 for one outside the database); editable 0 shows
    // the data without letting it change.
    CImageSystemInformationPage(int imageKey, const CImageInfo &image, const CDatabaseImageInfo &info, int editable,
                                QWidget *parent = nullptr);

    // Takes the edited fields into the page's copy of the data.
    void Apply();
    // The image's data with the edits (no pixels).
    const CImageInfo &GetImage() const { return m_image; }

    void SetHelpEnabled(bool enabled) { m_help = enabled; }
    bool IsHelpEnabled() const { return m_help; }

private:
    int m_imageKey;
    CImageInfo m_image;
    bool m_help = true;
    QLineEdit *m_title;
    QLineEdit *m_magnification;
    QLineEdit *m_device;
    QPlainTextEdit *m_infoText;
};
