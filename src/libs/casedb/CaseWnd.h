#pragma once

#include "libs/casedb/DatabaseTypes.h"
#include "libs/util/RetCode.h"

#include <QWidget>

class CDatabaseUI;
class CFieldEditors;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// The window of one open case: its fields, marks, priority and external key, and its images as
// previews. A double click on an image (or Open) shows it in the program's view ("ClickedImage" to
// the frame); images can be added from files and removed. Changes are written by Save; closing with
// changes not saved asks first. Everything is read-only for a locked case, without the right to
// change it, and while the frame keeps case fields read-only.
class CCaseWnd : public QWidget
{
    Q_OBJECT
public:
    CCaseWnd(CDatabaseUI &owner, const CCaseRecord &record, QWidget *parent = nullptr);
    ~CCaseWnd() override;

    int GetCaseKey() const { return m_record.caseKey; }
    const CCaseRecord &GetRecord() const { return m_record; }
    bool IsModified() const;
    bool IsReadOnly() const { return m_readOnly; }

    CRetCode Save();
    // Reads the case and its images again (changes not saved are dropped).
    CRetCode Reload();
    // Reads the images again after one was added or removed; what was typed and not saved stays.
    void ReloadImages();
    // Closes without asking; changes not saved are dropped.
    void CloseDroppingChanges();
    // The changes typed and not saved, to be kept elsewhere: a line per changed field or mark with
    // its name and its value as typed (the lines of a multi-line value after the first indented);
    // empty when nothing changed.
    QString GetUnsavedText() const;

    // The images in case order.
    const QList<CDatabaseImageInfo> &GetImages() const { return m_images; }
    void SelectImage(const QString &identity);
    // The selected image's key, or -1.
    int GetSelectedImageKey() const;
    CRetCode AddImageFile(const QString &path);
    CRetCode RemoveSelectedImage();
    // Sends "ClickedImage" with the selected image's key to the frame.
    void OpenSelectedImage();

    CFieldEditors *GetFieldEditors() const { return m_fields; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void fill();
    void fillImages();
    void updateTitle();
    void onAddImage();
    void onRemoveImage();
    void onHistory();

    CDatabaseUI &m_owner;
    CCaseRecord m_record;
    QList<CDatabaseImageInfo> m_images;
    bool m_readOnly = false;
    bool m_flagsModified = false;
    bool m_dropChanges = false;

    CFieldEditors *m_fields;
    QLineEdit *m_externalKey;
    QComboBox *m_priority;
    QCheckBox *m_private;
    QCheckBox *m_confidential;
    QCheckBox *m_locked;
    QListWidget *m_imageList;
    QPushButton *m_save;
    QPushButton *m_addImage;
    QPushButton *m_removeImage;
    QLabel *m_status;
};
