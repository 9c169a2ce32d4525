#pragma once

#include <QColor>
#include <QString>
#include <QTreeWidget>

#include <memory>
#include <optional>

// A tree whose items may show formatted markup: a small XML language of text runs (<TextBlock>,
// <Bold>, <Italic>, <Underline>, <Run Foreground="...">, <LineBreak/>). An item's plain text is the
// text of all runs, depth first; a text that is not such markup is shown as it is.
class CMarkupTreeCtrl : public QTreeWidget
{
    Q_OBJECT
public:
    // A parsed markup text: its plain text and the rich text it is drawn as.
    struct Markup
    {
        QString plainText;
        QString html;
    };

    // The tool tips' look: background, margins, widest tip and delay.
    struct ToolTipSettings
    {
        int style = 7;
        QColor background{240, 240, 240};
        int margin = 2;
        bool showTitleAndDescription = true;
        bool showImage = true;
        int maxTipWidth = 300;
        int initialDelayMs = 900;
    };

    explicit CMarkupTreeCtrl(QWidget *parent = nullptr);

    // The markup of a text, or nothing when it does not parse as markup.
    static std::optional<Markup> ParseMarkup(const QString &text);

    // Inserts an item under the parent (the top level without one); the item's text is the plain
    // text of the markup.
    QTreeWidgetItem *InsertMarkupItem(const QString &text, QTreeWidgetItem *parent = nullptr);
    // Sets an item's text the same way, dropping its old markup.
    void SetItemMarkupText(QTreeWidgetItem *item, const QString &text);
    // Whether the item has markup, and its rich text.
    static bool HasMarkup(const QTreeWidgetItem *item);
    static QString MarkupHtml(const QTreeWidgetItem *item);
    // The item whose markup lies under a viewport point; null elsewhere (also beside the text).
    QTreeWidgetItem *HitTest(const QPoint &point) const;
    // Where an item's markup is drawn, viewport pixels.
    QRect MarkupRect(const QTreeWidgetItem *item) const;

    const ToolTipSettings &GetToolTipSettings() const { return m_toolTips; }

    // An item's markup is drawn in a box this wide from the item's left edge; it is measured within
    // this size.
    static constexpr int ItemWidth = 200;
    static constexpr int MeasureSize = 100;

private:
    ToolTipSettings m_toolTips;
};
