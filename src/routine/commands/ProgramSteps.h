#pragma once

#include "resources/CommandIds.h"
#include "routine/commands/CmdObject.h"
#include "libs/imaging/FilterParameterObjects.h"

class CImageInfo;

// The steps of category "Program" that structure a routine and move its results on.

// "Blank line": an empty row; its "Command" column is empty too.
class CCmdBlankLine : public CCmdObject
{
    LUMAXIS_SERIAL(CCmdBlankLine)
public:
    CCmdBlankLine();
    QString GetDisplayName() const override;
    // Nothing to do: completed.
    int Execute(platform::WindowHandle notify) override;
    int GetCategory() const override;
};

// "Comment": a row whose text is the step's comment.
class CCmdComment : public CCmdObject
{
    LUMAXIS_SERIAL(CCmdComment)
public:
    CCmdComment();
    // Nothing to do: completed.
    int Execute(platform::WindowHandle notify) override;
    int GetCategory() const override;
};

// "Burn in scale bar in image", the older form: its position is not stored, so it is always 8 (bottom
// right) when read. Routine files replace it by CCmdBurnRulerWithSerialize when they load.
class CCmdBurnRuler : public CCmdObject
{
    LUMAXIS_SERIAL(CCmdBurnRuler)
public:
    CCmdBurnRuler();

    QStringList Dump() const override;
    QString GetParameterText() const override;
    bool NeedsInteractiveEdit() const override;
    // The position dialog over the view.
    void EditOnImage(platform::WindowHandle notify) override;
    // Burns the scale bar into the view's working image (nothing without one) and completes.
    int Execute(platform::WindowHandle notify) override;
    int GetCategory() const override;

    CRulerObject &GetRuler() { return m_ruler; }
    const CRulerObject &GetRuler() const { return m_ruler; }

    // Burns a scale bar of the image's calibration into its pixels at a position code 0..8 (8: bottom
    // right, 40 pixels in); another code leaves it where it was made, at the top left corner.
    static void BurnScaleBar(CImageInfo &image, int position);

protected:
    CRulerObject m_ruler;
};

// "Burn in scale bar in image", storing its position.
class CCmdBurnRulerWithSerialize : public CCmdBurnRuler
{
    LUMAXIS_SERIAL(CCmdBurnRulerWithSerialize)
public:
    CCmdBurnRulerWithSerialize() = default;
    void serialize(platform::Archive &archive) override;
};

// "Show result window": command ID_SHOW_RESULTS_WINDOW to the main window.
class CCmdShowResultWindow : public CCmdObject
{
    LUMAXIS_SERIAL(CCmdShowResultWindow)
public:
    CCmdShowResultWindow();
    int Execute(platform::WindowHandle notify) override;
    int GetCategory() const override;
};

// "Hide result windows": command ID_HIDE_RESULTS_WINDOW to the main window.
class CCmdHideResultWindow : public CCmdObject
{
    LUMAXIS_SERIAL(CCmdHideResultWindow)
public:
    CCmdHideResultWindow();
    int Execute(platform::WindowHandle notify) override;
    int GetCategory() const override;
};

// "Clear result window": the results window empties itself before the step completes.
class CCmdClearResultWindow : public CCmdObject
{
    LUMAXIS_SERIAL(CCmdClearResultWindow)
public:
    CCmdClearResultWindow();
    int Execute(platform::WindowHandle notify) override;
    int GetCategory() const override;
};

// "Show statistics": command ID_SHOW_STATISTICS_WINDOW to the main window. Its record holds two fixed
// integers.
class CCmdShowStatistics : public CCmdObject
{
    LUMAXIS_SERIAL(CCmdShowStatistics)
public:
    CCmdShowStatistics();
    void serialize(platform::Archive &archive) override;
    int Execute(platform::WindowHandle notify) override;
    int GetCategory() const override;
};

// "Delete last measurement": removes the document's last measurement. Never configured, so its
// (empty) edit runs before each run of it.
class CCmdDeleteLastMeasurement : public CCmdObject
{
    LUMAXIS_SERIAL(CCmdDeleteLastMeasurement)
public:
    CCmdDeleteLastMeasurement();
    void serialize(platform::Archive &archive) override;
    bool Edit(platform::WindowHandle notify) override;
    int Execute(platform::WindowHandle notify) override;
    int GetCategory() const override;
};

// "Export to Excel": the results window exports before the step completes.
class CCmdExportToExcel : public CCmdObject
{
    LUMAXIS_SERIAL(CCmdExportToExcel)
public:
    CCmdExportToExcel();
    int Execute(platform::WindowHandle notify) override;
    int GetCategory() const override;
};

// A step that keeps a file path relative to its routine where it can.
class CPathCmdObject : public CCmdObject
{
public:
    QStringList Dump() const override;
    QString GetParameterText() const override;

    // Where the step's file dialog starts.
    virtual QString GetInitialFileLocation() const;
    // The text resolved against the routine's folder when it is relative.
    virtual QString GetAbsolutePath(const QString &text) const;

    QString GetPath() const { return m_strPath; }
    void SetPath(const QString &path) { m_strPath = path; }

protected:
    CPathCmdObject(int nameId, const QString &variable);
    CPathCmdObject(const QString &name, const QString &variable);
    // Runs the file dialog and stores the choice; answers the edit.
    bool EditPath(platform::WindowHandle notify, bool save, const QString &key, const QString &location,
                  const QString &filter, const QString &defaultExtension);
    // The level a path step's class adds: version 2, the path, then a LONG written as 0 and passed
    // over when read. Version 1 ends after the path, unless the LONG is there in every version.
    void SerializePathLevel(platform::Archive &archive, bool reservedInEveryVersion);

    QString m_strPath;
};

// "Export to Excel template": the results window exports into the template file.
class CCmdExportToExcelTemplate : public CPathCmdObject
{
    LUMAXIS_SERIAL(CCmdExportToExcelTemplate)
public:
    CCmdExportToExcelTemplate();
    void serialize(platform::Archive &archive) override;
    bool Edit(platform::WindowHandle notify) override;
    int Execute(platform::WindowHandle notify) override;
    int GetCategory() const override;
};

// "Save image to file": the main frame saves the image to the path, expanded and resolved.
class CCmdSaveImage : public CPathCmdObject
{
    LUMAXIS_SERIAL(CCmdSaveImage)
public:
    CCmdSaveImage();
    void serialize(platform::Archive &archive) override;
    bool Edit(platform::WindowHandle notify) override;
    int Execute(platform::WindowHandle notify) override;
    int GetCategory() const override;
};

// "Save image as background": the view saves its working image as the device's background (and says
// why when it cannot; the step is then cancelled).
class CCmdSaveImageAsBackgroundImage : public CCmdObject
{
    LUMAXIS_SERIAL(CCmdSaveImageAsBackgroundImage)
public:
    CCmdSaveImageAsBackgroundImage();
    int Execute(platform::WindowHandle notify) override;
    int GetCategory() const override;
};

// "Show bitplanes": the view shows exactly the bitplanes of the mask (bit 0 = bitplane 1).
class CCmdShowBitplanes : public CMilCmdObject
{
    LUMAXIS_SERIAL(CCmdShowBitplanes)
public:
    CCmdShowBitplanes();
    void serialize(platform::Archive &archive) override;
    QStringList Dump() const override;
    QString GetParameterText() const override;
    bool Edit(platform::WindowHandle notify) override;
    int Execute(platform::WindowHandle notify) override;
    int GetCategory() const override;

    quint16 GetMask() const { return m_nMask; }
    void SetMask(quint16 mask) { m_nMask = mask; }

private:
    quint16 m_nMask = 0;
};
