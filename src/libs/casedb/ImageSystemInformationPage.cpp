/*
 * Shows an image's descriptive data in a form and collects the edits in a copy of its own. The
 * constructor fills the editors and the labels from the caller's image; typing changes only the
 * widgets until Apply moves the texts into m_image. GetImage therefore gives the earlier values as
 * long as Apply has not been called.
 */
#include "libs/casedb/ImageSystemInformationPage.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>

CImageSystemInformationPage::CImageSystemInformationPage(int imageKey, const CImageInfo &image,
                                                         const CDatabaseImageInfo &info, int editable, QWidget *parent)
    : QWidget(parent)
    , m_imageKey(imageKey)
    , m_title(new QLineEdit(image.GetTitle(), this))
    , m_magnification(new QLineEdit(image.GetMagnification(), this))
    , m_device(new QLineEdit(image.GetDeviceName(), this))
    , m_infoText(new QPlainTextEdit(image.GetInfoText(), this))
{
    setObjectName(QStringLiteral("CImageSystemInformationPage"));
    // The page keeps the data only: the pixels stay with the caller.
    CImageInfo data;
    // A 1 x 1 image is enough to carry the metadata. The size label below is therefore read from
    // the caller's image and not from this copy.
    data.InitImage(1, 1, 0);
    data.CopyMetaData(image);
    m_image = std::move(data);

    m_title->setObjectName(QStringLiteral("title"));
    m_magnification->setObjectName(QStringLiteral("magnification"));
    m_device->setObjectName(QStringLiteral("device"));
    m_infoText->setObjectName(QStringLiteral("infoText"));
    // The casts give the list one element type; the compiler could not deduce it from QLineEdit
    // and QPlainTextEdit pointers together.
    for (QWidget *field : {static_cast<QWidget *>(m_title), static_cast<QWidget *>(m_magnification),
                           static_cast<QWidget *>(m_device), static_cast<QWidget *>(m_infoText)})
        field->setEnabled(editable != 0);

    const QLocale locale;
    auto *form = new QFormLayout(this);
    form->addRow(QStringLiteral("Title:"), m_title);
    form->addRow(QStringLiteral("Magnification:"), m_magnification);
    form->addRow(QStringLiteral("Device:"), m_device);
    form->addRow(QStringLiteral("Information:"), m_infoText);
    form->addRow(QStringLiteral("Size:"),
                 new QLabel(QStringLiteral("%1 x %2 pixels").arg(image.GetWidth()).arg(image.GetHeight()), this));
    // The unit and the id come from the image's file: shown as they stand, never as markup.
    const auto plain = [this](const QString &text, const char *name) {
        auto *label = new QLabel(text, this);
        label->setObjectName(QString::fromLatin1(name));
        label->setTextFormat(Qt::PlainText);
        return label;
    };
    // The pixel width is divided by the scale factor: 0.5 with a factor of 2 shows as 0.25, with
    // at most six significant digits, in the default locale's format.
    form->addRow(QStringLiteral("Pixel size:"),
                 plain(QStringLiteral("%1 %2").arg(locale.toString(image.GetPixelWidth() / image.GetScaleFactor(), 'g', 6),
                                                   image.GetUnit()),
                       "pixelSize"));
    form->addRow(QStringLiteral("Image id:"), plain(image.GetImageID(), "imageId"));
    if (m_imageKey > 0 || info.imageKey > 0)
        form->addRow(QStringLiteral("Database image:"), new QLabel(QString::number(info.imageKey), this));
}

// Takes the texts as typed, without trimming or checking them. It may be called repeatedly, as it
// overwrites the same four values.
void CImageSystemInformationPage::Apply()
{
    m_image.SetTitle(m_title->text());
    m_image.SetMagnification(m_magnification->text());
    m_image.SetDeviceName(m_device->text());
    m_image.SetInfoText(m_infoText->toPlainText());
}
