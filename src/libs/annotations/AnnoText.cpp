/*
 * Measures, draws, edits and stores a text whose anchor is the top-left corner of its box. Bounds,
 * hit test, corner handles and drawing all derive from GetImageBounds, which measures anew at each
 * call, so no cached box has to be updated when the words, size or anchor change. Colour, size and
 * words start from the profile, and an accepted dialog writes them back as defaults for later
 * texts.
 */
#include "libs/annotations/AnnoText.h"

#include "libs/annotations/AnnoPropertiesDlg.h"
#include "libs/annotations/AnnoSettingsStore.h"
#include "platform/Archive.h"
#include "platform/Prompts.h"
#include "platform/RecordFields.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

LUMAXIS_IMPLEMENT_SERIAL(CAnnoText, CAnnoObject, 1)

namespace {

constexpr int kTextRecordVersion = 1;
const QString kSection = QStringLiteral("AnnoText");
constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip;

QString defaultText()
{
    return QStringLiteral("Text");
}

} // namespace

CAnnoText::CAnnoText()
    : m_text(defaultText())
{
    // Runs after m_text has its fallback word, because LoadProperties keeps the current value of
    // whatever the profile lacks.
    CAnnoText::LoadProperties();
}

CAnnoText::CAnnoText(const QPointF &anchor, const QString &text)
    : m_anchor(anchor)
{
    CAnnoText::LoadProperties();
    // Must follow LoadProperties, which would otherwise replace the given words with the stored
    // ones.
    SetText(text);
    MarkCreated();
}

std::unique_ptr<CAnnotation> CAnnoText::clone() const
{
    return std::make_unique<CAnnoText>(*this);
}

void CAnnoText::SetText(const QString &text)
{
    m_text = text.left(CAnnoPropertiesDlg::MaxTextLength);
}

void CAnnoText::SaveProperties() const
{
    annosettings::writeInt(kSection, QStringLiteral("Color"), int(m_color));
    annosettings::writeInt(kSection, QStringLiteral("FontSize"), m_nFontSize);
    annosettings::writeString(kSection, QStringLiteral("Text"), m_text);
}

void CAnnoText::LoadProperties()
{
    // The present members serve as the defaults, so a missing or out-of-range entry leaves its
    // member unchanged.
    m_color = COLORREF(annosettings::readInt(kSection, QStringLiteral("Color"), int(m_color), 0, 0xFFFFFF));
    m_nFontSize = annosettings::readInt(kSection, QStringLiteral("FontSize"), m_nFontSize,
                                        CAnnoPropertiesDlg::MinFontSize, CAnnoPropertiesDlg::MaxFontSize);
    m_text = annosettings::readString(kSection, QStringLiteral("Text"), m_text, CAnnoPropertiesDlg::MaxTextLength);
}

bool CAnnoText::EditProperties(QWidget *parent)
{
    AnnoSettings settings;
    settings.color = m_color;
    settings.fontSize = m_nFontSize;
    settings.text = m_text;
    CAnnoPropertiesDlg dialog(QStringLiteral("Text"), settings, parent);
    if (platform::Prompts::current().runDialog(dialog) != QDialog::Accepted)
        return false;
    const AnnoSettings edited = dialog.GetSettings();
    m_color = edited.color;
    // A setting the dialog gives no value for keeps its present value; the clamp holds the size
    // within the limits that LoadProperties and serialize also apply.
    m_nFontSize = std::clamp(edited.fontSize.value_or(m_nFontSize), CAnnoPropertiesDlg::MinFontSize,
                             CAnnoPropertiesDlg::MaxFontSize);
    SetText(edited.text.value_or(m_text));
    SaveProperties();
    return true;
}

int CAnnoText::BeginCreation(const QPointF &image)
{
    m_anchor = image;
    return -1; // a drag right after placing moves it
}

QFont CAnnoText::font(double pixelSize) const
{
    QFont result;
    // QFont needs a pixel size above zero, so a small text at a low zoom stops at 1: 6 pixels at
    // zoom 0.05 would round to 0.
    result.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    return result;
}

QRectF CAnnoText::GetImageBounds() const
{
    const QFontMetricsF metrics(font(m_nFontSize));
    // The flags do not ask for word wrap, so lines break only where the text itself has line
    // breaks. An empty text is measured as a space to keep a box of line height that can still be
    // hit and dragged.
    const QRectF box = metrics.boundingRect(QRectF(0, 0, 1.0e6, 1.0e6), kTextFlags, m_text.isEmpty() ? QStringLiteral(" ") : m_text);
    return QRectF(m_anchor, QSizeF(std::max(box.width(), 1.0), std::max(box.height(), 1.0)));
}

QRect CAnnoText::GetBoundsRect(int scrollX, int scrollY, double zoom, int) const
{
    return ConvertToDisplay(GetImageBounds(), scrollX, scrollY, zoom);
}

void CAnnoText::Move(int dx, int dy)
{
    m_anchor += QPointF(dx, dy);
}

bool CAnnoText::TestObject(const QPoint &image) const
{
    return GetImageBounds().contains(QPointF(image));
}

std::vector<QPointF> CAnnoText::GetAdornerPoints() const
{
    const QRectF box = GetImageBounds();
    return {box.topLeft(), box.topRight(), box.bottomRight(), box.bottomLeft()};
}

void CAnnoText::MoveAdorner(int adorner, const QPointF &image)
{
    // A text keeps its size: pulling a corner moves the whole box.
    const std::vector<QPointF> corners = GetAdornerPoints();
    // Indexes follow the order of GetAdornerPoints; others are ignored. Pulling corner 2 from
    // (110, 40) to (115, 38) shifts the anchor by (5, -2).
    if (adorner >= 0 && adorner < int(corners.size()))
        m_anchor += image - corners[std::size_t(adorner)];
}

void CAnnoText::Draw(QPainter &painter, int scrollX, int scrollY, double zoom) const
{
    // Written as a negation so that NaN is caught along with zero and negative zooms.
    if (!(zoom > 0.0))
        zoom = 1.0;
    const QRectF box = GetImageBounds();
    // Scroll is in image pixels, so it is subtracted before scaling: a left edge of 100 with
    // scrollX 40 at zoom 2 lands at 120.
    const QRectF client((box.left() - scrollX) * zoom, (box.top() - scrollY) * zoom, box.width() * zoom,
                        box.height() * zoom);
    painter.save();
    painter.setFont(font(m_nFontSize * zoom));
    painter.setPen(QColor(GetRValue(m_color), GetGValue(m_color), GetBValue(m_color)));
    // The zoomed font is rounded to whole pixels and may run slightly wider than the scaled box;
    // Qt::TextDontClip keeps its last letters from being cut off.
    painter.drawText(client, kTextFlags, m_text);
    painter.restore();
}

void CAnnoText::serialize(platform::Archive &archive)
{
    CAnnoObject::serialize(archive);
    platform::RecordFields fields(archive);
    // The same calls store and load, so their order is the record's layout; changing it makes
    // existing records unreadable.
    fields.version(kTextRecordVersion, checkVersion(kTextRecordVersion, "CAnnoText"));
    fields.field(m_anchor.rx(), checkCoordinate).field(m_anchor.ry(), checkCoordinate);
    fields.field(m_text, [](const QString &text) {
        if (text.size() > CAnnoPropertiesDlg::MaxTextLength)
            throw platform::ArchiveException(platform::ArchiveException::Kind::generic,
                                             QStringLiteral("annotation text too long"));
    });
    fields.field(m_color, checkColor);
    fields.field(m_nFontSize, checkBounded(CAnnoPropertiesDlg::MinFontSize, CAnnoPropertiesDlg::MaxFontSize, "text size"));
    if (!fields.isStoring())
        MarkCreated();
}
