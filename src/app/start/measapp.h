#pragma once

#include "app/frame/MeasureFrameWnd.h"
#include "app/start/StartParams.h"
#include "platform/CommandMap.h"
#include "services/ProgramServices.h"

#include <QPointer>
#include <QString>

#include <memory>

class CLumaxisProperties;
class CMachineList;
class QWidget;

// Base level of the application object, the one global object of the program: it owns the
// properties container, knows the main window and handles the new-file command. It registers itself
// for the program-wide accessors while it exists.
class CMeasureApp : public services::IApplicationServices
{
public:
    CMeasureApp();
    virtual ~CMeasureApp();

    CMeasureApp(const CMeasureApp &) = delete;
    CMeasureApp &operator=(const CMeasureApp &) = delete;

    // The running application object, or null before it is built and after it is gone.
    static CMeasureApp *instance();

    // The base level's start: the companion libraries' free texts.
    virtual bool InitInstance();
    // Deletes the properties container, whose settings save themselves. Returns the exit code.
    virtual int ExitInstance();

    CMeasureFrameWnd *GetMainWnd() const { return m_pMainWnd.data(); }
    void SetMainWnd(CMeasureFrameWnd *frame);

    CLumaxisProperties *GetProperties() const override { return m_properties.get(); }
    void SetProperties(std::unique_ptr<CLumaxisProperties> properties);

    CMachineList *GetMachineList() const override { return nullptr; }
    services::IFrameServices *GetMainFrameServices() const override { return m_pMainWnd.data(); }

    // The commands the application handles; the command routing offers them to it last.
    platform::CommandMap &GetCommandMap() { return m_commands; }

    // The new-file command: a new document, made by the document template.
    bool OnFileNew();

    // Operations the companion libraries call through the application object.
    virtual QString GetIdentificationText() const;
    QString CreateUuidText() const;
    void SetFreeText1(const QString &text) { m_freeText1 = text; }
    void SetFreeText2(const QString &text) { m_freeText2 = text; }
    const QString &GetFreeText1() const { return m_freeText1; }
    const QString &GetFreeText2() const { return m_freeText2; }
    // Opens the file with the desktop's program for it; false, after a message, when that fails.
    virtual bool OpenFileWithShell(QWidget *window, const QString &path);
    virtual int AddPendingFieldId(int id);
    virtual int AddPendingFieldName(const QString &name);

protected:
    // The framework's new-document command; false when no document could be made.
    virtual bool NewDocument();

    std::unique_ptr<CLumaxisProperties> m_properties;
    platform::CommandMap m_commands;

private:
    QPointer<CMeasureFrameWnd> m_pMainWnd;
    QString m_freeText1;
    QString m_freeText2;
};

// The application level of live video and the case database: the logon parameters handed over by
// the start arguments and the main window's title.
class CVideoMeasureApp : public CMeasureApp
{
public:
    CVideoMeasureApp();
    ~CVideoMeasureApp() override;

    // The running application when it is this one, else null.
    static CVideoMeasureApp *videoInstance();

    // Starts the base level, then installs the image frame's live-video hook; true without a main
    // window.
    bool InitInstance() override;

    // Idle processing: keeps the main window's title current, writing it only when it changes.
    virtual bool OnIdle(int idleCount);
    const QString &GetLastTitle() const { return m_lastTitle; }

    // "%s - %s - %s" of caption, product and database text; without a caption "%s - %s".
    static QString BuildWindowTitle(const QString &caption, const QString &product, const QString &database);
    // The database part of the title while a database is open: "%s/%s - %s (%s)" of the database,
    // the department (trailing blanks removed), the user and the role.
    static QString BuildDatabaseTitleText(const QString &database, const QString &department,
                                          const QString &user, const QString &role);

    CStartParameters &GetStartParameters() { return m_startParams; }
    const CStartParameters &GetStartParameters() const { return m_startParams; }
    int GetLogonMode() const { return m_logonMode; }

protected:
    CStartParameters m_startParams;

private:
    int m_logonMode = 1;
    QString m_lastTitle;
};
