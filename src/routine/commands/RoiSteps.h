#pragma once

#include "routine/commands/CmdObject.h"

#include <QDialog>
#include <QPointer>
#include <QRect>

#include <vector>

class QLabel;

// The region-of-interest steps (category "Measure"): a rectangle drawn while the routine is edited, a
// rectangle of fixed calibrated size (moved by the operator when asked), the whole image, and the setup
// step of older routines that the routine reader replaces. Without a view the run is cancelled.

// "Instruction": a small box that says what to do while the operator draws; Cancel ends the edit (as
// completed: the step takes whatever region the view has). It remembers its place.
class CInstructionDialog : public QDialog
{
    Q_OBJECT
public:
    CInstructionDialog(platform::WindowHandle notify, const QString &instruction);

    // Writes the box's left and top to the profile ("InstructionDialog", "XPos", "YPos").
    void SavePosition();
    // Where a box of that size opens for a stored place: moved left and up so that it ends inside
    // the desktop; a place left of or above the desktop is kept.
    static QPoint FitIntoDesktop(const QPoint &stored, const QSize &size, const QRect &desktop);

    void reject() override;

private:
    platform::WindowHandle m_notify;
    QLabel *m_text = nullptr;
};

// "ROI, Free hand drawn rectangle".
class CCmdRectangularROI : public CCmdObject
{
    LUMAXIS_SERIAL(CCmdRectangularROI)
public:
    CCmdRectangularROI();
    ~CCmdRectangularROI() override;

    void serialize(platform::Archive &archive) override;
    QStringList Dump() const override;
    QString GetParameterText() const override;
    bool Edit(platform::WindowHandle notify) override;
    void OnEditCompleted() override;
    int Execute(platform::WindowHandle notify) override;
    void OnExecuteFinished() override;
    int GetCategory() const override;
    void MarkConfigured() { CCmdObject::MarkConfigured(); }

    CInstructionDialog *GetInstructionBox() const { return m_pInstructionBox.data(); }

    // Left, top, right, bottom in image pixels.
    QRect GetRect() const;
    void SetRect(const QRect &rect);

    int m_nLeft = 0;
    int m_nTop = 0;
    int m_nRight = 0;
    int m_nBottom = 0;

private:
    QPointer<CInstructionDialog> m_pInstructionBox;
};

// "ROI, Fixed size": width x height in a unit, centred, then placed by the operator when asked.
class CCmdFixedSizeROI : public CCmdObject
{
    LUMAXIS_SERIAL(CCmdFixedSizeROI)
public:
    CCmdFixedSizeROI();

    void serialize(platform::Archive &archive) override;
    QStringList Dump() const override;
    QString GetParameterText() const override;
    bool Edit(platform::WindowHandle notify) override;
    int Execute(platform::WindowHandle notify) override;
    int GetCategory() const override;

    double m_dWidth = 10.0;
    double m_dHeight = 10.0;
    QString m_strUnit = QStringLiteral("um");
    int m_bCustomPosition = 1;
};

// "ROI, Disable": the region becomes the whole image.
class CCmdFullSizeROI : public CCmdObject
{
    LUMAXIS_SERIAL(CCmdFullSizeROI)
public:
    CCmdFullSizeROI();
    int Execute(platform::WindowHandle notify) override;
    int GetCategory() const override;
};

// The setup step of older routines ("Deprecated!"); the routine reader replaces it by its type.
class CCmdSetupROI : public CCmdObject
{
    LUMAXIS_SERIAL(CCmdSetupROI)
public:
    CCmdSetupROI();

    void serialize(platform::Archive &archive) override;
    QStringList Dump() const override;
    QString GetParameterText() const override;
    bool Edit(platform::WindowHandle notify) override;
    int Execute(platform::WindowHandle notify) override;
    int GetCategory() const override;

    int m_nROIType = 1; // 0 whole image, 1 rectangle, 3 fixed size
    int m_nLeft = 0;
    int m_nTop = 0;
    int m_nRight = 0;
    int m_nBottom = 0;
    std::vector<quint32> m_points;
    double m_dWidth = 0.0;
    double m_dHeight = 0.0;
    QString m_strUnit;
    int m_nReserved1 = 0;
    int m_nReserved2 = 0;
};
