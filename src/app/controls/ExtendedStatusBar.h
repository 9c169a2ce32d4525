#pragma once

#include "platform/Serializable.h"

#include <QColor>
#include <QFont>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

class QPainter;
class QTimer;

// What one pane of the extended status bar shows in each of its two modes (a text, a bitmap, text
// and background colours), its font, its flags, its scroll offsets and an optional control inside it.
class XPaneInfo : public platform::Serializable
{
    LUMAXIS_SERIAL(XPaneInfo)
public:
    // Pane flags.
    enum : quint32 {
        CentreHorizontally = 0x1,
        AlignRight = 0x2,
        CentreVertically = 0x4,
        AlignBottom = 0x8,
        DefaultFlags = 0x100000,
        HoldsProgress = 0x800000,
        ScrollHorizontally = 0x1000000,
        ScrollVertically = 0x2000000,
        Repeat = 0x10000000,
        StretchBitmap = 0x20000000,
        SmoothProgress = 0x40000000,
    };

    XPaneInfo();
    void serialize(platform::Archive &archive) override;

    int id = 0;
    int width = 100; // pixels; the first pane takes what is left
    QString text[2];
    QString bitmap[2]; // resource or file names of pictures
    QColor textColor[2];
    QColor backColor[2];
    QFont font;
    quint32 flags = DefaultFlags;
    int hScroll = 0;
    int vScroll = 0;
    QPointer<QWidget> control; // not stored
};

// A status bar whose panes each have their own colours, bitmaps, fonts, alignment, scrolling text
// and optionally a progress bar or another control inside them, in two display modes. A pane's
// description can be put aside and restored, and all of them stored in an archive.
class CExtendedStatusBar : public QWidget
{
    Q_OBJECT
public:
    explicit CExtendedStatusBar(QWidget *parent = nullptr);
    ~CExtendedStatusBar() override;

    // Places the bar at the bottom of the parent (a dialog parent is allowed); false, after the
    // message "Unable to create Statusbar.", without a parent to hold it.
    bool Create(QWidget *parent);
    // One default pane per indicator id.
    bool SetIndicators(const QList<int> &ids);
    int GetPaneCount() const { return int(m_panes.size()); }
    XPaneInfo &GetPane(int index);
    const XPaneInfo &GetPane(int index) const;
    // A pane's description put aside (only when none is put aside for it yet) and brought back.
    void SavePane(int index);
    bool RestorePane(int index);
    bool HasSavedPane(int index) const { return m_saved.contains(index); }
    // The pane's texts for both modes from two numbers.
    void SetPaneNumbers(int index, int first, int second);
    void SetPaneFont(int index, int pointSize, const QString &face);
    void SetPaneControl(int index, QWidget *control);
    // A pane's flags; a progress pane gets its progress bar, scrolling panes start the timer.
    void SetPaneFlags(int index, quint32 flags);
    // 0 or 1: which text, bitmap and colours the panes show.
    void SetMode(int mode);
    int GetMode() const { return m_mode; }
    // The pane under a point of this bar (of the dialog parent when the bar has one), or -1.
    int HitTest(const QPoint &point) const;
    QRect GetPaneRect(int index) const;
    // Writes or reads every pane's description; a damaged archive changes nothing.
    void Serialize(platform::Archive &archive);
    // One tick of the scrolling panes: their content moves by one pixel.
    void ScrollTick();

    static constexpr int StatusBarId = 59393;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void layoutControls();
    void updateTimer();
    void paintPane(QPainter &painter, int index);

    std::vector<std::unique_ptr<XPaneInfo>> m_panes;
    QMap<int, XPaneInfo> m_saved;
    QPointer<QWidget> m_dialogParent;
    int m_mode = 0;
    QTimer *m_timer;
};
