// The view's overlay grid: the grid commands, snapping of the mouse, the profile from one view to
// the next, drawing, and the two grid dialogs.
#include "view/ImageViewModel.h"

#include "CommaDecimalLocale.h"
#include "ScriptedPromptsGuard.h"
#include "TestEnvironment.h"
#include "ViewTestSupport.h"
#include "libs/measures/BrevmoorDLL.h"
#include "libs/util/ConfigFile.h"
#include "libs/util/Units.h"
#include "platform/ProfileStore.h"
#include "resources/CommandIds.h"
#include "view/GridDialogs.h"
#include "view/LumaxisView.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A document that keeps the points the view hands it.
class PointDocument : public FakeDocument
{
public:
    std::vector<QPoint> pressed;
    int exportReloads = 0;
    int OnLButtonDown(unsigned flags, const QPoint &point, QWidget *window) override
    {
        pressed.push_back(point);
        return FakeDocument::OnLButtonDown(flags, point, window);
    }
    void LoadExportSettings() override { ++exportReloads; }
};

class GridView : public TestView
{
public:
    GridView()
    {
        SetDocument(&points);
        CImageInfo image;
        image.InitImage(768, 576, RGB(10, 10, 10));
        SetImage(&image, 1, 1);
    }
    PointDocument points;
};

void clearGridProfile()
{
    platform::ProfileStore::instance().removeSection(QStringLiteral("GRID"));
    platform::ProfileStore::instance().removeSection(QStringLiteral("Grid"));
}

class ImageViewGrid : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearGridProfile();
        QLocale::setDefault(QLocale::c());
    }
    void TearDown() override
    {
        clearGridProfile();
        QLocale::setDefault(QLocale::system());
        Units::SetPrefferedUnit(-1);
    }
    static bool checked(ImageViewModel &view, int id)
    {
        platform::CommandUpdate update;
        view.onUpdateCommand(id, update);
        EXPECT_TRUE(update.enabled) << id;
        return update.checked;
    }
};

TEST_F(ImageViewGrid, AGridCommandShowsItsGridReplacesAnotherAndRemovesItsOwn)
{
    GridView view;
    EXPECT_EQ(view.GetGrid(), nullptr);
    const struct
    {
        int command;
        const platform::ClassInfo *kind;
    } grids[] = {{ID_GRID_10X10, &C10x10Grid::staticClassInfo()},
                 {ID_GRID_20X20, &C20x20Grid::staticClassInfo()},
                 {ID_GRID_CROSSHAIR, &CCrossHairGrid::staticClassInfo()},
                 {ID_GRID_SQUARE_NET, &CRectangleGrid::staticClassInfo()}};
    for (const auto &grid : grids) {
        SCOPED_TRACE(grid.command);
        ASSERT_TRUE(view.onCommand(grid.command));
        ASSERT_NE(view.GetGrid(), nullptr);
        EXPECT_EQ(&view.GetGrid()->classInfo(), grid.kind);
        for (const auto &other : grids)
            EXPECT_EQ(checked(view, other.command), other.command == grid.command);
    }
    // The rectangle net came with its dialog; choosing it again removes both.
    ASSERT_NE(view.GetRectangleNetDialog(), nullptr);
    EXPECT_TRUE(view.GetRectangleNetDialog()->isVisible());
    view.onCommand(ID_GRID_SQUARE_NET);
    EXPECT_EQ(view.GetGrid(), nullptr);
    EXPECT_FALSE(view.GetRectangleNetDialog()->isVisible());

    view.onCommand(ID_GRID_10X10);
    view.onCommand(ID_GRID_10X10);
    EXPECT_EQ(view.GetGrid(), nullptr);
}

TEST_F(ImageViewGrid, ClicksSnapToTheNearestCrossPointOnlyWithSnapOnAndANet)
{
    GridView view;
    const QPoint click(150, 50); // near the first node (148, 52) of a 10 x 10 grid
    const auto pressAt = [&view](QPoint p) {
        view.OnLButtonDown(ImageViewModel::LeftButton, p);
        view.OnLButtonUp(0, p);
        return view.points.pressed.back();
    };
    EXPECT_EQ(pressAt(click), click) << "no grid";
    EXPECT_EQ(view.ToggleSnapToGrid(), 1);
    EXPECT_TRUE(checked(view, ID_SNAP_TO_GRID));
    EXPECT_EQ(pressAt(click), click) << "snap on, no grid";
    view.onCommand(ID_GRID_CROSSHAIR);
    EXPECT_EQ(pressAt(click), click) << "crosshair";
    view.onCommand(ID_GRID_10X10);
    EXPECT_EQ(pressAt(click), QPoint(148, 52));
    view.SetZoom(2.0);
    const QPoint node = view.ImageToClient(QPoint(148, 52)); // the window point of the node at zoom 2
    EXPECT_EQ(pressAt(node + QPoint(-6, 6)), node);
    view.onCommand(ID_SNAP_TO_GRID);
    EXPECT_FALSE(checked(view, ID_SNAP_TO_GRID));
    EXPECT_EQ(pressAt(node + QPoint(-6, 6)), node + QPoint(-6, 6)) << "snap off";
}

TEST_F(ImageViewGrid, TheGridItsSnapColourAndWidthComeBackInTheNextView)
{
    {
        GridView view;
        view.onCommand(ID_GRID_20X20);
        view.ToggleSnapToGrid();
        ScriptedPromptsGuard prompts;
        prompts.expectDialog(QStringLiteral("CGridPropertiesDlg"), QDialog::Accepted, [](QDialog &dialog) {
            dialog.findChild<QSpinBox *>(QStringLiteral("Thickness"))->setValue(3);
            static_cast<CGridPropertiesDlg &>(dialog).m_color = RGB(255, 0, 0);
        });
        view.onCommand(ID_GRID_PROPERTIES);
        EXPECT_EQ(view.GetGridThickness(), 3);
    }
    GridView next;
    ASSERT_NE(next.GetGrid(), nullptr);
    EXPECT_EQ(&next.GetGrid()->classInfo(), &C20x20Grid::staticClassInfo());
    EXPECT_EQ(next.IsSnapToGridOn(), 1);
    EXPECT_EQ(next.GetGridColor(), RGB(255, 0, 0));
    EXPECT_EQ(next.GetGridThickness(), 3);
    next.onCommand(ID_GRID_20X20);
}

TEST_F(ImageViewGrid, ANextViewStartsWithoutGridWhenTheStoredOneIsDamaged)
{
    platform::ProfileStore &profile = platform::ProfileStore::instance();
    const QByteArray stored = gridstore::save(&*std::make_unique<C10x10Grid>());
    const QByteArray cases[] = {stored.left(stored.size() - 2), QByteArray::fromHex("0000"), QByteArray(),
                                QByteArray::fromHex("ffff01000500") + "CFoo1"};
    for (const QByteArray &bytes : cases) {
        profile.writeBinary(QStringLiteral("GRID"), QStringLiteral("GridData"), bytes);
        profile.writeInt(QStringLiteral("Grid"), QStringLiteral("Thickness"), 1000000);
        GridView view;
        EXPECT_EQ(view.GetGrid(), nullptr) << bytes.toHex().toStdString();
        EXPECT_EQ(view.GetGridThickness(), 100) << "a stored width is held to what can be drawn";
    }
}

TEST_F(ImageViewGrid, CancelInTheGridPropertiesKeepsColourAndWidthEvenAfterAColourWasPicked)
{
    GridView view;
    ScriptedPromptsGuard prompts;
    prompts.expectDialog(QStringLiteral("CGridPropertiesDlg"), QDialog::Rejected, [&prompts](QDialog &dialog) {
        prompts.expectDialog(QStringLiteral("QColorDialog"), QDialog::Accepted, [](QDialog &colors) {
            static_cast<QColorDialog &>(colors).setCurrentColor(QColor(0, 0, 255));
        });
        static_cast<CGridPropertiesDlg &>(dialog).ChangeColor();
        EXPECT_EQ(static_cast<CGridPropertiesDlg &>(dialog).m_color, RGB(0, 0, 255));
        dialog.findChild<QSpinBox *>(QStringLiteral("Thickness"))->setValue(7);
    });
    view.onCommand(ID_GRID_PROPERTIES);
    EXPECT_EQ(view.GetGridColor(), ImageViewModel::DefaultGridColor);
    EXPECT_EQ(view.GetGridThickness(), 1);
}

TEST_F(ImageViewGrid, RemovingTheGridRedrawsAndReloadsTheExportSetting)
{
    GridView view;
    view.onCommand(ID_GRID_CROSSHAIR);
    const int repaints = view.repaints;
    view.RemoveGrid();
    EXPECT_EQ(view.GetGrid(), nullptr);
    EXPECT_GT(view.repaints, repaints);
    EXPECT_EQ(view.points.exportReloads, 1);
}

// The rectangle net dialog over a view whose image is 768 x 576 pixels of 0.5 µm.
class RectangleNetDialog : public ImageViewGrid
{
protected:
    void SetUp() override
    {
        ImageViewGrid::SetUp();
        view = std::make_unique<GridView>();
        view->GetImage()->SetUnit(QStringLiteral("\u00B5m"));
        view->GetImage()->SetPixelSize(0.5);
    }
    void TearDown() override
    {
        view.reset(); // it saves its grid and the dialog's values as it goes
        ImageViewGrid::TearDown();
    }
    CSetRectangleNetGrid &dialog()
    {
        view->onCommand(ID_GRID_SQUARE_NET);
        CSetRectangleNetGrid *d = view->GetRectangleNetDialog();
        EXPECT_TRUE(d && d->isVisible());
        return *d;
    }
    QLineEdit *edit(const char *name) { return view->GetRectangleNetDialog()->findChild<QLineEdit *>(name); }
    void type(const char *name, const QString &text)
    {
        edit(name)->setText(text);
        edit(name)->setModified(true);
    }
    CRectangleGrid *net() { return dynamic_cast<CRectangleGrid *>(view->GetGrid()); }

    std::unique_ptr<GridView> view;
};

TEST_F(RectangleNetDialog, ApplyPutsTheTypedNetIntoTheView)
{
    CSetRectangleNetGrid &d = dialog();
    EXPECT_EQ(d.GetDisplayUnit(), QStringLiteral("\u00B5m"));
    EXPECT_EQ(edit("ImageWidth")->text(), QStringLiteral("384"));
    EXPECT_EQ(edit("ImageHeight")->text(), QStringLiteral("288"));
    type("CellWidth", QStringLiteral("20"));
    type("CellHeight", QStringLiteral("15"));
    type("LeftOffset", QStringLiteral("5"));
    type("BottomOffset", QStringLiteral("1000")); // beyond the image: held to its height
    d.findChild<QPushButton *>(QStringLiteral("Apply"))->click();
    EXPECT_FALSE(d.isVisible());
    ASSERT_NE(net(), nullptr);
    EXPECT_DOUBLE_EQ(net()->GetCellWidth(), 20.0);
    EXPECT_DOUBLE_EQ(net()->GetCellHeight(), 15.0);
    EXPECT_DOUBLE_EQ(net()->GetLeft(), 5.0);
    EXPECT_DOUBLE_EQ(net()->GetBottom(), 288.0);
    EXPECT_EQ(edit("BottomOffset")->text(), QStringLiteral("288"));

    // Escape applies as well and hides; it discards nothing.
    d.show();
    type("CellWidth", QStringLiteral("30"));
    d.reject();
    EXPECT_FALSE(d.isVisible());
    EXPECT_DOUBLE_EQ(net()->GetCellWidth(), 30.0);
}

TEST_F(RectangleNetDialog, CellsAreHeldBetweenTwoPixelsAndTheImageAndZeroBecomesTen)
{
    CSetRectangleNetGrid &d = dialog();
    const struct
    {
        QString typed;
        double width;
    } cases[] = {{QStringLiteral("1000"), 384.0}, {QStringLiteral("0.2"), 1.0}, {QStringLiteral("0"), 10.0},
                 {QStringLiteral("-4"), 10.0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        type("CellWidth", c.typed);
        d.Apply();
        EXPECT_DOUBLE_EQ(net()->GetCellWidth(), c.width);
        EXPECT_DOUBLE_EQ(d.m_dWidth, c.width);
    }
}

TEST_F(RectangleNetDialog, LinkedHeightFollowsTheWidthAndIsDisabled)
{
    CSetRectangleNetGrid &d = dialog();
    type("CellWidth", QStringLiteral("12"));
    type("CellHeight", QStringLiteral("40"));
    d.findChild<QCheckBox *>(QStringLiteral("LinkWidthHeight"))->click();
    EXPECT_TRUE(d.isVisible()) << "the link applies and the dialog stays";
    EXPECT_DOUBLE_EQ(net()->GetCellHeight(), 12.0);
    EXPECT_FALSE(edit("CellHeight")->isEnabled());
    EXPECT_FALSE(d.findChild<QLabel *>(QStringLiteral("HeightLabel"))->isEnabled());
    d.findChild<QCheckBox *>(QStringLiteral("LinkWidthHeight"))->click();
    EXPECT_TRUE(edit("CellHeight")->isEnabled());
}

// Each label names its edit: its "&" is no character shown but the key that moves to the edit
// (Alt and the letter), as the operator reads it; labels without a key name their edit all the same.
TEST_F(RectangleNetDialog, EachLabelNamesItsEditAndItsKeyMovesThere)
{
    CSetRectangleNetGrid &d = dialog();
    const struct
    {
        QString label;
        const char *edit;
        Qt::Key key; // Qt::Key_unknown: the label has none
    } labels[] = {
        {QStringLiteral("&Width for each grid rectangle:"), "CellWidth", Qt::Key_W},
        {QStringLiteral("&Height for each grid rectangle"), "CellHeight", Qt::Key_H},
        {QStringLiteral("&Top-offset"), "TopOffset", Qt::Key_T},
        {QStringLiteral("&Left-offset"), "LeftOffset", Qt::Key_L},
        {QStringLiteral("Right-offset"), "RightOffset", Qt::Key_unknown},
        {QStringLiteral("Bottom-offset"), "BottomOffset", Qt::Key_unknown},
    };
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    for (const auto &expected : labels) {
        SCOPED_TRACE(expected.label.toStdString());
        QLabel *label = nullptr;
        for (QLabel *candidate : d.findChildren<QLabel *>())
            if (candidate->text() == expected.label)
                label = candidate;
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->buddy(), edit(expected.edit));
        if (expected.key == Qt::Key_unknown)
            continue;
        edit("ImageWidth")->setFocus();
        QTest::keyClick(&d, expected.key, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), edit(expected.edit));
    }
}

TEST_F(RectangleNetDialog, TextThatIsNoNumberIsRefusedAndTheLastValueShown)
{
    CSetRectangleNetGrid &d = dialog();
    type("CellWidth", QStringLiteral("25"));
    d.Apply();
    ScriptedPromptsGuard prompts;
    prompts.expectMessage(61715);
    type("CellWidth", QStringLiteral("abc"));
    d.Apply();
    EXPECT_EQ(edit("CellWidth")->text(), QStringLiteral("25"));
    EXPECT_DOUBLE_EQ(net()->GetCellWidth(), 25.0);
}

// The operator types and reads the lengths in their language; the profile and Config.ini keep them in
// the C form, so that they read the same on the next start and on another workstation, and a
// profile an older version wrote in the operator's form still reads.
TEST_F(RectangleNetDialog, UnderACommaDecimalLanguageTheEditsSpeakItAndTheStoresKeepTheCForm)
{
    CommaDecimalLocale german;
    platform::ProfileStore &profile = platform::ProfileStore::instance();
    {
        CSetRectangleNetGrid &d = dialog();
        type("CellWidth", QStringLiteral("12,5"));
        type("LeftOffset", QStringLiteral("0,25"));
        d.Apply();
        EXPECT_DOUBLE_EQ(net()->GetCellWidth(), 12.5);
        EXPECT_EQ(edit("CellWidth")->text(), QStringLiteral("12,5"));
        d.SaveSettings();
    }
    EXPECT_EQ(profile.readString(QStringLiteral("GRID"), QStringLiteral("RECTANGLENETWIDTH")), QStringLiteral("12.5"));
    EXPECT_EQ(profile.readString(QStringLiteral("GRID"), QStringLiteral("RECTANGLENETLEFTOFFSET")), QStringLiteral("0.25"));
    profile.writeString(QStringLiteral("GRID"), QStringLiteral("RECTANGLENETHEIGHT"), QStringLiteral("7,75")); // older
    {
        CSetRectangleNetGrid again(nullptr);
        EXPECT_DOUBLE_EQ(again.m_dWidth, 12.5);
        EXPECT_DOUBLE_EQ(again.m_dLeft, 0.25);
        EXPECT_DOUBLE_EQ(again.m_dHeight, 7.75);
    }

    FixedSizeRoiSettings region;
    region.xSize = 1234.5;
    region.ySize = 0.125;
    ASSERT_TRUE(region.Save());
    EXPECT_EQ(GetStringFromConfigFile(QStringLiteral("ROI"), QStringLiteral("XSize"), QString()), QStringLiteral("1234.500000"));
    FixedSizeRoiSettings read;
    read.Load();
    EXPECT_EQ(read.xSize, 1234.5);
    EXPECT_EQ(read.ySize, 0.125);
}

// The lengths as the previous version kept them: in the operator's form, the profile files as it
// wrote them under German and French for a width of 12.5, a height of 25.125, a left margin of 0.645
// and a top margin of 1000 µm (typed into its dialog over an image of 768 x 576 pixels of 2 µm). They
// read as meant, where the C form alone read "0,645" as 645, "1.000" as 1 and "25,125" as 25125 (held
// to the image). The close writes them back in the C form, in texts that read the same in either order.
TEST_F(RectangleNetDialog, LengthsThePreviousVersionKeptInTheOperatorsFormReadAsMeant)
{
    struct Case
    {
        QLocale::Language language;
        const char *profile;
        const char *topShown;
    };
    const Case cases[] = {
        {QLocale::German, "view/previous-version/de_DE/Lumaxis.ini", "1.000"},
        {QLocale::French, "view/previous-version/fr_FR/Lumaxis.ini", "1\u202F000"},
    };
    platform::ProfileStore &profile = platform::ProfileStore::instance();
    const QString grid = QStringLiteral("GRID");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.profile);
        CommaDecimalLocale language(c.language);
        view.reset();
        QFile::remove(profile.filePath());
        ASSERT_TRUE(QFile::copy(testenv::fixture(QString::fromLatin1(c.profile)), profile.filePath()));
        QFile::setPermissions(profile.filePath(), QFile::ReadOwner | QFile::WriteOwner);
        profile.sync();
        view = std::make_unique<GridView>();
        view->GetImage()->SetUnit(QStringLiteral("\u00B5m"));
        view->GetImage()->SetPixelSize(2.0);
        ASSERT_NE(net(), nullptr) << "the net comes back as it was";
        view->onCommand(ID_GRID_SQUARE_NET); // the operator takes it away and chooses it again:
        ASSERT_EQ(view->GetGrid(), nullptr);

        CSetRectangleNetGrid &d = dialog(); // the dialog reads its lengths and makes the net of them
        EXPECT_DOUBLE_EQ(d.m_dWidth, 12.5);
        EXPECT_DOUBLE_EQ(d.m_dHeight, 25.125);
        EXPECT_DOUBLE_EQ(d.m_dLeft, 0.645);
        EXPECT_DOUBLE_EQ(d.m_dTop, 1000.0);
        EXPECT_EQ(edit("CellHeight")->text(), QStringLiteral("25,125"));
        EXPECT_EQ(edit("LeftOffset")->text(), QStringLiteral("0,645"));
        EXPECT_EQ(edit("TopOffset")->text(), QString::fromUtf8(c.topShown));
        EXPECT_DOUBLE_EQ(net()->GetCellHeight(), 25.125);
        EXPECT_DOUBLE_EQ(net()->GetLeft(), 0.645);
        EXPECT_DOUBLE_EQ(net()->GetTop(), 1000.0);

        d.close();
        const std::pair<const char *, const char *> written[] = {
            {"RECTANGLENETWIDTH", "12.5"}, {"RECTANGLENETHEIGHT", "25.1250"},
            {"RECTANGLENETLEFTOFFSET", "0.6450"}, {"RECTANGLENETTOPOFFSET", "1000"}};
        for (const auto &[key, text] : written)
            EXPECT_EQ(profile.readString(grid, QString::fromLatin1(key)), QString::fromLatin1(text)) << key;
        CSetRectangleNetGrid again(nullptr);
        EXPECT_DOUBLE_EQ(again.m_dHeight, 25.125);
        EXPECT_DOUBLE_EQ(again.m_dLeft, 0.645);
        EXPECT_DOUBLE_EQ(again.m_dTop, 1000.0);
    }
}

TEST_F(RectangleNetDialog, ValuesShowInThePreferredUnitAndReachTheNetInTheImageUnit)
{
    Units::SetPrefferedUnit(Units::Millimetre);
    CSetRectangleNetGrid &d = dialog();
    EXPECT_EQ(d.GetDisplayUnit(), QStringLiteral("mm"));
    EXPECT_EQ(d.findChild<QLabel *>(QStringLiteral("UnitLabel1"))->text(), QStringLiteral("mm"));
    type("CellWidth", QStringLiteral("0.02"));
    type("CellHeight", QStringLiteral("0.01"));
    d.Apply();
    EXPECT_NEAR(net()->GetCellWidth(), 20.0, 1e-9);
    EXPECT_NEAR(net()->GetCellHeight(), 10.0, 1e-9);
}

TEST_F(RectangleNetDialog, AnUnknownUnitIsShownAndAppliedAsItIs)
{
    view->GetImage()->SetUnit(QStringLiteral("furlong"));
    Units::SetPrefferedUnit(Units::Millimetre);
    CSetRectangleNetGrid &d = dialog();
    EXPECT_EQ(d.GetDisplayUnit(), QStringLiteral("furlong"));
    type("CellWidth", QStringLiteral("7"));
    d.Apply();
    EXPECT_DOUBLE_EQ(net()->GetCellWidth(), 7.0);
}

TEST_F(RectangleNetDialog, ItsValuesComeBackInTheNextView)
{
    CSetRectangleNetGrid &d = dialog();
    type("CellWidth", QStringLiteral("33"));
    d.findChild<QCheckBox *>(QStringLiteral("LinkWidthHeight"))->click();
    d.close(); // the close box saves and hides
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(platform::ProfileStore::instance().readString(QStringLiteral("GRID"),
                                                            QStringLiteral("RECTANGLENETWIDTH")),
              QStringLiteral("33"));
    EXPECT_EQ(platform::ProfileStore::instance().readInt(QStringLiteral("GRID"),
                                                         QStringLiteral("RECTANGLENETWIDTHHEIGHTLINK"), 0),
              1);
}

// Drawing: the lines lie where the grid says, in the grid's colour.
TEST_F(ImageViewGrid, TheViewDrawsTheGridInItsColour)
{
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        FakeDocument doc;
        CLumaxisView view;
        view.SetDocument(&doc);
        view.SetRenderingMode(mode);
        view.resize(200, 150);
        CImageInfo image;
        image.InitImage(200, 150, RGB(30, 60, 90));
        view.SetImage(&image, 1, 1);
        view.onCommand(ID_GRID_10X10);
        // 200 x 150, N = 11: the first vertical line at x = 13 - 1 + 25 = 37, the first horizontal
        // at y = 12 from x = 24 to 174.
        // The GDI way draws one full pixel; the accelerated way half a pixel wide at zoom 1, so
        // the pixel is half line, half image.
        const QImage shot = view.grab().toImage();
        const QColor background(30, 60, 90);
        const int green = mode == 0 ? (60 + 255) / 2 : 255;
        const int red = mode == 0 ? 30 / 2 : 0;
        for (const QPoint p : {QPoint(37, 100), QPoint(100, 12)}) {
            EXPECT_NEAR(QColor(shot.pixel(p)).green(), green, 2);
            EXPECT_NEAR(QColor(shot.pixel(p)).red(), red, 2);
        }
        EXPECT_EQ(QColor(shot.pixel(10, 12)), background) << "no line outside the square";
        view.onCommand(ID_GRID_10X10);
        const QImage without = view.grab().toImage();
        EXPECT_EQ(QColor(without.pixel(37, 100)), background);
    }
}

// Pixels of 0.5 x 1.0 µm (X/Y ratio 2): a net of 10 µm cells has a column every 20 pixels and a row
// every 10, its dialog gives the image in µm along each axis, and clicks snap to those nodes.
TEST_F(ImageViewGrid, RectangleNetOnPixelsTwiceAsHighAsWideFollowsEachAxis)
{
    PointDocument doc;
    CLumaxisView view;
    view.SetDocument(&doc);
    view.SetRenderingMode(1); // lines one whole pixel wide
    view.resize(200, 150);
    CImageInfo image;
    image.InitImage(200, 150, RGB(30, 60, 90));
    image.SetUnit(QStringLiteral("\u00B5m"));
    ASSERT_TRUE(image.SetPixelSize(0.5));
    ASSERT_TRUE(image.SetXYRatio(2.0));
    view.SetImage(&image, 1, 1);
    ASSERT_DOUBLE_EQ(view.GetZoom(), 1.0);

    view.onCommand(ID_GRID_SQUARE_NET);
    CSetRectangleNetGrid *dialog = view.GetRectangleNetDialog();
    ASSERT_TRUE(dialog && dialog->isVisible());
    // 200 pixels of 0.5 µm across, 150 of 1.0 µm down.
    EXPECT_EQ(dialog->findChild<QLineEdit *>(QStringLiteral("ImageWidth"))->text(), QStringLiteral("100"));
    EXPECT_EQ(dialog->findChild<QLineEdit *>(QStringLiteral("ImageHeight"))->text(), QStringLiteral("150"));
    for (const char *name : {"CellWidth", "CellHeight"}) {
        auto *edit = dialog->findChild<QLineEdit *>(QString::fromLatin1(name));
        edit->setText(QStringLiteral("10"));
        edit->setModified(true);
    }
    dialog->findChild<QPushButton *>(QStringLiteral("Apply"))->click();
    ASSERT_NE(dynamic_cast<CRectangleGrid *>(view.GetGrid()), nullptr);

    // The lines lie one pixel before each cell's edge that lies inside the image: columns at 20 k - 1
    // for 20 k < 200, rows at 10 k - 1 for 10 k < 150.
    const QImage shot = view.grab().toImage();
    const auto isLine = [&shot](int x, int y) { return QColor(shot.pixel(x, y)) == QColor(0, 255, 0); };
    QList<int> columns, rows;
    for (int x = 0; x < 200; ++x)
        if (isLine(x, 5))
            columns << x;
    for (int y = 0; y < 150; ++y)
        if (isLine(5, y))
            rows << y;
    QList<int> expectedColumns, expectedRows;
    for (int k = 1; 20 * k < 200; ++k)
        expectedColumns << 20 * k - 1;
    for (int k = 1; 10 * k < 150; ++k)
        expectedRows << 10 * k - 1;
    EXPECT_EQ(columns, expectedColumns);
    EXPECT_EQ(rows, expectedRows);

    view.ToggleSnapToGrid();
    const QPoint click(23, 13);
    view.OnLButtonDown(ImageViewModel::LeftButton, click);
    view.OnLButtonUp(0, click);
    ASSERT_FALSE(doc.pressed.empty());
    EXPECT_EQ(doc.pressed.back(), QPoint(20, 10)) << "the node of the second row, 10 pixels down";
    view.onCommand(ID_GRID_SQUARE_NET);
}

} // namespace
