// The program as it runs for the operator, linked as lumaxis is and without the tests' support (so its
// saves wait for the disk as the program's do), saving an image and a routine through the main
// window's commands and then ending, which saves its settings. LumaxisProgram.EverySaveIsOnTheDisk runs
// it with SyncWatch preloaded and reads what reached the disk in which order; other tests run it as an
// ordinary user saving into shared and protected folders.
//
//   lumaxis_save_probe FOLDER...  (an image "frozen.tif" and a routine "grains.script" are saved into
//                                  each FOLDER)
//
// Ends with 0 when every save was made as the operator would have made it; else says why on the
// standard error and ends with 1.

#include "app/frame/Mainfrm.h"
#include "app/start/Lumaxis.h"
#include "platform/AtomicFile.h"
#include "platform/MessageHub.h"
#include "platform/Prompts.h"
#include "platform/widgets/ScriptedPrompts.h"
#include "resources/CommandIds.h"
#include "routine/editor/RoutineXTPFrameWnd.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace {

int fail(const QString &why)
{
    std::fprintf(stderr, "lumaxis_save_probe: %s\n", qPrintable(why));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication qtApp(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Dravkin"));
    QApplication::setApplicationName(QStringLiteral("Lumaxis"));
    if (argc < 2)
        return fail(QStringLiteral("usage: lumaxis_save_probe FOLDER..."));
    if (!platform::syncsToDisk())
        return fail(QStringLiteral("built with the tests' setting that skips the disk syncs"));
    QStringList saved;
    for (int i = 1; i < argc; ++i) {
        const QDir folder(QString::fromLocal8Bit(argv[i]));
        saved << folder.filePath(QStringLiteral("frozen.tif")) << folder.filePath(QStringLiteral("grains.script"));
    }

    platform::ScriptedPrompts prompts;
    QStringList failures;
    prompts.setFailureHandler([&failures](const QString &failure) { failures << failure; });
    platform::Prompts::setCurrent(&prompts);

    {
        CSorbelinApp app;
        if (!app.InitInstance())
            return fail(QStringLiteral("the program did not start"));
        CMainFrame *frame = app.GetMainFrame();
        platform::MessageHub::instance().runUntilIdle(1000);

        for (qsizetype i = 0; i + 1 < saved.size(); i += 2) {
            // File > Save image: the view freezes its live frame and saves it.
            prompts.expectSaveFile(saved[i]);
            frame->ExecuteCommand(ID_SAVE_IMAGE);
            // The routine editor's Save As.
            prompts.expectSaveFile(saved[i + 1]);
            if (CRoutineXTPFrameWnd *editor = frame->GetRoutineEditor())
                editor->OnCommand(ID_ROUTINE_SAVE_AS);
            platform::MessageHub::instance().runUntilIdle(1000);
        }
        // Ending saves the settings.
        app.ExitInstance();
    }
    platform::Prompts::setCurrent(nullptr);

    for (const QString &path : std::as_const(saved)) {
        if (!QFileInfo(path).isFile())
            failures << QStringLiteral("%1 was not saved").arg(path);
    }
    for (const QString &expected : prompts.remaining())
        failures << QStringLiteral("not asked: %1").arg(expected);
    if (!failures.isEmpty())
        return fail(failures.join(QLatin1Char('\n')));
    return 0;
}
