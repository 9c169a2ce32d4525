/*
 * Shows one case in edit widgets, keeps the record as last read in m_record, and writes back a
 * changed copy of it. The constructor builds the widgets, then fill and fillImages load the record
 * and the previews. After a successful update Save goes through Reload, so the widgets and
 * m_record follow the database again. User edits lead to updateTitle, which marks the caption when
 * IsModified says so. Images are stored and deleted at once, apart from Save. The database is
 * fetched from the owner for each operation and may be null.
 */
#include "libs/casedb/CaseWnd.h"

#include "libs/casedb/AuditDlg.h"
#include "libs/casedb/DatabaseUI.h"
#include "libs/casedb/FennixDatabase.h"
#include "libs/casedb/FieldEditors.h"
#include "libs/imaging/ImageInfo.h"
#include "platform/Prompts.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <opencv2/core.hpp>

#include <algorithm>

namespace {

// The pixels must be 8-bit BGR, three bytes each, because the format is fixed below. An empty
// matrix gives a null icon.
QIcon previewIcon(const CImageInfo &image)
{
    const cv::Mat &pixels = image.mat();
    if (pixels.empty())
        return {};
    // The QImage only wraps the matrix memory, and step passes the real row length in bytes, which
    // can be more than cols * 3. The copy owns its pixels, so nothing refers to the matrix once
    // the caller's preview is gone.
    const QImage picture(pixels.data, pixels.cols, pixels.rows, int(pixels.step), QImage::Format_BGR888);
    return QIcon(QPixmap::fromImage(picture.copy()));
}

} // namespace

CCaseWnd::CCaseWnd(CDatabaseUI &owner, const CCaseRecord &record, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_owner(owner)
    , m_record(record)
    , m_fields(new CFieldEditors(this))
    , m_externalKey(new QLineEdit(this))
    , m_priority(new QComboBox(this))
    , m_private(new QCheckBox(QStringLiteral("Private"), this))
    , m_confidential(new QCheckBox(QStringLiteral("Confidential"), this))
    , m_locked(new QCheckBox(QStringLiteral("Locked"), this))
    , m_imageList(new QListWidget(this))
    , m_save(new QPushButton(QStringLiteral("&Save"), this))
    , m_addImage(new QPushButton(QStringLiteral("&Add image..."), this))
    , m_removeImage(new QPushButton(QStringLiteral("&Remove image"), this))
    , m_status(new QLabel(this))
{
    setObjectName(QStringLiteral("CaseWnd"));
    // Qt deletes the window after an accepted close, so a pointer to it must not be kept beyond
    // that.
    setAttribute(Qt::WA_DeleteOnClose);
    m_externalKey->setObjectName(QStringLiteral("ExternalKey"));
    m_imageList->setObjectName(QStringLiteral("Images"));
    m_imageList->setViewMode(QListView::IconMode);
    m_imageList->setIconSize(QSize(96, 96));
    m_imageList->setResizeMode(QListView::Adjust);
    m_imageList->setMinimumHeight(130);

    auto *marks = new QHBoxLayout;
    marks->addWidget(m_private);
    marks->addWidget(m_confidential);
    marks->addWidget(m_locked);
    marks->addStretch();
    auto *properties = new QFormLayout;
    properties->addRow(QStringLiteral("External ID"), m_externalKey);
    properties->addRow(QStringLiteral("Priority"), m_priority);
    properties->addRow(marks);

    auto *history = new QPushButton(QStringLiteral("&History..."), this);
    auto *open = new QPushButton(QStringLiteral("&Open image"), this);
    auto *close = new QPushButton(QStringLiteral("&Close"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_save);
    buttons->addWidget(open);
    buttons->addWidget(m_addImage);
    buttons->addWidget(m_removeImage);
    buttons->addWidget(history);
    buttons->addStretch();
    buttons->addWidget(close);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_fields);
    layout->addLayout(properties);
    layout->addWidget(m_imageList, 1);
    layout->addWidget(m_status);
    layout->addLayout(buttons);

    connect(m_fields, &CFieldEditors::changed, this, &CCaseWnd::updateTitle);
    // The external key, the priority and the three marks share one flag, while the form fields
    // track their own changes in m_fields. The flag stays set even if the user puts the old value
    // back; fill clears it.
    auto flagChanged = [this] {
        m_flagsModified = true;
        updateTitle();
    };
    // textEdited, activated and clicked fire for user actions only, not for setText,
    // setCurrentIndex or setChecked. That lets fill load a record without marking it as modified.
    connect(m_externalKey, &QLineEdit::textEdited, this, flagChanged);
    connect(m_priority, &QComboBox::activated, this, flagChanged);
    for (QCheckBox *box : {m_private, m_confidential, m_locked})
        connect(box, &QCheckBox::clicked, this, flagChanged);
    connect(m_save, &QPushButton::clicked, this, [this] { CDatabaseUI::ShowFailure(Save(), QStringLiteral("The case was not saved.")); });
    connect(open, &QPushButton::clicked, this, &CCaseWnd::OpenSelectedImage);
    connect(m_imageList, &QListWidget::itemDoubleClicked, this, &CCaseWnd::OpenSelectedImage);
    connect(m_addImage, &QPushButton::clicked, this, &CCaseWnd::onAddImage);
    connect(m_removeImage, &QPushButton::clicked, this, &CCaseWnd::onRemoveImage);
    connect(history, &QPushButton::clicked, this, &CCaseWnd::onHistory);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    fill();
    fillImages();
    resize(520, 560);
}

CCaseWnd::~CCaseWnd() = default;

bool CCaseWnd::IsModified() const
{
    return !m_readOnly && (m_fields->IsModified() || m_flagsModified);
}

// Copies m_record into the widgets and works out again what may be edited. Whatever was typed is
// overwritten, so callers must have saved it or mean to drop it.
void CCaseWnd::fill()
{
    CFennixDatabase *database = m_owner.GetDatabase();
    // A locked case still lets the user with the right open the lock; nothing else changes.
    const bool mayChange = database && database->HasRightIn(m_record.departmentId, casedb::RightWrite);
    // Without a database mayChange is false and the window is read-only. This has to be settled
    // before the widgets are set up below and before updateTitle, which reads it through
    // IsModified.
    m_readOnly = !mayChange || m_record.locked || m_owner.AreAllCaseFieldsReadOnly() || !m_owner.IsSavingAllowed();
    m_fields->SetFields(m_record.caseFields, m_readOnly);
    m_externalKey->setText(m_record.externalKey);
    m_externalKey->setReadOnly(m_readOnly);
    // Reload comes through here again, so the old entries must go first or each priority would be
    // listed twice. The blank entry carries -1, which Save then writes as "no priority".
    m_priority->clear();
    m_priority->addItem(QString(), -1);
    QList<CPriority> priorities;
    if (database)
        database->GetPriorities(priorities);
    for (const CPriority &priority : std::as_const(priorities))
        m_priority->addItem(priority.name, priority.id);
    // findData returns -1 for an id that is not listed, and qMax turns that into 0, the blank
    // entry. With priorities 4 and 7 loaded, id 7 is found at index 2.
    m_priority->setCurrentIndex(qMax(0, m_priority->findData(m_record.priorityId)));
    m_priority->setEnabled(!m_readOnly);
    m_private->setChecked(m_record.isPrivate);
    m_confidential->setChecked(m_record.confidential);
    m_locked->setChecked(m_record.locked);
    m_private->setEnabled(!m_readOnly);
    m_confidential->setEnabled(!m_readOnly);
    // Testing m_readOnly here would disable the box for a locked case, and the lock could not be
    // opened again.
    m_locked->setEnabled(mayChange && !m_owner.AreAllCaseFieldsReadOnly());
    m_save->setEnabled(mayChange);
    m_addImage->setEnabled(!m_readOnly);
    m_removeImage->setEnabled(!m_readOnly);
    // Must be cleared before updateTitle, or the caption would keep the asterisk for changes that
    // are already saved or dropped.
    m_flagsModified = false;
    m_status->setText(m_record.locked ? QStringLiteral("The case is locked.") : QString());
    updateTitle();
}

// Rebuilds m_images and the list widget together, so that row i shows entry i of m_images;
// SelectImage depends on this. Clearing the list also drops the selection. Without a database, or
// when the read fails, the widget stays empty.
void CCaseWnd::fillImages()
{
    m_imageList->clear();
    m_images.clear();
    CFennixDatabase *database = m_owner.GetDatabase();
    if (!database || !database->GetCaseImages(m_record.caseKey, m_images))
        return;
    for (const CDatabaseImageInfo &info : std::as_const(m_images)) {
        // An image without a name is labelled by its place counted from 1, so position 0 becomes
        // "Image 1". Giving the list as parent also appends the item to it.
        auto *item = new QListWidgetItem(info.name.isEmpty() ? QStringLiteral("Image %1").arg(info.position + 1) : info.name,
                                         m_imageList);
        item->setData(Qt::UserRole, info.imageKey);
        CImageInfo preview;
        // A withheld image, or one whose preview does not load, keeps its row with the text alone,
        // so rows and m_images stay in step.
        if (!info.withheld && database->LoadPreviewImage(info.imageKey, preview))
            item->setIcon(previewIcon(preview));
    }
}

void CCaseWnd::updateTitle()
{
    // The title is taken from the stored record, so a retyped title field shows in the caption
    // only after saving.
    const QString expression = m_owner.GetCaseCaptionName();
    const QString title = m_record.caseFields.GetTitle();
    QString text = title.isEmpty() ? QStringLiteral("%1 %2").arg(expression).arg(m_record.caseKey)
                                   : QStringLiteral("%1 %2: %3").arg(expression).arg(m_record.caseKey).arg(title);
    // closeEvent cuts these two characters off again, so both places must change together. With
    // the caption name "Case", key 12 and title "Bolt", a changed case reads "Case 12: Bolt *".
    if (IsModified())
        text += QStringLiteral(" *");
    setWindowTitle(text);
}

CRetCode CCaseWnd::Save()
{
    CFennixDatabase *database = m_owner.GetDatabase();
    if (!database)
        return CRetCode::Failure(QStringLiteral("The database is closed."), casedb::kCodeNoDatabase);
    // Starting from a copy passes on the members this window does not edit just as they were read,
    // and leaves m_record untouched if the update fails.
    CCaseRecord changed = m_record;
    // In a read-only window the stored values are sent back and only the lock mark, set after this
    // block, can differ. That is how a locked case gets unlocked.
    if (!m_readOnly) {
        changed.caseFields = m_fields->GetFields();
        changed.externalKey = m_externalKey->text();
        changed.priorityId = m_priority->currentData().toInt();
        changed.isPrivate = m_private->isChecked();
        changed.confidential = m_confidential->isChecked();
    }
    changed.locked = m_locked->isChecked();
    const CRetCode result = database->UpdateCase(changed);
    if (!result)
        return result;
    // Reading the case back resets the modified state and applies a lock that was just set or
    // opened, since fill computes m_readOnly from the new record.
    return Reload();
}

CRetCode CCaseWnd::Reload()
{
    CFennixDatabase *database = m_owner.GetDatabase();
    if (!database)
        return CRetCode::Failure(QStringLiteral("The database is closed."), casedb::kCodeNoDatabase);
    // Read into a local record first, so that a failure leaves m_record and the typed values as
    // they were.
    CCaseRecord record;
    const CRetCode result = database->GetCase(m_record.caseKey, record);
    if (!result)
        return result;
    m_record = record;
    fill();
    fillImages();
    return CRetCode::Success();
}

void CCaseWnd::ReloadImages()
{
    fillImages();
}

void CCaseWnd::CloseDroppingChanges()
{
    // Must be set before close(), which runs closeEvent right away and would otherwise ask about
    // the changes.
    m_dropChanges = true;
    close();
}

QString CCaseWnd::GetUnsavedText() const
{
    if (!IsModified())
        return {};
    QStringList lines;
    // The value "a\nb" of a field "Notes" gives the lines "Notes: a" and "    b". Splitting an
    // empty text still yields one empty part, so takeFirst has something to take and a cleared
    // field shows as "Notes: ".
    const auto add = [&lines](const QString &name, const QString &value) {
        QStringList parts = value.split(QLatin1Char('\n'));
        lines << name + QStringLiteral(": ") + parts.takeFirst();
        for (const QString &part : std::as_const(parts))
            lines << QStringLiteral("    ") + part;
    };
    const auto yesNo = [](bool on) { return on ? QStringLiteral("yes") : QStringLiteral("no"); };
    for (const CControl &typed : m_fields->GetFields()) {
        // Fields are paired by id, not by name or position. One without a stored partner counts as
        // changed.
        const auto stored = std::find_if(m_record.caseFields.cbegin(), m_record.caseFields.cend(),
                                         [&typed](const CControl &field) { return field.GetFieldId() == typed.GetFieldId(); });
        if (stored == m_record.caseFields.cend() || stored->GetValueText() != typed.GetValueText())
            add(typed.GetName(), typed.GetValueText());
    }
    // From here on values are compared one by one instead of trusting m_flagsModified, so a mark
    // switched on and off again is not listed.
    if (m_externalKey->text() != m_record.externalKey)
        add(QStringLiteral("External ID"), m_externalKey->text());
    if (m_priority->currentData().toInt() != m_record.priorityId)
        add(QStringLiteral("Priority"), m_priority->currentText());
    if (m_private->isChecked() != m_record.isPrivate)
        add(m_private->text(), yesNo(m_private->isChecked()));
    if (m_confidential->isChecked() != m_record.confidential)
        add(m_confidential->text(), yesNo(m_confidential->isChecked()));
    if (m_locked->isChecked() != m_record.locked)
        add(m_locked->text(), yesNo(m_locked->isChecked()));
    return lines.join(QLatin1Char('\n'));
}

// The window stays open, with its changes, when the user cancels or when the save asked for fails.
// Any other answer lets it close without saving.
void CCaseWnd::closeEvent(QCloseEvent *event)
{
    if (!m_dropChanges && IsModified()) {
        // chopped(2) removes the " *" that updateTitle has added, as the case is modified whenever
        // this question is asked.
        const auto answer = platform::Prompts::current().messageBox(
            QStringLiteral("%1 has changes that are not saved. Save them?").arg(windowTitle().chopped(2)),
            platform::Prompts::Buttons::YesNoCancel, platform::Prompts::Icon::Question);
        if (answer == platform::Prompts::Button::Cancel) {
            event->ignore();
            return;
        }
        if (answer == platform::Prompts::Button::Yes) {
            const CRetCode saved = Save();
            if (!saved) {
                CDatabaseUI::ShowFailure(saved, QStringLiteral("The case was not saved."));
                event->ignore();
                return;
            }
        }
    }
    event->accept();
    // Reached only when the close was accepted, so the owner does not drop a window that stays
    // open. The record can still be read, because Qt deletes the window after this handler.
    m_owner.caseWindowClosed(m_record.caseKey);
}

void CCaseWnd::SelectImage(const QString &identity)
{
    // Without a match the selection stays as it is. The loop does not stop at a match, so of
    // several images with the same identity the last one ends up selected.
    for (int i = 0; i < m_images.size(); ++i) {
        if (m_images[i].identity == identity)
            m_imageList->setCurrentRow(i);
    }
}

int CCaseWnd::GetSelectedImageKey() const
{
    const QListWidgetItem *item = m_imageList->currentItem();
    return item ? item->data(Qt::UserRole).toInt() : -1;
}

CRetCode CCaseWnd::AddImageFile(const QString &path)
{
    CFennixDatabase *database = m_owner.GetDatabase();
    if (!database)
        return CRetCode::Failure(QStringLiteral("The database is closed."), casedb::kCodeNoDatabase);
    CImageInfo image;
    QString error;
    // The file is read before anything is stored, so an unreadable one leaves the case unchanged.
    if (!image.LoadImage(path, &error))
        return CRetCode::Failure(QStringLiteral("The image %1 could not be read: %2").arg(path, error), casedb::kCodeInvalid);
    int key = -1;
    const CRetCode stored = database->StoreImage(m_record.caseKey, image, QFileInfo(path).fileName(), key);
    if (!stored)
        return stored;
    // The list must be rebuilt first, because SelectImage searches m_images and the new image is
    // not in there before. The selection goes by the image's identity, not by the key just
    // returned.
    ReloadImages();
    SelectImage(image.GetImageID());
    return CRetCode::Success();
}

CRetCode CCaseWnd::RemoveSelectedImage()
{
    // Deletes without asking; onRemoveImage puts the question first. A closed database gives the
    // same failure as a missing selection.
    const int key = GetSelectedImageKey();
    CFennixDatabase *database = m_owner.GetDatabase();
    if (key < 0 || !database)
        return CRetCode::Failure(QStringLiteral("No image is selected."), casedb::kCodeNotFound);
    const CRetCode removed = database->DeleteImage(key);
    if (!removed)
        return removed;
    ReloadImages();
    return CRetCode::Success();
}

void CCaseWnd::OpenSelectedImage()
{
    const int key = GetSelectedImageKey();
    if (key > 0)
        m_owner.sendToFrame("ClickedImage", key);
}

void CCaseWnd::onAddImage()
{
    const QString path = platform::Prompts::current().openFile(
        QStringLiteral("Add image to the case"), QString(),
        QStringLiteral("Images (*.bmp *.dib *.png *.jpg *.jpeg *.jpe *.tif *.tiff);;All files (*)"));
    // With an empty path nothing is added and no message appears.
    if (!path.isEmpty())
        CDatabaseUI::ShowFailure(AddImageFile(path), QStringLiteral("The image was not added."));
}

void CCaseWnd::onRemoveImage()
{
    if (GetSelectedImageKey() < 0)
        return;
    if (platform::Prompts::current().messageBox(QStringLiteral("Remove the selected image and its measurements from the case?"),
                                                platform::Prompts::Buttons::YesNo, platform::Prompts::Icon::Question)
        != platform::Prompts::Button::Yes)
        return;
    CDatabaseUI::ShowFailure(RemoveSelectedImage(), QStringLiteral("The image was not removed."));
}

void CCaseWnd::onHistory()
{
    if (CFennixDatabase *database = m_owner.GetDatabase()) {
        CAuditDlg dialog(*database, this);
        // Has to come before the dialog runs, or it would list the changes of every case the user
        // sees.
        dialog.SetSearchCaseOnly({m_record.caseKey});
        platform::Prompts::current().runDialog(dialog, QStringLiteral("AuditDlg"));
    }
}
