#pragma once

#include "libs/measures/Measure.h"

#include <QColor>
#include <QStringList>

// Manual object counting: every click marks an object in the current category (0..3), field of view
// after field of view. The right button takes back the mark under the mouse (or the last one). The
// shares are counts over the number of fields of the grid shown when counting started.
class CCountMeasure : public CMeasure
{
    LUMAXIS_SERIAL(CCountMeasure)
public:
    static constexpr int CategoryCount = 4;

    struct Mark
    {
        QPoint point;
        int category = 0;
        int field = 0;
    };

    CCountMeasure();
    CCountMeasure(const CImageInfo *image, COLORREF color);
    // The colour of a category's marks (0..3); black for another category.
    static QColor GetCategoryColor(int category);

    void SetNofFieldsInGrid(int fields) { m_nFieldsInGrid = fields; }
    int GetNofFieldsInGrid() const { return m_nFieldsInGrid; }
    void SetCurrentCategory(int category);
    int GetCurrentCategory() const { return m_nCurrentCategory; }

    // Marks of a category (0..3) in every field, and in the current one; 0 for another category.
    int GetCount(int category) const;
    int GetCountCurrentFieldOfView(int category) const;
    // Those counts over the grid's fields; 0 without grid fields.
    double GetCountFractionOfGrid(int category) const;
    double GetCountCurrentFieldOfViewFractionOfGrid(int category) const;

    int GetCurrentFieldOfView() const { return m_nCurrentField; }
    // Starts a new field of view when the image is not the current field's and the current field
    // holds marks; true when it did. A field without marks just takes the image.
    bool BeginNextFieldIfNeeded(const CImageInfo *image);
    void BeginNextFieldOfView();
    const std::vector<Mark> &GetMarks() const { return m_marks; }

    QList<int> GetValueTypes() const override;
    double GetValue(int type) const override;
    QString GetMeasureType() const override;
    int GetMeasureCode() const override { return 8; }
    QStringList GetTextBoxLines() const override;
    int UndoLastAction(double zoom, int scrollX, int scrollY) override;
    void Clear() override;
    void serialize(platform::Archive &archive) override;

protected:
    int OnPress(const QPoint &point, unsigned flags) override;
    int OnRightPress(const QPoint &point, unsigned flags) override;
    void PaintFigure(QPainter &painter, const MeasurePaintContext &context) const override;
    std::vector<QPointF> GetFigurePoints() const override;

private:
    std::vector<Mark> m_marks;
    int m_nCurrentCategory = 0;
    int m_nCurrentField = 0;
    QString m_fieldImageId; // image of the current field of view
    int m_nFieldsInGrid = 0;
};
