// The four auxiliary controls: the markup tree, the extended status bar, the progress slider and the
// full-row list.
#include "app/controls/ExtendedStatusBar.h"
#include "app/controls/FullRowListCtrl.h"
#include "app/controls/MarkupTreeCtrl.h"
#include "app/controls/ProSliderCtrl.h"
#include "platform/Archive.h"

#include "HexFixtures.h"
#include "ScriptedPromptsGuard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMouseEvent>
#include <QHeaderView>
#include <QProgressBar>

namespace {

// Exercises four widgets directly, without the main frame: what a markup tree makes of well-formed
// and broken markup, how a slider steps, blinks and reacts to the mouse, how far a list's
// highlight reaches, and how a status bar lays out, scrolls and stores its panes. Geometry is
// checked with numbers worked out from fixed widget sizes, and drawing by sampling pixels of a
// grabbed picture. Mouse events are sent straight to the widget, and timed effects are advanced by
// calling their tick methods, so nothing waits on a timer. The archive tests write pane lists,
// read them back, and then feed in cut or malformed ones, after which a bar must still have the
// panes it had before.
TEST(MarkupTreeCtrl, MarkupTextsShowTheirRunsAndOtherTextsStayPlain)
{
    // Text counts as markup only when it is well formed and has an accepted root: the unclosed
    // block and the Script element stay as typed, tags and all. For real markup the plain text
    // drops the tags, a LineBreak adds nothing ("red" and "next" become "rednext"), and entities
    // are decoded.
    const struct
    {
        const char *text;
        bool markup;
        const char *plain;
    } cases[] = {
        {"<TextBlock>Grain <Bold>size</Bold> <Italic>G</Italic></TextBlock>", true, "Grain size G"},
        {"<TextBlock><Run Foreground='Red'>red</Run><LineBreak/>next</TextBlock>", true, "rednext"},
        {"Plain <b> text", false, "Plain <b> text"},
        {"<TextBlock>unclosed", false, "<TextBlock>unclosed"},
        {"<Script>evil()</Script>", false, "<Script>evil()</Script>"},
        {"<TextBlock>a &lt; b</TextBlock>", true, "a < b"},
    };
    CMarkupTreeCtrl tree;
    tree.resize(300, 200);
    // The items are inserted at the top level in table order, so the item index equals the case
    // index; the checks below use 0 for the Bold case and 5 for the entity case.
    for (const auto &c : cases) {
        QTreeWidgetItem *item = tree.InsertMarkupItem(QString::fromUtf8(c.text));
        EXPECT_EQ(item->text(0), QString::fromUtf8(c.plain)) << c.text;
        EXPECT_EQ(CMarkupTreeCtrl::HasMarkup(item), c.markup) << c.text;
    }
    const QString html = CMarkupTreeCtrl::MarkupHtml(tree.topLevelItem(0));
    EXPECT_TRUE(html.contains(QStringLiteral("<b>size</b>"))) << qPrintable(html);
    // The decoded "<" has to be escaped again on the way to HTML, or it would be read as the start
    // of a tag.
    EXPECT_TRUE(CMarkupTreeCtrl::MarkupHtml(tree.topLevelItem(5)).contains(QStringLiteral("a &lt; b")));

    // A new text replaces the markup: plain now.
    QTreeWidgetItem *first = tree.topLevelItem(0);
    tree.SetItemMarkupText(first, QStringLiteral("just text"));
    EXPECT_FALSE(CMarkupTreeCtrl::HasMarkup(first));
    EXPECT_EQ(first->text(0), QStringLiteral("just text"));
    // And a child with markup goes under its parent.
    QTreeWidgetItem *child = tree.InsertMarkupItem(QStringLiteral("<TextBlock><Bold>B</Bold></TextBlock>"), first);
    EXPECT_EQ(child->parent(), first);
}

TEST(MarkupTreeCtrl, AnItemIsHitOnlyOnItsMarkup)
{
    CMarkupTreeCtrl tree;
    tree.resize(400, 200);
    // The tree is shown first so that its items are laid out before their rectangles are asked
    // for.
    tree.show();
    QTreeWidgetItem *item = tree.InsertMarkupItem(QStringLiteral("<TextBlock><Bold>Ferrite</Bold></TextBlock>"));
    QTreeWidgetItem *plain = tree.InsertMarkupItem(QStringLiteral("plain"));
    const QRect markup = tree.MarkupRect(item);
    ASSERT_FALSE(markup.isEmpty());
    EXPECT_EQ(tree.HitTest(markup.center()), item);
    EXPECT_EQ(tree.HitTest(QPoint(markup.right() + 40, markup.center().y())), nullptr) << "beside the text";
    // An item without markup is not hit even at its own centre, so a null answer does not mean
    // that the point is over empty space.
    EXPECT_EQ(tree.HitTest(tree.visualItemRect(plain).center()), nullptr) << "no markup";

    // Drawn: the bold word shows in the text colour inside its box.
    const QImage picture = tree.viewport()->grab().toImage();
    int inked = 0;
    // The background is sampled in the same row, 30 pixels right of the text, and pixels inside
    // the box that differ from it count as drawn.
    const QRgb base = picture.pixel(markup.right() + 30, markup.center().y());
    for (int y = markup.top(); y <= markup.bottom(); ++y)
        for (int x = markup.left(); x <= markup.right(); ++x)
            inked += picture.pixel(x, y) != base ? 1 : 0;
    EXPECT_GT(inked, 10);
}

TEST(ProSliderCtrl, SettersAnswerTheOldValueAndStepsWrapPastTheMaximum)
{
    CProSliderCtrl slider;
    // The first call of each setter answers the colour the slider was built with, so these three
    // lines also pin down the default colours.
    EXPECT_EQ(slider.SetChannelColor(Qt::green), QColor(102, 102, 204));
    EXPECT_EQ(slider.SetThumbColor(Qt::blue), QColor(255, 102, 0));
    EXPECT_EQ(slider.SetBkColor(Qt::black), QColor(51, 51, 51));
    slider.SetRange(0, 100);
    EXPECT_EQ(slider.SetPos(40), 0);
    EXPECT_EQ(slider.SetStep(25), 10);
    // Unlike SetPos, which answers the old position, OffsetPos answers the new one: 40 + 5 = 45.
    EXPECT_EQ(slider.OffsetPos(5), 45);
    const struct
    {
        int before;
        int after;
    } steps[] = {{45, 70}, {70, 95}, {95, 20}, {20, 45}};
    // StepIt answers the position before the step. Past the maximum the length of the range is
    // taken off: 95 + 25 = 120, and 120 - 100 = 20, not back to 0.
    for (const auto &s : steps) {
        EXPECT_EQ(slider.StepIt(), s.before);
        EXPECT_EQ(slider.GetPos(), s.after);
    }
}

// While blinking, the thumb takes part with (204, 204, 204) and not with its resting orange, and
// each Blink() exchanges it with the channel colour, so two calls restore the first state.
TEST(ProSliderCtrl, BlinkingSwapsTheColoursAndTheThumbLightsUpUnderThePointer)
{
    CProSliderCtrl slider;
    slider.resize(200, 30);
    slider.SetBlink(true);
    EXPECT_TRUE(slider.IsBlinking());
    slider.Blink();
    EXPECT_EQ(slider.GetChannelColor(), QColor(204, 204, 204));
    EXPECT_EQ(slider.GetThumbColor(), QColor(102, 102, 204));
    slider.Blink();
    EXPECT_EQ(slider.GetChannelColor(), QColor(102, 102, 204));
    EXPECT_EQ(slider.GetThumbColor(), QColor(204, 204, 204));
    slider.SetBlink(false);
    EXPECT_FALSE(slider.IsBlinking());

    // A second slider, one that has not blinked, keeps the blink colours out of the hover check.
    CProSliderCtrl quiet;
    quiet.resize(200, 30);
    quiet.setValue(50);
    const QRect thumb = quiet.ThumbRect();
    // The sensitive area reaches two pixels past the thumb's right edge: this point lights it up,
    // and the one a pixel further on gives the resting colour back.
    QMouseEvent over(QEvent::MouseMove, QPointF(thumb.right() + 2, thumb.center().y()), QPointF(), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&quiet, &over);
    EXPECT_EQ(quiet.GetCurrentThumbColor(), QColor(0, 204, 0));
    QMouseEvent away(QEvent::MouseMove, QPointF(thumb.right() + 3, thumb.center().y()), QPointF(), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&quiet, &away);
    EXPECT_EQ(quiet.GetCurrentThumbColor(), QColor(255, 102, 0));

    // Locked, a press does not move it.
    quiet.SetLocked(true);
    // The press lands at 190 of 200 pixels, near the far end and away from the thumb, so a press
    // that counted would show up in the value.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(190, 15), QPointF(), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&quiet, &press);
    EXPECT_EQ(quiet.value(), 50);
}

TEST(FullRowListCtrl, TheHighlightCoversTheLabelTheItemOrTheRow)
{
    // Type 0 covers the label, 1 the columns and 2 the row out to the viewport's edge. The width
    // of 500 leaves room beyond the two columns, so that types 1 and 2 give different rectangles.
    CFullRowListCtrl list;
    list.resize(500, 200);
    list.setColumnCount(2);
    list.header()->resizeSection(0, 150);
    list.header()->resizeSection(1, 100);
    auto *item = new QTreeWidgetItem(&list, {QStringLiteral("ab"), QStringLiteral("second")});
    list.show();
    item->setSelected(true);

    EXPECT_EQ(list.SetHighlightType(7), 0) << "ignored";
    EXPECT_EQ(list.GetHighlightType(), 0);
    const QRect label = list.HighlightRect(item);
    EXPECT_LT(label.width(), 150) << "the label and two spaces";
    // The answer 0 is the type in force before, which confirms that the 7 was not stored.
    EXPECT_EQ(list.SetHighlightType(1), 0);
    // The columns take 150 + 100 = 250 pixels from 0, and QRect's right edge is the last pixel
    // inside, hence 249.
    EXPECT_EQ(list.HighlightRect(item).right(), 249) << "both columns";
    EXPECT_EQ(list.SetHighlightType(2), 1);
    EXPECT_EQ(list.HighlightRect(item).right(), list.viewport()->width() - 1) << "to the right edge";

    // Selected rows show highlighted only with the focus, or when told to show the selection always.
    EXPECT_FALSE(list.IsHighlighted(item));
    list.setProperty("showSelectionAlways", true);
    EXPECT_TRUE(list.IsHighlighted(item));
    const QImage picture = list.viewport()->grab().toImage();
    const QRect row = list.HighlightRect(item);
    // The sample lies two pixels inside the right edge, well beyond the last column, so it proves
    // that the painting follows the type 2 rectangle and does not end with the text.
    EXPECT_EQ(QColor(picture.pixel(row.right() - 2, row.center().y())), list.palette().color(QPalette::Highlight));
}

TEST(ExtendedStatusBar, PanesAreLaidOutHitTestedSavedAndRestored)
{
    QWidget window;
    window.resize(600, 300);
    CExtendedStatusBar bar;
    ASSERT_TRUE(bar.Create(&window));
    // The bar places itself along the bottom of its parent: 300 - 22 = 278.
    EXPECT_EQ(bar.geometry(), QRect(0, 278, 600, 22));
    ASSERT_TRUE(bar.SetIndicators({0, 101, 102}));
    bar.GetPane(1).width = 100;
    bar.GetPane(2).width = 80;
    // The first pane takes what the others and the grip leave.
    EXPECT_EQ(bar.GetPaneRect(0), QRect(0, 0, 600 - 12 - 180, 22));
    // With 600 pixels, pane 0 covers 0 to 407, pane 1 the next 100, up to 507, and pane 2 the next
    // 80, up to 587. The last 12 belong to the grip, so 420 falls in pane 1 and 590 in no pane.
    EXPECT_EQ(bar.HitTest(QPoint(10, 5)), 0);
    EXPECT_EQ(bar.HitTest(QPoint(420, 5)), 1);
    EXPECT_EQ(bar.HitTest(QPoint(590, 5)), -1) << "the grip";

    bar.SetPaneNumbers(1, 12, -3);
    EXPECT_EQ(bar.GetPane(1).text[0], QStringLiteral("12"));
    EXPECT_EQ(bar.GetPane(1).text[1], QStringLiteral("-3"));
    bar.SavePane(1);
    bar.GetPane(1).text[0] = QStringLiteral("changed");
    bar.SavePane(1); // kept: the first saved one stays
    // Restoring uses up the saved copy, so the second RestorePane answers false.
    EXPECT_TRUE(bar.RestorePane(1));
    EXPECT_EQ(bar.GetPane(1).text[0], QStringLiteral("12"));
    EXPECT_FALSE(bar.HasSavedPane(1));
    EXPECT_FALSE(bar.RestorePane(1));

    // A progress pane holds a progress bar over the whole pane, one pixel beyond it on every side.
    bar.SetPaneFlags(2, bar.GetPane(2).flags | XPaneInfo::HoldsProgress);
    auto *progress = qobject_cast<QProgressBar *>(bar.GetPane(2).control.data());
    ASSERT_NE(progress, nullptr);
    // Pane 2 is 80 by 22 at x 508, so the progress bar is 82 by 24 and starts at (507, -1).
    EXPECT_EQ(progress->geometry(), bar.GetPaneRect(2).adjusted(-1, -1, 1, 1));
}

TEST(ExtendedStatusBar, WithoutAParentItSaysSo)
{
    // The guard has to exist before Create is called, since the message comes up inside that call.
    ScriptedPromptsGuard prompts;
    prompts.expectMessage(QStringLiteral("Unable to create Statusbar."));
    CExtendedStatusBar bar;
    EXPECT_FALSE(bar.Create(nullptr));
}

TEST(ExtendedStatusBar, ScrollingTextMovesOnePixelATickAndWraps)
{
    CExtendedStatusBar bar;
    bar.resize(400, 22);
    ASSERT_TRUE(bar.SetIndicators({0}));
    XPaneInfo &pane = bar.GetPane(0);
    pane.text[0] = QStringLiteral("ab");
    pane.flags |= XPaneInfo::ScrollHorizontally;
    // The width is measured with the pane's own font, as the wrap point depends on it. For a span
    // of 20, ticks 1 to 19 would give offsets 1 to 19 and the 20th would give 0.
    const int span = QFontMetrics(pane.font).horizontalAdvance(QStringLiteral("ab  "));
    for (int tick = 1; tick < span; ++tick) {
        bar.ScrollTick();
        ASSERT_EQ(pane.hScroll, tick);
    }
    bar.ScrollTick();
    EXPECT_EQ(pane.hScroll, 0) << "wrapped at the text and its two spaces";
}

TEST(ExtendedStatusBar, PaneDescriptionsGoThroughAnArchiveAndADamagedOneChangesNothing)
{
    CExtendedStatusBar bar;
    ASSERT_TRUE(bar.SetIndicators({0, 7}));
    bar.GetPane(1).text[0] = QStringLiteral("Stage");
    bar.GetPane(1).textColor[1] = QColor(10, 20, 30);
    bar.GetPane(1).flags = XPaneInfo::AlignRight | XPaneInfo::CentreVertically;
    bar.SetPaneFont(1, 14, QStringLiteral("DejaVu Sans"));
    bar.SetMode(1);
    QByteArray bytes;
    ASSERT_TRUE(platform::writeArchiveBytes(&bytes, [&](platform::Archive &archive) { bar.Serialize(archive); }));

    // The copy gets no indicators of its own, so its panes and mode can only come from the
    // archive.
    CExtendedStatusBar copy;
    ASSERT_TRUE(platform::readArchiveBytes(bytes, [&](platform::Archive &archive) { copy.Serialize(archive); }));
    ASSERT_EQ(copy.GetPaneCount(), 2);
    EXPECT_EQ(copy.GetMode(), 1);
    EXPECT_EQ(copy.GetPane(1).id, 7);
    EXPECT_EQ(copy.GetPane(1).text[0], QStringLiteral("Stage"));
    EXPECT_EQ(copy.GetPane(1).textColor[1], QColor(10, 20, 30));
    EXPECT_EQ(copy.GetPane(1).flags, quint32(XPaneInfo::AlignRight | XPaneInfo::CentreVertically));
    EXPECT_EQ(copy.GetPane(1).font.pointSize(), 14);

    // Each length is shorter than the whole, starting with no bytes at all, so every read must
    // fail. The bar's own pane 5 has to survive each time, which means Serialize may not replace
    // panes before the list has been read to its end.
    for (qsizetype length = 0; length < bytes.size(); length += 7) {
        CExtendedStatusBar damaged;
        ASSERT_TRUE(damaged.SetIndicators({5}));
        EXPECT_FALSE(platform::readArchiveBytes(bytes.left(length),
                                                [&](platform::Archive &archive) { damaged.Serialize(archive); }))
            << length;
        ASSERT_EQ(damaged.GetPaneCount(), 1) << length;
        EXPECT_EQ(damaged.GetPane(0).id, 5);
    }
}

// Pane descriptions as the bar writes them (tests/data/records/README.md): read, each pane's fields;
// written again, the same bytes.
TEST(ExtendedStatusBar, GoldenPaneDescriptionsReadAndWriteBackUnchanged)
{
    // Fixed bytes catch what a round trip cannot: a change of the layout made alike in reading and
    // writing would still pass the test above but fail here.
    const QByteArray golden = testenv::hexFixture(QStringLiteral("records/statusbar.hex"));
    CExtendedStatusBar bar;
    QString error;
    ASSERT_TRUE(platform::readArchiveBytes(golden, [&](platform::Archive &archive) { bar.Serialize(archive); }, &error))
        << error.toStdString();
    ASSERT_EQ(bar.GetPaneCount(), 2);
    EXPECT_EQ(bar.GetMode(), 1);
    EXPECT_EQ(bar.GetPane(0).font.family(), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(bar.GetPane(0).font.pointSize(), 9);
    const XPaneInfo &pane = bar.GetPane(1);
    EXPECT_EQ(pane.id, 7);
    EXPECT_EQ(pane.width, 120);
    EXPECT_EQ(pane.text[0], QStringLiteral("Stage"));
    EXPECT_EQ(pane.text[1], QStringLiteral("Tisch"));
    EXPECT_EQ(pane.bitmap[0], QStringLiteral("stage.png"));
    EXPECT_EQ(pane.bitmap[1], QString());
    EXPECT_EQ(pane.textColor[0], QColor(1, 2, 3));
    EXPECT_EQ(pane.textColor[1], QColor(10, 20, 30));
    EXPECT_EQ(pane.backColor[0], QColor(40, 50, 60));
    EXPECT_EQ(pane.backColor[1], QColor(70, 80, 90));
    EXPECT_EQ(pane.font.family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(pane.font.pointSize(), 14);
    EXPECT_EQ(pane.flags, quint32(XPaneInfo::AlignRight | XPaneInfo::CentreVertically));
    // The scroll offsets are part of the stored description, so a pane comes back in the middle of
    // its scrolling.
    EXPECT_EQ(pane.hScroll, 3);
    EXPECT_EQ(pane.vScroll, 4);
    QByteArray written;
    ASSERT_TRUE(platform::writeArchiveBytes(&written, [&](platform::Archive &archive) { bar.Serialize(archive); }));
    // Compared as hex text, so that a failure prints the differing bytes legibly.
    EXPECT_EQ(written.toHex(' ').toStdString(), golden.toHex(' ').toStdString());
}

// The bar owns each pane once: a list that names one pane twice (a second owner) or holds an empty
// entry is damage, refused like a list of too many panes, and the bar keeps its panes.
TEST(ExtendedStatusBar, APaneListWithAPaneTwiceOrAnEmptyEntryIsRefused)
{
    // The vector gets its full size at once and does not grow, so the pointers taken into it below
    // stay valid.
    std::vector<XPaneInfo> panes(257);
    // Builds the archive by hand in the layout the bar reads: a long, the count, then the entries.
    // The bar's own writer is not used, as these lists hold what a bar refuses.
    const auto written = [](const std::vector<const XPaneInfo *> &entries) {
        QByteArray bytes;
        EXPECT_TRUE(platform::writeArchiveBytes(&bytes, [&](platform::Archive &archive) {
            archive.writeLong(0);
            archive.writeCount(entries.size());
            for (const XPaneInfo *entry : entries)
                archive.writeObject(entry);
        }));
        return bytes;
    };
    // All 257 entries are different panes, so this list can be refused only for its length and not
    // for a repeated pane.
    std::vector<const XPaneInfo *> tooMany;
    for (const XPaneInfo &pane : panes)
        tooMany.push_back(&pane);
    const struct
    {
        const char *what;
        QByteArray bytes;
        const char *error;
    } cases[] = {
        {"one pane twice", written({&panes[0], &panes[0]}), "a second reference to one object"},
        {"an empty entry", written({&panes[0], nullptr}), "an empty pane entry"},
        {"too many panes", written(tooMany), "too many panes"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        CExtendedStatusBar bar;
        ASSERT_TRUE(bar.SetIndicators({5}));
        QString error;
        EXPECT_FALSE(platform::readArchiveBytes(c.bytes, [&](platform::Archive &archive) { bar.Serialize(archive); },
                                                &error));
        // The error text is checked as well as the failure, so that each list is refused for its
        // own reason and not for some other damage.
        EXPECT_TRUE(error.contains(QLatin1String(c.error))) << error.toStdString();
        ASSERT_EQ(bar.GetPaneCount(), 1);
        EXPECT_EQ(bar.GetPane(0).id, 5);
    }

    // The counter-check: the same hand-made layout with two different panes is accepted, so the
    // refusals above come from the entries and not from the way the bytes were built. The id 4
    // shows that the second pane was really read.
    panes[1].id = 4;
    CExtendedStatusBar bar;
    ASSERT_TRUE(platform::readArchiveBytes(written({&panes[0], &panes[1]}),
                                           [&](platform::Archive &archive) { bar.Serialize(archive); }));
    ASSERT_EQ(bar.GetPaneCount(), 2);
    EXPECT_EQ(bar.GetPane(1).id, 4);
}

} // namespace
