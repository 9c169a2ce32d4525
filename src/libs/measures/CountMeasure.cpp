/*
 * Counts objects by hand: a click stores a mark with its position, category and field of view, and
 * the counts are worked out from that one list. Marks of earlier fields stay in the list and in
 * the totals, while painting, the figure points and the right button deal only with the current
 * field. A change of image moves the field number on if the current field already holds marks.
 */
#include "libs/measures/CountMeasure.h"

#include "libs/imaging/ImageInfo.h"
#include "platform/Archive.h"
#include "platform/RecordFields.h"

#include <QLineF>
#include <QPainter>

#include <algorithm>
#include <limits>

LUMAXIS_IMPLEMENT_SERIAL(CCountMeasure, CMeasure, 1)

namespace {

// Each category has its own mark colour, so categories can be told apart on the image.
const QColor kCategoryColors[CCountMeasure::CategoryCount] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};

} // namespace

CCountMeasure::CCountMeasure() = default;

CCountMeasure::CCountMeasure(const CImageInfo *image, COLORREF color)
    : CMeasure(image, color)
{
    // Remembering the image makes it the first field's own, so BeginNextFieldIfNeeded does nothing
    // while it stays on display.
    if (image)
        m_fieldImageId = image->GetImageID();
}

QColor CCountMeasure::GetCategoryColor(int category)
{
    return category >= 0 && category < CategoryCount ? kCategoryColors[category] : QColor(Qt::black);
}

void CCountMeasure::SetCurrentCategory(int category)
{
    // PaintFigure uses a mark's category as an index into the colour table without a check, so a
    // number out of range must not get in here.
    if (category >= 0 && category < CategoryCount)
        m_nCurrentCategory = category;
}

int CCountMeasure::GetCount(int category) const
{
    return int(std::count_if(m_marks.begin(), m_marks.end(),
                             [category](const Mark &mark) { return mark.category == category; }));
}

int CCountMeasure::GetCountCurrentFieldOfView(int category) const
{
    return int(std::count_if(m_marks.begin(), m_marks.end(), [this, category](const Mark &mark) {
        return mark.category == category && mark.field == m_nCurrentField;
    }));
}

double CCountMeasure::GetCountFractionOfGrid(int category) const
{
    // This is a mean per field and can exceed 1: six marks over a grid of four fields give 1.5.
    return m_nFieldsInGrid > 0 ? double(GetCount(category)) / m_nFieldsInGrid : 0.0;
}

double CCountMeasure::GetCountCurrentFieldOfViewFractionOfGrid(int category) const
{
    return m_nFieldsInGrid > 0 ? double(GetCountCurrentFieldOfView(category)) / m_nFieldsInGrid : 0.0;
}

bool CCountMeasure::BeginNextFieldIfNeeded(const CImageInfo *image)
{
    if (!image)
        return false;
    const QString id = image->GetImageID();
    if (id.compare(m_fieldImageId, Qt::CaseInsensitive) == 0)
        return false;
    const bool fieldHasMarks = std::any_of(m_marks.begin(), m_marks.end(),
                                           [this](const Mark &mark) { return mark.field == m_nCurrentField; });
    // The id is taken over even when no new field starts, so a field without marks follows the
    // image. Only the last id is kept: going back to an earlier image after marking this one
    // starts another field and does not reopen the old one.
    m_fieldImageId = id;
    if (!fieldHasMarks)
        return false;
    ++m_nCurrentField;
    return true;
}

void CCountMeasure::BeginNextFieldOfView()
{
    ++m_nCurrentField;
    // With the id cleared, the next image with an id counts as different. As long as the new field
    // has no marks, BeginNextFieldIfNeeded then just adopts that image and does not advance a
    // second time.
    m_fieldImageId.clear();
}

QList<int> CCountMeasure::GetValueTypes() const
{
    return {ValueCount};
}

double CCountMeasure::GetValue(int type) const
{
    return type == ValueCount ? double(m_marks.size()) : std::numeric_limits<double>::quiet_NaN();
}

QString CCountMeasure::GetMeasureType() const
{
    return QStringLiteral("Object count");
}

QStringList CCountMeasure::GetTextBoxLines() const
{
    QStringList lines = CMeasure::GetTextBoxLines();
    // Categories are numbered from 1 in the text, so category 0 appears as "Category 1". Those
    // without marks get no line.
    for (int category = 0; category < CategoryCount; ++category)
        if (const int count = GetCount(category))
            lines << QStringLiteral("Category %1: %2").arg(category + 1).arg(count);
    return lines;
}

int CCountMeasure::UndoLastAction(double, int, int)
{
    if (m_marks.empty())
        return 0;
    // The newest mark goes whatever its field, and the current field number stays as it is.
    m_marks.pop_back();
    return 1;
}

void CCountMeasure::Clear()
{
    CMeasure::Clear();
    m_marks.clear();
    // The category, the image id and the number of grid fields are kept, so counting can go on
    // with the same settings.
    m_nCurrentField = 0;
}

int CCountMeasure::OnPress(const QPoint &point, unsigned)
{
    m_marks.push_back({point, m_nCurrentCategory, m_nCurrentField});
    return 1;
}

int CCountMeasure::OnRightPress(const QPoint &point, unsigned)
{
    // The mark under the mouse goes; without one there, the last mark of this field.
    auto found = m_marks.end();
    // The limit shrinks to the nearest distance found so far. Because an equal distance also
    // passes, the newer of two equally near marks is taken.
    double best = GrabDistance();
    for (auto it = m_marks.begin(); it != m_marks.end(); ++it) {
        if (it->field != m_nCurrentField)
            continue;
        const double distance = QLineF(it->point, point).length();
        if (distance <= best) {
            best = distance;
            found = it;
        }
    }
    if (found == m_marks.end()) {
        auto last = std::find_if(m_marks.rbegin(), m_marks.rend(),
                                 [this](const Mark &mark) { return mark.field == m_nCurrentField; });
        if (last == m_marks.rend())
            return 0;
        // The base of a reverse iterator points one element further on, so the iterator is
        // advanced first to make its base point at the mark that was found.
        found = std::next(last).base();
    }
    m_marks.erase(found);
    return 0;
}

void CCountMeasure::PaintFigure(QPainter &painter, const MeasurePaintContext &context) const
{
    // The pen is changed for each mark, so the caller's pen is saved here and restored after the
    // loop.
    painter.save();
    for (const Mark &mark : m_marks) {
        if (mark.field != m_nCurrentField)
            continue;
        QPen pen = painter.pen();
        pen.setColor(kCategoryColors[mark.category]);
        painter.setPen(pen);
        const QPointF c = context.toClient(mark.point);
        painter.drawEllipse(c, 4.0, 4.0);
        painter.drawLine(c - QPointF(6, 0), c + QPointF(6, 0));
        painter.drawLine(c - QPointF(0, 6), c + QPointF(0, 6));
    }
    painter.restore();
}

std::vector<QPointF> CCountMeasure::GetFigurePoints() const
{
    std::vector<QPointF> points;
    for (const Mark &mark : m_marks)
        if (mark.field == m_nCurrentField)
            points.emplace_back(mark.point);
    return points;
}

void CCountMeasure::serialize(platform::Archive &archive)
{
    CMeasure::serialize(archive);
    serializeVersion(archive, 1);
    // A record is read whole before it replaces the marks.
    std::vector<Mark> readMarks;
    std::vector<Mark> &marks = archive.isStoring() ? m_marks : readMarks;
    // These locals carry the members' values when storing. When reading they take the record's
    // values, so an exception part way leaves this class's own members unchanged.
    qint32 category = m_nCurrentCategory;
    qint32 field = m_nCurrentField;
    QString fieldImageId = m_fieldImageId;
    qint32 fieldsInGrid = m_nFieldsInGrid;
    platform::RecordFields fields(archive);
    fields.list(marks, [](platform::RecordFields &each, Mark &mark) {
        serializePoint(each.archive(), mark.point);
        // The category is read before the field number, so the check attached to the second can
        // judge both.
        each.field(mark.category).field(mark.field, [&mark](int stored) {
            if (mark.category < 0 || mark.category >= CategoryCount || stored < 0)
                throw platform::ArchiveException(platform::ArchiveException::Kind::generic,
                                                 QStringLiteral("count mark of category %1").arg(mark.category));
        });
    });
    fields.field(category).field(field, [&category](int stored) {
        if (category < 0 || category >= CategoryCount || stored < 0)
            throw platform::ArchiveException(platform::ArchiveException::Kind::generic,
                                             QStringLiteral("count with category %1").arg(category));
    });
    fields.field(fieldImageId).field(fieldsInGrid);
    if (fields.isStoring())
        return;
    m_marks = std::move(readMarks);
    m_nCurrentCategory = category;
    m_nCurrentField = field;
    m_fieldImageId = fieldImageId;
    m_nFieldsInGrid = fieldsInGrid;
}
