/*
 * Shows tree items as formatted text by turning a small XML markup into HTML kept with each item.
 * Setting an item's text runs the parser, stores the plain text in column 0 and the HTML under a
 * private data role; an empty HTML string marks a plain item. The delegate reads that role to
 * choose between rich and ordinary drawing, and the hit test reads it to work out where the text
 * lies. Drawing and hit testing lay the text out separately, so a change to font, margin or
 * centring has to be made in both.
 */
#include "app/controls/MarkupTreeCtrl.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QXmlStreamReader>

#include <cmath>

namespace {

// Item data role of an item's rich text (empty for plain text).
constexpr int kMarkupRole = Qt::UserRole + 1;
// The highlight of a selected markup item: black on this blue-grey.
const QColor kMarkupHighlight(166, 175, 201);

// With a null parent the caller owns the document, which is why the callers here hold it in a
// unique_ptr. The zero margin makes the document's size that of the text alone.
QTextDocument *layoutOf(const QString &html, const QFont &font, QObject *parent)
{
    auto *document = new QTextDocument(parent);
    document->setDefaultFont(font);
    document->setDocumentMargin(0);
    document->setHtml(html);
    return document;
}

// Draws items with markup as rich text in their box; other items as a tree draws them.
class MarkupDelegate : public QStyledItemDelegate
{
public:
    explicit MarkupDelegate(CMarkupTreeCtrl *tree)
        : QStyledItemDelegate(tree)
    {
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QString html = index.data(kMarkupRole).toString();
        if (html.isEmpty()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // The box takes the item's left edge and height but a fixed width, so the highlight does
        // not depend on how long the text is.
        const bool selected = option.state & QStyle::State_Selected;
        const QRect box(option.rect.left(), option.rect.top(), CMarkupTreeCtrl::ItemWidth, option.rect.height());
        painter->save();
        painter->fillRect(box, selected ? kMarkupHighlight : option.palette.color(QPalette::Base));
        if (option.state & QStyle::State_HasFocus) {
            painter->setPen(QPen(Qt::black, 1, Qt::DotLine));
            // A one-pixel pen paints one pixel past the rectangle's width and height, so the
            // rectangle is shrunk by one to keep the focus frame inside the box.
            painter->drawRect(box.adjusted(0, 0, -1, -1));
        }
        // Built here rather than by layoutOf because the default style sheet only affects HTML set
        // after it. The body colour is a fallback: a run with its own Foreground keeps that
        // colour, even when selected.
        QTextDocument document;
        document.setDefaultFont(option.font);
        document.setDocumentMargin(0);
        document.setDefaultStyleSheet(QStringLiteral("body { color: %1; }")
                                          .arg((selected ? QColor(Qt::black) : option.palette.color(QPalette::Text)).name()));
        document.setHtml(html);
        const QSizeF size = document.size();
        // Centres the text vertically: a 16-pixel text in a 20-pixel row starts 2 pixels down.
        painter->translate(box.left(), box.top() + (box.height() - size.height()) / 2.0);
        document.drawContents(painter);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize hint = QStyledItemDelegate::sizeHint(option, index);
        const QString html = index.data(kMarkupRole).toString();
        // Only the height can grow; the width stays that of the plain text. If the rich text
        // wrapped at MeasureSize is 34 high and the base hint is 17, the row becomes 34 high.
        if (!html.isEmpty()) {
            std::unique_ptr<QTextDocument> document(layoutOf(html, option.font, nullptr));
            document->setTextWidth(CMarkupTreeCtrl::MeasureSize);
            hint.setHeight(std::max(hint.height(), int(document->size().height())));
        }
        return hint;
    }
};

} // namespace

CMarkupTreeCtrl::CMarkupTreeCtrl(QWidget *parent)
    : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("CMarkupTreeCtrl"));
    setHeaderHidden(true);
    // A view does not take ownership of its delegate; the tree is passed as its parent so that it
    // is deleted with the tree.
    setItemDelegate(new MarkupDelegate(this));
    setStyleSheet(QStringLiteral("QToolTip { background-color: %1; padding: %2px; }")
                      .arg(m_toolTips.background.name())
                      .arg(m_toolTips.margin));
}

std::optional<CMarkupTreeCtrl::Markup> CMarkupTreeCtrl::ParseMarkup(const QString &text)
{
    // Ordinary text leaves here before any XML parsing, so a label such as "a < b" is shown as it
    // is.
    if (!text.trimmed().startsWith(QLatin1Char('<')))
        return std::nullopt;
    QXmlStreamReader reader(text);
    Markup markup;
    // A stack with one entry for each open element, empty when the element needs no closing tag.
    // As every start pushes one and every end pops one, the closing tags come out in the right
    // nesting.
    QStringList closing;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            const QStringView name = reader.name();
            QString open;
            QString close;
            if (name == u"Bold") {
                open = QStringLiteral("<b>");
                close = QStringLiteral("</b>");
            } else if (name == u"Italic") {
                open = QStringLiteral("<i>");
                close = QStringLiteral("</i>");
            } else if (name == u"Underline") {
                open = QStringLiteral("<u>");
                close = QStringLiteral("</u>");
            } else if (name == u"LineBreak") {
                open = QStringLiteral("<br/>");
            } else if (name == u"Run" || name == u"Span" || name == u"TextBlock") {
                // A missing or unreadable colour gives an invalid QColor; the element then adds no
                // formatting and its text is still kept.
                const QColor colour(reader.attributes().value(QStringLiteral("Foreground")).toString());
                if (colour.isValid()) {
                    open = QStringLiteral("<span style=\"color:%1\">").arg(colour.name());
                    close = QStringLiteral("</span>");
                }
            } else {
                return std::nullopt; // not an element of this markup
            }
            markup.html += open;
            closing << close;
            break;
        }
        case QXmlStreamReader::EndElement:
            if (!closing.isEmpty())
                markup.html += closing.takeLast();
            break;
        case QXmlStreamReader::Characters:
            markup.plainText += reader.text();
            // The reader has already decoded entities, so the text is escaped again for HTML;
            // otherwise a literal less-than sign would start a tag. The plain text keeps the
            // decoded form.
            markup.html += reader.text().toString().toHtmlEscaped();
            break;
        default:
            break;
        }
    }
    // Malformed XML, such as an element left open, also ends the loop. What was gathered so far is
    // dropped and the caller shows the raw text.
    if (reader.hasError())
        return std::nullopt;
    return markup;
}

QTreeWidgetItem *CMarkupTreeCtrl::InsertMarkupItem(const QString &text, QTreeWidgetItem *parent)
{
    auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    SetItemMarkupText(item, text);
    return item;
}

void CMarkupTreeCtrl::SetItemMarkupText(QTreeWidgetItem *item, const QString &text)
{
    if (!item)
        return;
    const std::optional<Markup> markup = ParseMarkup(text);
    item->setText(0, markup ? markup->plainText : text);
    // Plain text stores an empty string, which clears any earlier markup. Markup that yields no
    // HTML, such as an empty TextBlock, also counts as plain from then on.
    item->setData(0, kMarkupRole, markup ? markup->html : QString());
}

bool CMarkupTreeCtrl::HasMarkup(const QTreeWidgetItem *item)
{
    return item && !item->data(0, kMarkupRole).toString().isEmpty();
}

QString CMarkupTreeCtrl::MarkupHtml(const QTreeWidgetItem *item)
{
    return item ? item->data(0, kMarkupRole).toString() : QString();
}

QRect CMarkupTreeCtrl::MarkupRect(const QTreeWidgetItem *item) const
{
    if (!HasMarkup(item))
        return {};
    const QRect row = visualItemRect(item);
    // Uses the same zero margin, missing text width and vertical centring as the delegate's
    // painting. Sizes are rounded up so that the last partial pixel still counts as text, and the
    // width stops at ItemWidth.
    std::unique_ptr<QTextDocument> document(layoutOf(MarkupHtml(item), font(), nullptr));
    const QSizeF size = document->size();
    const int top = row.top() + int((row.height() - size.height()) / 2.0);
    return QRect(row.left(), top, std::min(int(std::ceil(size.width())), ItemWidth), int(std::ceil(size.height())));
}

QTreeWidgetItem *CMarkupTreeCtrl::HitTest(const QPoint &point) const
{
    QTreeWidgetItem *item = itemAt(point);
    if (!item || !HasMarkup(item))
        return nullptr;
    return MarkupRect(item).contains(point) ? item : nullptr;
}
