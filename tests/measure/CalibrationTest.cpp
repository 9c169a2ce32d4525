/*
 * Drives the calibration tools of the measuring document from start to finish against a simulated
 * microscope and checks what ends up in the image, the device and the saved device list. A test
 * starts a tool by a command number or a Start call, moves its lines with mouse events or edits
 * its dialog, then accepts, cancels or aborts. The fixture holds the shared state: application,
 * frame, view, document and scripted prompts. Message boxes have to be scripted before the call
 * that opens them. Ending a calibration clears the document's tool object, so lines and dialogs
 * are fetched again for each run.
 */
#include "MeasureDocFixture.h"

#include "libs/devices/ExternalMachine.h"
#include "libs/devices/MachineList.h"
#include "libs/util/ConfigFile.h"
#include "measure/CalibrateDistance.h"
#include "measure/CalibrateXYRatio.h"
#include "platform/MessageHub.h"
#include "platform/ProfileStore.h"
#include "platform/RegisteredMessages.h"
#include "services/Accessors.h"
#include "settings/LumaxisProperties.h"
#include "libs/util/PasswordHash.h"

#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <functional>
#include <utility>

namespace {

using measuredoctest::FakeView;
using Button = platform::Prompts::Button;
using Icon = platform::Prompts::Icon;

// The application with the device list the program starts with: the simulated microscope, selected.
class DeviceApp : public CMeasureApp
{
public:
    // Lends the list to the program while the application keeps ownership. The fixture has to fill
    // `machines` first, since the pointer is null until then.
    CMachineList *GetMachineList() const override { return machines.get(); }
    std::unique_ptr<CMachineList> machines;
};

// Says where the device list lives in the configuration. The fixture's list and the second list
// that reads the saved data back both take it from here; with different settings the second one
// would look in another place than the first wrote to.
MachineConfigType deviceListConfiguration()
{
    MachineConfigType config;
    config.section = QStringLiteral("Settings");
    config.dataKey = QStringLiteral("Data90");
    config.dataLists = {QStringLiteral("Data")};
    return config;
}

// The view as the calibration dialogs reach it: a message target that answers the calibration
// messages as the image view does.
class CalibrationView : public FakeView, public platform::MessageTarget
{
public:
    // Passes the id of whatever message arrives to the document's static handler and drops its yes
    // or no. The answer is 0 either way, so a sender cannot tell from it whether the message
    // concerned a calibration.
    qint64 handleMessage(const platform::Message &message) override
    {
        CMeasureDoc::HandleCalibrationMessage(message.id);
        return 0;
    }
};

// Scripted prompts that let something happen while a message box is open, as the box's own event
// loop would.
class PromptsWithHook : public ScriptedPromptsGuard
{
public:
    // Runs the hook before the scripted answer is returned, so the caller receives its answer in a
    // world the hook has already changed. The hook is taken out of the member before it is called;
    // a box opened by the hook itself would therefore not run it a second time.
    Button messageBox(const QString &text, platform::Prompts::Buttons buttons, Icon icon,
                      const QString &caption) override
    {
        if (whileOpen)
            std::exchange(whileOpen, {})();
        return ScriptedPromptsGuard::messageBox(text, buttons, icon, caption);
    }
    // Set by the test before the box opens and good for one box. While it is empty, the class
    // behaves like the plain scripted prompts.
    std::function<void()> whileOpen;
};

// Sets up a fresh program state for each test: the first device of the list is active, the
// document is shown in the view, and the image belongs to that device. The image starts at 0.5 µm
// per pixel with an X/Y ratio of 1.0, so finding these values again after a refused or cancelled
// calibration shows that nothing was written.
class CalibrationTest : public ::testing::Test
{
protected:
    CalibrationTest()
    {
        // The dialogs are compared by their exact text, such as 260.000000 or 1.989, and numbers
        // are typed with a decimal point. The C locale keeps both independent of the machine the
        // tests run on.
        QLocale::setDefault(QLocale::c());
        BrevmoorDLL_SetUnit(-1, 2);
        app.machines = std::make_unique<CMachineList>();
        app.machines->Init();
        app.machines->SetConfiguration(deviceListConfiguration());
        bool changed = false;
        // A device has to be active before device() is used below, as that helper dereferences the
        // active machine. Whether the selection changed anything is of no interest here.
        app.machines->SetActiveMachine(0, changed);
        app.SetMainWnd(&frame);
        frame.OnCreate();
        frame.SetActiveDocument(&doc);
        doc.SetView(&view);
        // The magnification calibration turns down an image whose device name differs from the
        // active device, so the image is given the matching name.
        view.image.SetDeviceName(device().GetName());
    }
    ~CalibrationTest() override
    {
        // Unhooks the view while both objects still exist; the members themselves are destroyed
        // only after this body has run.
        doc.SetView(nullptr);
        QLocale::setDefault(m_locale);
    }

    // Needs an active machine, which the constructor selects. The reference is to the live device
    // in the list, so changes made through it are what the document sees.
    CExternalMachine &device() { return *app.machines->GetActiveMachine(); }
    // Returns the whole configuration file as bytes, so that two calls can show whether anything
    // was saved in between. A file that cannot be opened reads as empty, and two such reads
    // compare equal.
    static QByteArray configText()
    {
        QFile file(GetConfigFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The three mouse helpers call the document's handlers directly with the view's window. Press
    // and move report the left button as held; release passes 0 because the button is up by then.
    bool press(QPoint p) { return doc.OnLButtonDown(MouseLeftButton, p, &view.window); }
    bool move(QPoint p) { return doc.OnMouseMove(MouseLeftButton, p, &view.window); }
    bool release(QPoint p) { return doc.OnLButtonUp(0, p, &view.window); }
    // The press decides what is grabbed, so `from` has to lie on or close to the end that is to
    // move. The move carries it along and the release lets it go at `to`.
    void drag(QPoint from, QPoint to)
    {
        press(from);
        move(to);
        release(to);
    }

    // Asks the document each time, because accepting, cancelling or aborting clears the
    // calibration and the next start makes it available again. Call it only while a length
    // calibration is open, since the result is dereferenced.
    CCalibrateDistance &line()
    {
        CCalibrateDistance *calibration = doc.GetCalibrateDistance();
        EXPECT_NE(calibration, nullptr);
        return *calibration;
    }
    CEditCalibratedLengthDlg &lengthDialog() { return *line().GetDialog(); }
    // Looks a child widget up by object name and by type, so a name that exists on a widget of
    // another type is not found either. The name is printed on failure.
    template<typename T>
    T *control(QWidget &dialog, const char *name)
    {
        T *found = dialog.findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Moves the second end so that the line (from its first end, at 10 % of the 800 pixel wide image)
    // is `pixels` long, horizontally.
    void stretchTo(int pixels)
    {
        // The second end is put on the height of the first, which makes the pixel length equal to
        // the horizontal distance with no rounding of a slanted line. ASSERT_EQ leaves the
        // enclosing function, hence the void return type; a failure ends this helper but not the
        // calling test.
        const QPoint first = line().GetFirstEnd();
        drag(line().GetSecondEnd(), QPoint(first.x() + pixels, first.y()));
        ASSERT_EQ(line().GetPixelLength(), pixels);
    }
    // Meant to be called after the line has been placed, because dragging an end can rewrite this
    // field from the pixel length. setText emits textChanged but not textEdited.
    void typeLength(const QString &text) { control<QLineEdit>(lengthDialog(), "Length")->setText(text); }

    // Initialised before the constructor body runs, so it holds the default locale that was in
    // force before the C locale was set. The destructor puts it back.
    QLocale m_locale;
    ScriptedPromptsGuard prompts;
    DeviceApp app;
    CVideoMeasureFrameWnd frame;
    CalibrationView view;
    // Declared last and so destroyed first, while the view, frame, application and prompts it
    // works with still exist.
    CMeasureDoc doc;
};

// ---- Calibration of the image (40453)

TEST_F(CalibrationTest, DrawnLineAndTypedLengthCalibrateTheImageAndLaterMeasurements)
{
    const QString oldId = view.image.GetImageID();
    ASSERT_TRUE(doc.onCommand(40453));
    EXPECT_EQ(doc.GetTool(), CMeasureDoc::ToolCalibrateImage);
    EXPECT_EQ(doc.GetCurrentMeasure(), nullptr);
    CEditCalibratedLengthDlg &dialog = lengthDialog();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Calibrate image"));
    EXPECT_EQ(control<QLineEdit>(dialog, "Magnification")->text(), QStringLiteral("Unknown"));
    EXPECT_EQ(control<QLineEdit>(dialog, "OpticalZoom")->text(), QStringLiteral("N/A"));
    EXPECT_EQ(control<QLineEdit>(dialog, "DisplayZoom")->text(), QStringLiteral("100%"));
    // The line starts across the middle of the 800 x 600 image, from 10 % to 90 % of the width,
    // which makes it 640 pixels long. Tests that type a length without dragging first divide by
    // this 640.
    EXPECT_EQ(line().GetFirstEnd(), QPoint(80, 300));
    EXPECT_EQ(line().GetSecondEnd(), QPoint(720, 300));

    // Through the document's mouse road: grab the second end and pull it in to 520 pixels.
    drag(QPoint(722, 301), QPoint(600, 300));
    // The press was 2 pixels right of and 1 below the end, yet the end lands exactly on the
    // release point. The grab offset is not carried along, otherwise it would be at (598, 299).
    EXPECT_EQ(line().GetSecondEnd(), QPoint(600, 300));
    EXPECT_EQ(line().GetDragHandle(), 2);
    EXPECT_EQ(control<QLineEdit>(dialog, "LengthInPixels")->text(), QStringLiteral("520"));
    EXPECT_EQ(control<QLineEdit>(dialog, "Length")->text(), QStringLiteral("260.000000")) << "pixels x 0.5 µm";
    EXPECT_TRUE(control<QLabel>(dialog, "Warning")->text().isEmpty());

    // 52 µm over 520 pixels gives 0.1 µm per pixel. The line shows the new value at once, but the
    // image takes it only when the dialog is accepted.
    typeLength(QStringLiteral("52"));
    EXPECT_DOUBLE_EQ(line().GetUnitsPerPixel(), 0.1);
    dialog.accept();

    EXPECT_EQ(doc.GetCalibrateDistance(), nullptr);
    EXPECT_EQ(doc.GetTool(), CMeasureDoc::ToolIdle);
    EXPECT_DOUBLE_EQ(view.image.GetPixelSize(), 0.1);
    EXPECT_EQ(view.image.GetUnit(), QStringLiteral("µm"));
    EXPECT_NE(view.image.GetImageID(), oldId) << "a recalibrated image is another image";

    // Measures with the new calibration: 200 pixels at 0.1 µm each are 20 µm. With the old pixel
    // size the same drag would give 100.
    ASSERT_TRUE(doc.onCommand(40388));
    drag(QPoint(100, 100), QPoint(300, 100));
    ASSERT_EQ(doc.GetMeasureList().size(), 1u);
    EXPECT_NEAR(doc.GetMeasureList().front()->GetValue(ValueLength), 20.0, 1e-9);
}

// Pins the limit from both sides: 399 pixels bring the warning, the dashed line and the question,
// 400 bring none of them. The last part shows that Yes lets a short line through all the same.
TEST_F(CalibrationTest, ShortLineWarnsIsDashedAndAsksWhileExactly400DoesNot)
{
    // Paints the measures at scale 1 on a black canvas and counts the pure red pixels in one row.
    // Columns 81 to 478 are 398 pixels that lie strictly between the ends of both a 399 and a 400
    // pixel line starting at 80, so the ticks at the ends do not disturb the count.
    const auto redOnRow = [this](int y) {
        QImage canvas(800, 600, QImage::Format_RGB32);
        canvas.fill(Qt::black);
        QPainter painter(&canvas);
        doc.DrawMeasures(&painter, &view.window, 0, 0, 1.0);
        painter.end();
        int count = 0;
        for (int x = 81; x < 479; ++x)
            count += canvas.pixelColor(x, y) == QColor(Qt::red) ? 1 : 0;
        return count;
    };

    ASSERT_TRUE(doc.onCommand(40453));
    stretchTo(399);
    EXPECT_EQ(control<QLabel>(lengthDialog(), "Warning")->text(), QStringLiteral("Warning, Short calibration!"));
    EXPECT_LT(redOnRow(300), 300) << "a short line is drawn dashed";
    // 39.9 over 399 pixels would be 0.1, so the 0.5 found after the No proves that nothing was
    // taken over.
    typeLength(QStringLiteral("39.9"));
    prompts.expectMessage(10452, Button::No).withButtons(platform::Prompts::Buttons::YesNo);
    lengthDialog().accept();
    ASSERT_NE(doc.GetCalibrateDistance(), nullptr) << "No keeps the dialog";
    EXPECT_EQ(doc.GetTool(), CMeasureDoc::ToolCalibrateImage);
    EXPECT_DOUBLE_EQ(view.image.GetPixelSize(), 0.5);

    stretchTo(400);
    EXPECT_TRUE(control<QLabel>(lengthDialog(), "Warning")->text().isEmpty());
    EXPECT_EQ(redOnRow(300), 398) << "a long enough line is drawn solid";
    typeLength(QStringLiteral("40"));
    lengthDialog().accept(); // no question
    EXPECT_EQ(doc.GetCalibrateDistance(), nullptr);
    EXPECT_DOUBLE_EQ(view.image.GetPixelSize(), 0.1);

    ASSERT_TRUE(doc.onCommand(40453));
    stretchTo(100);
    typeLength(QStringLiteral("5"));
    prompts.expectMessage(10452, Button::Yes);
    lengthDialog().accept();
    EXPECT_EQ(doc.GetCalibrateDistance(), nullptr);
    EXPECT_DOUBLE_EQ(view.image.GetPixelSize(), 0.05);
}

// Each of these inputs has to end in the warning 69100 with the dialog still open and the pixel
// size untouched. The table covers both factors of the quotient: a line of 0 pixels to divide by,
// and a length that is zero, negative or unreadable.
TEST_F(CalibrationTest, LineWithoutLengthOrLengthThatIsNoPositiveNumberCalibratesNothing)
{
    struct Case
    {
        const char *name;
        int pixels;
        const char *typed;
    };
    const Case cases[] = {
        {"line of no length", 0, "10"},
        {"zero typed", 500, "0"},
        {"negative typed", 500, "-5"},
        {"no number typed", 500, "abc"},
        {"nothing typed", 500, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(doc.onCommand(40453));
        if (c.pixels == 0)
            drag(line().GetSecondEnd(), line().GetFirstEnd());
        else
            stretchTo(c.pixels);
        EXPECT_EQ(line().GetPixelLength(), c.pixels);
        typeLength(QString::fromLatin1(c.typed));
        // A line of no length is also a short one, so the question about short lines is answered
        // with Yes first and the refusal follows. The 500 pixel cases go straight to the refusal.
        if (c.pixels < CCalibrateDistance::RecommendedPixelLength)
            prompts.expectMessage(10452, Button::Yes);
        prompts.expectMessage(69100).withIcon(Icon::Warning);
        lengthDialog().accept();
        EXPECT_NE(doc.GetCalibrateDistance(), nullptr) << "the dialog stays";
        EXPECT_DOUBLE_EQ(view.image.GetPixelSize(), 0.5);
        // The refused dialog is still open, so the calibration is ended by hand before the next
        // case starts its own.
        doc.AbortCalibration();
    }
}

TEST_F(CalibrationTest, LengthWhosePixelSizeNoImageHasIsRefused)
{
    // 500 pixels; the pixel size must lie between 1 pm and 1 m (in a unit of no known length,
    // between 1e-12 and 1e12 of it).
    struct Case
    {
        const char *name;
        const char *unit;
        const char *typed;
        bool accepted;
    };
    // The first two lengths are positive, so a test for a positive number alone would let them
    // pass. 1e300 over 500 pixels is 2e297, still a finite double, and 1e-320 is a subnormal one
    // above zero; it takes the range check to turn them down.
    const Case cases[] = {
        {"a slip of the exponent", "\u00B5m", "1e300", false},
        {"a length below any number's precision", "\u00B5m", "1e-320", false},
        {"a picometre and less per pixel", "\u00B5m", "4e-4", false},   // 8e-13 m
        {"a little more than a picometre", "\u00B5m", "6e-4", true},    // 1.2e-12 m
        {"more than a metre per pixel", "mm", "600000", false},          // 1.2 m
        {"most of a metre per pixel", "mm", "400000", true},             // 0.8 m
        {"an ordinary length", "\u00B5m", "250", true},
        {"a unit of no known length, far too large", "furlong", "1e20", false},
        {"a unit of no known length", "furlong", "2", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(doc.onCommand(40453));
        stretchTo(500);
        control<QComboBox>(lengthDialog(), "Unit")->setEditText(QString::fromUtf8(c.unit));
        typeLength(QString::fromLatin1(c.typed));
        if (!c.accepted) {
            prompts.expectMessage(QStringLiteral("which no image has")).withIcon(Icon::Warning);
            lengthDialog().accept();
            // Checked before the late AcceptCalibration call, which proves that the warning came
            // from the dialog's own accept().
            EXPECT_TRUE(prompts.allConsumed());
            EXPECT_NE(doc.GetCalibrateDistance(), nullptr) << "the dialog stays";
            EXPECT_DOUBLE_EQ(view.image.GetPixelSize(), 0.5);
            // A late "accepted" changes nothing either.
            doc.AcceptCalibration();
            EXPECT_DOUBLE_EQ(view.image.GetPixelSize(), 0.5);
            doc.AbortCalibration();
            continue;
        }
        // An accepted length in an unknown unit still has to be confirmed. The refused furlong
        // case scripts no such question: 1e20 over 500 pixels is 2e17, beyond the limit of 1e12,
        // and it ends with the range warning.
        if (QString::fromUtf8(c.unit) == QStringLiteral("furlong"))
            prompts.expectMessage(11298, Button::Yes);
        lengthDialog().accept();
        EXPECT_EQ(doc.GetCalibrateDistance(), nullptr);
        EXPECT_DOUBLE_EQ(view.image.GetPixelSize(), QString::fromLatin1(c.typed).toDouble() / 500);
        // Puts the image back to its starting calibration. Otherwise a refused case after an
        // accepted one would find the earlier result instead of the 0.5 it compares with.
        view.image.SetUnit(QStringLiteral("\u00B5m"));
        view.image.SetPixelSize(0.5);
    }
}

// An open message box runs an event loop, so the calibration can end before the operator answers.
// The Yes that comes back then belongs to a calibration that is gone, and accept() must not write
// to the image. Both questions that accept() can ask are tried.
TEST_F(CalibrationTest, CalibrationEndedWhileItsQuestionIsOpenAcceptsNothing)
{
    const QString oldId = view.image.GetImageID();
    for (int question : {10452, 11298}) {
        SCOPED_TRACE(question);
        ASSERT_TRUE(doc.onCommand(40453));
        // Held by QPointer because the abort comes while the dialog's accept() is still running.
        // The pointer turns null if the dialog is deleted, and the check at the end demands that
        // it was merely hidden.
        QPointer<CEditCalibratedLengthDlg> dialog = &lengthDialog();
        if (question == 10452) {
            stretchTo(100);
        } else {
            // 500 pixels are long enough to avoid the question about short lines, so the unknown
            // unit is the one thing left to ask about.
            stretchTo(500);
            control<QComboBox>(*dialog, "Unit")->setEditText(QStringLiteral("furlong"));
        }
        typeLength(QStringLiteral("5"));
        {
            // The inner scope limits the hooked prompts to this single accept(); after it the
            // fixture's own prompts are in use again.
            PromptsWithHook hooked;
            hooked.whileOpen = [this] { doc.AbortCalibration(); };
            hooked.expectMessage(question, Button::Yes);
            dialog->accept();
        }
        EXPECT_EQ(doc.GetCalibrateDistance(), nullptr);
        EXPECT_EQ(doc.GetTool(), CMeasureDoc::ToolIdle);
        EXPECT_DOUBLE_EQ(view.image.GetPixelSize(), 0.5);
        EXPECT_EQ(view.image.GetUnit(), QStringLiteral("µm"));
        EXPECT_EQ(view.image.GetImageID(), oldId);
        ASSERT_FALSE(dialog.isNull());
        EXPECT_FALSE(dialog->isVisible());
    }
}

TEST_F(CalibrationTest, UnitOfACalibratedImageStaysAndAnUncalibratedOneTakesTheLatestUnit)
{
    view.image.SetUnit(QStringLiteral("mm"));
    ASSERT_TRUE(doc.onCommand(40453));
    QComboBox *unit = control<QComboBox>(lengthDialog(), "Unit");
    EXPECT_TRUE(unit->isEnabled());
    EXPECT_EQ(unit->currentText(), QStringLiteral("mm"));
    EXPECT_EQ(line().GetUnit(), QStringLiteral("mm"));
    // Typed over the starting line of 640 pixels: 0.32 mm / 640 is 0.0005 mm per pixel. Accepting
    // also stores mm as the latest unit in the profile.
    typeLength(QStringLiteral("0.32"));
    lengthDialog().accept();
    EXPECT_EQ(view.image.GetUnit(), QStringLiteral("mm"));
    EXPECT_DOUBLE_EQ(view.image.GetPixelSize(), 0.32 / 640);
    EXPECT_EQ(platform::ProfileStore::instance().readString(QStringLiteral("CalibrationDlg"), QStringLiteral("LatestUnit")),
              QStringLiteral("mm"));

    // Replaces the unit that was just stored with one in capitals. An image whose unit is "pixels"
    // counts as uncalibrated and takes the stored unit; the list shows it as "inch", while the
    // line keeps the spelling from the profile.
    platform::ProfileStore::instance().writeString(QStringLiteral("CalibrationDlg"), QStringLiteral("LatestUnit"),
                                                   QStringLiteral("INCH"));
    view.image.SetUnit(QStringLiteral("pixels"));
    ASSERT_TRUE(doc.onCommand(40453));
    EXPECT_EQ(control<QComboBox>(lengthDialog(), "Unit")->currentText(), QStringLiteral("inch"));
    EXPECT_EQ(line().GetUnit(), QStringLiteral("INCH"));
    doc.AbortCalibration();
}

TEST_F(CalibrationTest, UnitTheLibraryDoesNotKnowIsConfirmed)
{
    ASSERT_TRUE(doc.onCommand(40453));
    control<QComboBox>(lengthDialog(), "Unit")->setEditText(QStringLiteral("furlong"));
    typeLength(QStringLiteral("64"));
    // After No the dialog keeps its entries, so the second accept() needs no new typing. The
    // result is 64 furlongs over 640 pixels, 0.1 per pixel.
    prompts.expectMessage(11298, Button::No).withButtons(platform::Prompts::Buttons::YesNo);
    lengthDialog().accept();
    ASSERT_NE(doc.GetCalibrateDistance(), nullptr);
    EXPECT_EQ(view.image.GetUnit(), QStringLiteral("µm"));

    prompts.expectMessage(11298, Button::Yes);
    lengthDialog().accept();
    EXPECT_EQ(doc.GetCalibrateDistance(), nullptr);
    EXPECT_EQ(view.image.GetUnit(), QStringLiteral("furlong"));
    EXPECT_DOUBLE_EQ(view.image.GetPixelSize(), 0.1);
}

TEST_F(CalibrationTest, CancelChangesNothing)
{
    const QString oldId = view.image.GetImageID();
    const QByteArray configBefore = configText();
    ASSERT_TRUE(doc.onCommand(40453));
    stretchTo(500);
    // Accepted, this would give 1 / 500 = 0.002 per pixel, clearly different from the 0.5 expected
    // after the cancel.
    typeLength(QStringLiteral("1"));
    lengthDialog().reject();
    EXPECT_EQ(doc.GetCalibrateDistance(), nullptr);
    EXPECT_EQ(doc.GetTool(), CMeasureDoc::ToolIdle);
    EXPECT_DOUBLE_EQ(view.image.GetPixelSize(), 0.5);
    EXPECT_EQ(view.image.GetImageID(), oldId);
    EXPECT_EQ(configText(), configBefore) << "the device list is not saved";

    ASSERT_TRUE(doc.onCommand(40454));
    ASSERT_NE(doc.GetCalibrateXYRatio(), nullptr);
    doc.GetCalibrateXYRatio()->GetDialog()->reject();
    EXPECT_EQ(doc.GetCalibrateXYRatio(), nullptr);
    EXPECT_EQ(doc.GetTool(), CMeasureDoc::ToolIdle);
    EXPECT_DOUBLE_EQ(view.image.GetXYRatio(), 1.0);
}

TEST_F(CalibrationTest, VerticalLineHasHorizontalTicks)
{
    ASSERT_TRUE(doc.onCommand(40453));
    // Brings the second end below the first one at (80, 300), which makes a vertical line of 200
    // pixels. Entries 1 and 2 of the figure are the ticks; each reaches 30 pixels to either side,
    // 60 in total, with one pixel left for rounding.
    drag(line().GetSecondEnd(), QPoint(80, 500));
    const std::vector<QLine> figure = line().GetFigure();
    ASSERT_EQ(figure.size(), 3u);
    for (std::size_t tick = 1; tick < 3; ++tick) {
        EXPECT_LE(std::abs(figure[tick].dy()), 1) << "tick " << tick;
        EXPECT_NEAR(std::abs(figure[tick].dx()), 60, 1) << "0.15 x 200 pixels each side";
    }
    doc.AbortCalibration();
}

// ---- Device calibrations

TEST_F(CalibrationTest, MagnificationCalibrationStoresTheObjectiveAndSavesTheDeviceList)
{
    // The device flow uses the same line and dialog as the image calibration but also writes to
    // the current objective. 100 µm over 500 pixels give 0.2, which has to arrive in the image, in
    // the device and in the saved list.
    doc.StartMagnificationCalibration();
    ASSERT_EQ(doc.GetTool(), CMeasureDoc::ToolMagnification);
    QString objective;
    device().GetObjectiveName(objective, device().GetCurrentObjective());
    EXPECT_EQ(lengthDialog().windowTitle(), QStringLiteral("Calibrate magnification"));
    EXPECT_EQ(control<QLineEdit>(lengthDialog(), "Magnification")->text(), objective);
    EXPECT_EQ(control<QLineEdit>(lengthDialog(), "OpticalZoom")->text(), QStringLiteral("1.0x"));
    stretchTo(500);
    typeLength(QStringLiteral("100"));
    lengthDialog().accept();

    EXPECT_EQ(doc.GetTool(), CMeasureDoc::ToolIdle);
    EXPECT_DOUBLE_EQ(view.image.GetPixelSize(), 0.2);
    EXPECT_DOUBLE_EQ(device().GetObjectiveInfo(device().GetCurrentObjective()).calibration, 0.2);

    // A second list loaded from the configuration shows that the value was really saved; the list
    // in memory would hold 0.2 even without a save. Index 0 is the device the constructor made
    // active.
    CMachineList stored;
    ASSERT_TRUE(stored.Init());
    stored.SetConfiguration(deviceListConfiguration());
    ASSERT_TRUE(stored.Load());
    EXPECT_DOUBLE_EQ(stored.GetMachine(0)->GetObjectiveInfo(device().GetCurrentObjective()).calibration, 0.2);
}

TEST_F(CalibrationTest, FailedSaveOfTheDeviceListOnlyWarns)
{
    // An empty configuration leaves the list nowhere to save to. The failure brings a warning
    // only: image and device in memory keep the new 0.2.
    app.machines->SetConfiguration({});
    doc.StartMagnificationCalibration();
    stretchTo(500);
    typeLength(QStringLiteral("100"));
    prompts.expectMessage(10926).withIcon(Icon::Warning);
    lengthDialog().accept();
    EXPECT_EQ(doc.GetTool(), CMeasureDoc::ToolIdle);
    EXPECT_DOUBLE_EQ(view.image.GetPixelSize(), 0.2);
    EXPECT_DOUBLE_EQ(device().GetObjectiveInfo(device().GetCurrentObjective()).calibration, 0.2);
}

TEST_F(CalibrationTest, MagnificationCalibrationRefusesWhatItCannotCalibrate)
{
    struct Case
    {
        const char *name;
        int zoomPosition;
        const char *imageDevice; // null: the device's own
        int message;
    };
    // Each case breaks one condition. Position 0 is the default, so there only the foreign image
    // stands in the way; position 2 has no calibration; position 1 has one but is not the default.
    const Case cases[] = {
        {"image of another device", 0, "Other microscope", 11074},
        {"uncalibrated optical zoom", 2, nullptr, 10467},
        {"not the default zoom position", 1, nullptr, 11023},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(device().SelectZoomPosition(c.zoomPosition));
        // Set again in each round, so the foreign name from the first case does not decide the
        // later ones.
        view.image.SetDeviceName(c.imageDevice ? QString::fromLatin1(c.imageDevice) : device().GetName());
        // Bound by reference because the icon and caption are added to the expectation already
        // queued; a copy would leave the queued one without them.
        auto &expected = prompts.expectMessage(c.message);
        if (c.message == 11023)
            expected.withCaption(QStringLiteral("(which is zoom factor 1.0x)")).withIcon(Icon::Information);
        else
            expected.withIcon(Icon::Error);
        doc.StartMagnificationCalibration();
        EXPECT_EQ(doc.GetTool(), CMeasureDoc::ToolIdle);
        EXPECT_EQ(doc.GetCalibrateDistance(), nullptr);
    }
}

TEST_F(CalibrationTest, OpticalZoomFlowRefusesTheDefaultPositionAndStoresTheCurrentOne)
{
    prompts.expectMessage(10459).withIcon(Icon::Information);
    doc.StartOpticalZoomCalibration();
    EXPECT_EQ(doc.GetTool(), CMeasureDoc::ToolIdle);
    EXPECT_EQ(doc.GetCalibrateDistance(), nullptr);

    ASSERT_TRUE(device().SelectZoomPosition(1));
    // Read before the calibration, as the expected values are derived from it. A stronger zoom
    // makes a pixel cover less, so the pixel size is the objective's value divided by the zoom
    // factor, 1.6 at this position; the new factor is the objective's value divided by the
    // measured pixel size.
    const double objective = device().GetObjectiveInfo(device().GetCurrentObjective()).calibration;
    doc.StartOpticalZoomCalibration();
    ASSERT_EQ(doc.GetTool(), CMeasureDoc::ToolOpticalZoom);
    EXPECT_EQ(lengthDialog().windowTitle(), QStringLiteral("Calibrate optical zoom"));
    QComboBox *unit = control<QComboBox>(lengthDialog(), "Unit");
    // The factor is a quotient of two pixel sizes, which only makes sense if both are in the same
    // unit, so the unit is fixed to that of the device.
    EXPECT_FALSE(unit->isEnabled());
    EXPECT_EQ(unit->currentText(), device().GetCalibrationUnit());
    EXPECT_DOUBLE_EQ(line().GetDisplayFactor(), objective / 1.6);

    typeLength(QStringLiteral("64")); // over the 640 pixels of the line as it starts
    lengthDialog().accept();
    EXPECT_EQ(doc.GetTool(), CMeasureDoc::ToolIdle);
    EXPECT_DOUBLE_EQ(view.image.GetPixelSize(), 0.1);
    EXPECT_DOUBLE_EQ(device().GetZoomCalibration(1), objective / 0.1);
    EXPECT_DOUBLE_EQ(device().GetZoomCalibration(device().GetDefaultZoomPosition()), 1.0)
        << "the default position keeps its factor";
}

TEST_F(CalibrationTest, OpticalZoomFlowNeedsACalibratedObjective)
{
    // Marks each objective as uncalibrated with -1, joined into one "obj=" list. Without an
    // objective value there is nothing to divide by, so the flow stops with an error and the
    // factor 1.6 stays.
    QStringList uncalibrated;
    for (int i = 0; i < device().GetObjectiveCount(); ++i)
        uncalibrated << QStringLiteral("-1");
    ASSERT_TRUE(device().RestoreCalibration(QStringLiteral("obj=") + uncalibrated.join(QLatin1Char(','))));
    ASSERT_TRUE(device().SelectZoomPosition(1));
    prompts.expectMessage(69102).withIcon(Icon::Error);
    doc.StartOpticalZoomCalibration();
    EXPECT_EQ(doc.GetTool(), CMeasureDoc::ToolIdle);
    EXPECT_EQ(doc.GetCalibrateDistance(), nullptr);
    EXPECT_DOUBLE_EQ(device().GetZoomCalibration(1), 1.6);
}

TEST_F(CalibrationTest, AdministratorPasswordAndAccountGuardTheDeviceCalibrations)
{
    ASSERT_TRUE(WriteStringToConfigFile(QStringLiteral("General"), QStringLiteral("Password"),
                                        passwordhash::hash(QStringLiteral("Lab-Admin"))));
    app.SetProperties(std::make_unique<CLumaxisProperties>());

    // Dismissing the password dialog ends the start with an error before any tool is created. The
    // X/Y ratio of the device is guarded in the same way.
    prompts.expectDialog(QStringLiteral("CAdministerPassword"), QDialog::Rejected);
    prompts.expectMessage(10585).withIcon(Icon::Error);
    doc.StartMagnificationCalibration();
    EXPECT_EQ(doc.GetTool(), CMeasureDoc::ToolIdle);
    EXPECT_EQ(doc.GetCalibrateDistance(), nullptr);

    prompts.expectDialog(QStringLiteral("CAdministerPassword"), QDialog::Rejected);
    prompts.expectMessage(10585).withIcon(Icon::Error);
    doc.StartXYRatioCalibration();
    EXPECT_EQ(doc.GetTool(), CMeasureDoc::ToolIdle);
    EXPECT_EQ(doc.GetCalibrateXYRatio(), nullptr);

    // The optical zoom is not guarded by the password, but by the account.
    GetAppProperties()->m_SystemSettings.m_bSaveCalibrations = 0;
    // With saving switched off for the account, the start asks first: No leaves the document
    // without a calibration, Yes opens the tool as usual.
    ASSERT_TRUE(device().SelectZoomPosition(1));
    prompts.expectMessage(11048, Button::No).withButtons(platform::Prompts::Buttons::YesNo);
    doc.StartOpticalZoomCalibration();
    EXPECT_EQ(doc.GetCalibrateDistance(), nullptr);
    prompts.expectMessage(11048, Button::Yes);
    doc.StartOpticalZoomCalibration();
    EXPECT_EQ(doc.GetTool(), CMeasureDoc::ToolOpticalZoom);
    doc.AbortCalibration();
}

// ---- X/Y ratio

TEST_F(CalibrationTest, XYRatioOfTheDeviceFromTypedDistances)
{
    doc.StartXYRatioCalibration();
    ASSERT_EQ(doc.GetTool(), CMeasureDoc::ToolXYRatioDevice);
    CCalibrateXYRatio *tool = doc.GetCalibrateXYRatio();
    ASSERT_NE(tool, nullptr);
    CEditXYRatioDlg &dialog = *tool->GetDialog();
    EXPECT_EQ(control<QLineEdit>(dialog, "Ratio")->text(), QStringLiteral("1.000"));

    QLineEdit *x = control<QLineEdit>(dialog, "XDistance");
    QLineEdit *y = control<QLineEdit>(dialog, "YDistance");
    // setText does not emit textEdited, the signal of a real keystroke, so it is sent by hand. One
    // signal from the Y field is enough for both lines to take their lengths, which gives 200 /
    // 100 = 2.
    x->setText(QStringLiteral("200"));
    y->setText(QStringLiteral("100"));
    emit y->textEdited(y->text());
    EXPECT_EQ(std::abs(tool->m_ptA.x() - tool->m_ptB.x()), 200);
    EXPECT_EQ(std::abs(tool->m_ptC.y() - tool->m_ptD.y()), 100);
    EXPECT_EQ(control<QLineEdit>(dialog, "Ratio")->text(), QStringLiteral("2.000")) << "pixels twice as high as wide";

    dialog.accept();
    EXPECT_EQ(doc.GetCalibrateXYRatio(), nullptr);
    EXPECT_EQ(doc.GetTool(), CMeasureDoc::ToolIdle);
    EXPECT_DOUBLE_EQ(view.image.GetXYRatio(), 2.0);
    EXPECT_DOUBLE_EQ(device().GetXYRatio(), 2.0);
}

// Distances typed key by key: each line takes the typed length as it grows, and the edit keeps what
// the operator typed.
TEST_F(CalibrationTest, XYRatioFromDistancesTypedKeyByKey)
{
    ASSERT_TRUE(doc.onCommand(40454));
    CCalibrateXYRatio *tool = doc.GetCalibrateXYRatio();
    ASSERT_NE(tool, nullptr);
    CEditXYRatioDlg &dialog = *tool->GetDialog();
    QLineEdit *x = control<QLineEdit>(dialog, "XDistance");
    QLineEdit *y = control<QLineEdit>(dialog, "YDistance");
    // Selecting the old text makes the first character replace it. The signal follows each
    // character, so for 197 the line passes through lengths of 1, 19 and 197, and the text must
    // not be rewritten on the way.
    const auto typeInto = [](QLineEdit *edit, const QString &text) {
        edit->selectAll();
        for (const QChar c : text) {
            edit->insert(QString(c));
            emit edit->textEdited(edit->text());
        }
    };
    typeInto(x, QStringLiteral("197"));
    typeInto(y, QStringLiteral("99"));
    EXPECT_EQ(x->text(), QStringLiteral("197"));
    EXPECT_EQ(y->text(), QStringLiteral("99"));
    // Both lengths are odd and cannot be halved evenly around a centre, yet the ends have to lie
    // the full typed distance apart.
    EXPECT_EQ(tool->m_ptB.x() - tool->m_ptA.x(), 197);
    EXPECT_EQ(tool->m_ptD.y() - tool->m_ptC.y(), 99);
    EXPECT_EQ(control<QLineEdit>(dialog, "Ratio")->text(), QStringLiteral("1.989"));
    dialog.accept();
    EXPECT_DOUBLE_EQ(view.image.GetXYRatio(), 1.989);
}

TEST_F(CalibrationTest, XYRatioOfTheImageFromDraggedLinesLeavesTheDevice)
{
    ASSERT_TRUE(doc.onCommand(40454));
    ASSERT_EQ(doc.GetTool(), CMeasureDoc::ToolXYRatioImage);
    CCalibrateXYRatio *tool = doc.GetCalibrateXYRatio();
    ASSERT_NE(tool, nullptr);
    // Kept from before the drags, as these two ends stay in place and the new positions of the
    // others are counted from them.
    const QPoint a = tool->m_ptA;
    const QPoint c = tool->m_ptC;
    drag(tool->m_ptB, QPoint(a.x() + 200, a.y()));
    drag(tool->m_ptD, QPoint(tool->m_ptD.x(), c.y() + 100));
    EXPECT_EQ(tool->m_ptB, QPoint(a.x() + 200, a.y()));
    EXPECT_EQ(tool->m_ptD.y(), c.y() + 100);
    EXPECT_EQ(control<QLineEdit>(*tool->GetDialog(), "Ratio")->text(), QStringLiteral("2.000"));

    tool->GetDialog()->accept();
    // Started by the command, the ratio goes to the image alone; the device keeps 1.0. The flow
    // started with StartXYRatioCalibration writes to both.
    EXPECT_DOUBLE_EQ(view.image.GetXYRatio(), 2.0);
    EXPECT_DOUBLE_EQ(device().GetXYRatio(), 1.0);
    EXPECT_EQ(doc.GetTool(), CMeasureDoc::ToolIdle);
}

// A round feature seen by a camera of pixels twice as high as wide: 197 pixels across, 99 down.
// The lines laid over it give the ratio after which both of its spans measure one diameter.
TEST_F(CalibrationTest, XYRatioFromARoundFeatureMakesItsTwoSpansMeasureAlike)
{
    cv::Mat pixels(600, 800, CV_8UC3, cv::Scalar(0, 0, 0));
    // Half axes of 98 and 49 pixels plus the centre pixel give spans of 2 x 98 + 1 = 197 and 2 x
    // 49 + 1 = 99.
    cv::ellipse(pixels, cv::Point(400, 300), cv::Size(98, 49), 0, 0, 360, cv::Scalar(255, 255, 255), cv::FILLED);
    ASSERT_TRUE(view.image.SetPixels(pixels));
    ASSERT_TRUE(view.image.SetPixelSize(0.645));
    std::vector<cv::Point> set;
    cv::Mat grey;
    cv::cvtColor(pixels, grey, cv::COLOR_BGR2GRAY);
    cv::findNonZero(grey, set);
    const cv::Rect feature = cv::boundingRect(set);
    ASSERT_EQ(feature.width, 197);
    ASSERT_EQ(feature.height, 99);
    // Right and bottom are one past the last white pixel, so a line from left to right is 197 long
    // rather than 196. Here that is 302 to 499 across and 251 to 350 down.
    const int left = feature.x;
    const int right = feature.x + feature.width;
    const int top = feature.y;
    const int bottom = feature.y + feature.height;
    const QPoint centre(feature.x + feature.width / 2, feature.y + feature.height / 2);

    ASSERT_TRUE(doc.onCommand(40454));
    CCalibrateXYRatio *tool = doc.GetCalibrateXYRatio();
    ASSERT_NE(tool, nullptr);
    drag(tool->m_ptB, QPoint(right, centre.y()));
    drag(tool->m_ptA, QPoint(left, centre.y()));
    drag(tool->m_ptD, QPoint(centre.x(), bottom));
    drag(tool->m_ptC, QPoint(centre.x(), top));
    // Checked after the four drags, to be sure that none of them took hold of another end or
    // shifted one already placed.
    ASSERT_EQ(tool->m_ptA, QPoint(left, centre.y()));
    ASSERT_EQ(tool->m_ptB, QPoint(right, centre.y()));
    ASSERT_EQ(tool->m_ptC, QPoint(centre.x(), top));
    ASSERT_EQ(tool->m_ptD, QPoint(centre.x(), bottom));
    // 197 / 99 = 1.98989..., cut to three decimals.
    EXPECT_EQ(control<QLineEdit>(*tool->GetDialog(), "Ratio")->text(), QStringLiteral("1.989"));
    tool->GetDialog()->accept();
    EXPECT_DOUBLE_EQ(view.image.GetXYRatio(), 1.989);

    ASSERT_TRUE(doc.onCommand(40388));
    drag(QPoint(left, centre.y()), QPoint(right, centre.y()));
    drag(QPoint(centre.x(), top), QPoint(centre.x(), bottom));
    ASSERT_EQ(doc.GetMeasureList().size(), 2u);
    const double across = doc.GetMeasureList().at(0)->GetValue(ValueLength);
    const double down = doc.GetMeasureList().at(1)->GetValue(ValueLength);
    // The ratio stretches vertical distances only; horizontal ones depend on the pixel size alone.
    // The two spans differ by about 0.057 µm because the ratio was cut to 1.989, which stays
    // within the 0.1 allowed below.
    EXPECT_NEAR(across, 197 * 0.645, 1e-9);          // 127.065 µm
    EXPECT_NEAR(down, 99 * 0.645 * 1.989, 1e-9);     // 127.008 µm
    EXPECT_NEAR(across, down, 0.1) << "one diameter both ways";
}

// Calibrating the image alone changes no device value, so nothing asks to save the device list,
// which cannot be saved here.
TEST_F(CalibrationTest, ImageOnlyCalibrationsLeaveTheDeviceListAlone)
{
    app.machines->SetConfiguration({});
    ASSERT_TRUE(doc.onCommand(40454));
    CCalibrateXYRatio *tool = doc.GetCalibrateXYRatio();
    ASSERT_NE(tool, nullptr);
    drag(tool->m_ptB, QPoint(tool->m_ptA.x() + 300, tool->m_ptA.y()));
    tool->GetDialog()->accept();
    EXPECT_EQ(doc.GetCalibrateXYRatio(), nullptr);
    EXPECT_DOUBLE_EQ(view.image.GetXYRatio(), 0.781); // 300 across, 384 down
    EXPECT_DOUBLE_EQ(device().GetXYRatio(), 1.0);

    ASSERT_TRUE(doc.onCommand(40453));
    stretchTo(500);
    typeLength(QStringLiteral("100"));
    lengthDialog().accept();
    EXPECT_EQ(doc.GetCalibrateDistance(), nullptr);
    EXPECT_DOUBLE_EQ(view.image.GetPixelSize(), 0.2);
}

TEST_F(CalibrationTest, ResetLaysTheCrossOverTheCameraFrameInTheRatio)
{
    // The simulated camera's frame is 1280 x 960: the lines cross at (480, 480), the vertical one
    // 0.4 x 960 long; the horizontal one is the ratio times that, what a true square spans.
    ASSERT_TRUE(device().StoreXYRatio(2.0));
    ASSERT_TRUE(doc.onCommand(40454));
    CCalibrateXYRatio *tool = doc.GetCalibrateXYRatio();
    ASSERT_NE(tool, nullptr);
    // The vertical line is 384 long, 192 to each side of 480, so it runs from 288 to 672. The
    // horizontal one is 768 long at a ratio of 2, from 96 to 864, and 192 long at 0.5, from 384 to
    // 576.
    EXPECT_EQ(tool->m_ptC, QPoint(480, 288));
    EXPECT_EQ(tool->m_ptD, QPoint(480, 672));
    EXPECT_EQ(tool->m_ptA, QPoint(96, 480)) << "the horizontal line twice as long in a ratio of 2";
    EXPECT_EQ(tool->m_ptB, QPoint(864, 480));
    EXPECT_EQ(control<QLineEdit>(*tool->GetDialog(), "Ratio")->text(), QStringLiteral("2.000"));
    doc.AbortXYRatio();

    ASSERT_TRUE(device().StoreXYRatio(0.5));
    ASSERT_TRUE(doc.onCommand(40454));
    tool = doc.GetCalibrateXYRatio();
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->m_ptA, QPoint(384, 480)) << "half as long in a ratio of 0.5";
    EXPECT_EQ(tool->m_ptB, QPoint(576, 480));
    EXPECT_EQ(tool->m_ptC, QPoint(480, 288));
    EXPECT_EQ(control<QLineEdit>(*tool->GetDialog(), "Ratio")->text(), QStringLiteral("0.500"));

    drag(tool->m_ptB, QPoint(700, 400));
    control<QPushButton>(*tool->GetDialog(), "Reset")->click();
    EXPECT_DOUBLE_EQ(tool->GetRatio(), 1.0);
    EXPECT_EQ(tool->m_ptA, QPoint(288, 480));
    EXPECT_EQ(tool->m_ptB, QPoint(672, 480));
    EXPECT_EQ(tool->m_ptC, QPoint(480, 288));
    EXPECT_EQ(control<QLineEdit>(*tool->GetDialog(), "XDistance")->text(), QStringLiteral("384"));
    EXPECT_EQ(control<QLineEdit>(*tool->GetDialog(), "Ratio")->text(), QStringLiteral("1.000"));
    doc.AbortXYRatio();
}

TEST_F(CalibrationTest, XYDistancesBeyondAnyImageKeepTheLinesApart)
{
    ASSERT_TRUE(doc.onCommand(40454));
    CCalibrateXYRatio *tool = doc.GetCalibrateXYRatio();
    ASSERT_NE(tool, nullptr);
    CEditXYRatioDlg &dialog = *tool->GetDialog();
    const int middle = (tool->m_ptA.x() + tool->m_ptB.x()) / 2;
    QLineEdit *x = control<QLineEdit>(dialog, "XDistance");
    // The number does not fit a 32 bit int. The line has to stop at a length that keeps A left of
    // B around the old middle, and the field then shows the length actually used instead of the
    // typed one.
    x->setText(QStringLiteral("9999999999"));
    emit x->textEdited(x->text());
    EXPECT_LT(tool->m_ptA.x(), middle);
    EXPECT_GT(tool->m_ptB.x(), middle);
    EXPECT_EQ((tool->m_ptA.x() + tool->m_ptB.x()) / 2, middle) << "still centred";
    EXPECT_GE(tool->m_ptB.x() - tool->m_ptA.x(), 1000000) << "far beyond any frame";
    EXPECT_EQ(x->text(), QString::number(tool->m_ptB.x() - tool->m_ptA.x()));
    EXPECT_TRUE(std::isfinite(tool->GetRatio()));
    EXPECT_GE(tool->GetRatio(), 0.0);
    doc.AbortXYRatio();
}

TEST_F(CalibrationTest, XYRatioWithoutADistanceIsRefused)
{
    ASSERT_TRUE(doc.onCommand(40454));
    CEditXYRatioDlg &dialog = *doc.GetCalibrateXYRatio()->GetDialog();
    QLineEdit *x = control<QLineEdit>(dialog, "XDistance");
    // A distance of 0 gives no usable ratio. Accepting brings a warning, leaves the tool open and
    // the image at 1.0, so the tool is aborted by hand.
    x->setText(QStringLiteral("0"));
    emit x->textEdited(x->text());
    prompts.expectMessage(69101).withIcon(Icon::Warning);
    dialog.accept();
    EXPECT_NE(doc.GetCalibrateXYRatio(), nullptr);
    EXPECT_EQ(doc.GetTool(), CMeasureDoc::ToolXYRatioImage);
    EXPECT_DOUBLE_EQ(view.image.GetXYRatio(), 1.0);
    doc.AbortXYRatio();
    EXPECT_EQ(doc.GetCalibrateXYRatio(), nullptr);
}

TEST_F(CalibrationTest, OnlyTheFourCalibrationMessagesAreTheViewsCalibrationAnswers)
{
    auto &hub = platform::MessageHub::instance();
    // An ordinary view message is answered with false, while the abort message is answered with
    // true and ends the running calibration. The handler is static, so it finds the document
    // concerned without being given it.
    EXPECT_FALSE(CMeasureDoc::HandleCalibrationMessage(
        hub.registerMessage(QString::fromLatin1(platform::messages::imageView::AnnoChanged))));
    ASSERT_TRUE(doc.onCommand(40453));
    EXPECT_TRUE(CMeasureDoc::HandleCalibrationMessage(
        hub.registerMessage(QString::fromLatin1(platform::messages::imageView::CalibrationAborted))));
    EXPECT_EQ(doc.GetCalibrateDistance(), nullptr);
}

} // namespace
