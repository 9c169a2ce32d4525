// Images of cases, their overlays and the export permission of CFennixDatabase.

#include "libs/casedb/FennixDetail.h"

#include "libs/imaging/ImageInfo.h"
#include "libs/imaging/OpenCvCodecs.h"
#include "libs/util/Uuid.h"
#include "platform/Archive.h"
#include "platform/Serializable.h"

#include <QDateTime>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <vector>

using namespace casedb;
using namespace casedb::detail;

namespace {

// Previews are at most this many pixels a side.
constexpr int kPreviewSize = 256;

// Returns an empty array both for empty pixels and when the codec fails, so a caller tests the
// result with isEmpty() and needs no separate error flag.
QByteArray encode(const cv::Mat &pixels, const char *extension, const std::vector<int> &parameters)
{
    std::vector<uchar> buffer;
    if (pixels.empty() || !opencvcodecs::imencode(extension, pixels, buffer, parameters))
        return {};
    // The QByteArray copies the bytes, which it must, because buffer is destroyed on return.
    return QByteArray(reinterpret_cast<const char *>(buffer.data()), qsizetype(buffer.size()));
}

// Counterpart of encode(): an empty Mat stands for empty or unreadable bytes, and the loading
// methods turn it into an error through SetPixels().
cv::Mat decode(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return {};
    // This header wraps the array's memory without copying it, so bytes has to outlive raw. The
    // const_cast is there because the constructor takes a non-const pointer; decoding only reads
    // the data.
    const cv::Mat raw(1, int(bytes.size()), CV_8UC1, const_cast<char *>(bytes.constData()));
    return opencvcodecs::imdecode(raw, cv::IMREAD_COLOR);
}

// Scales by the longer side so that the aspect ratio is kept: 1024 x 512 gives a scale of 0.25 and
// a preview of 256 x 128.
cv::Mat previewOf(const cv::Mat &pixels)
{
    const int longest = std::max(pixels.cols, pixels.rows);
    // An image that already fits is not enlarged. The returned Mat shares its pixels with the
    // argument, so a caller must not write into it.
    if (longest <= kPreviewSize)
        return pixels;
    const double scale = double(kPreviewSize) / longest;
    cv::Mat small;
    // The lower bound of 1 matters for very narrow images: 2048 x 4 has a scale of 0.125, its
    // height of 0.5 is cut to 0, and cv::resize refuses an empty target size.
    cv::resize(pixels, small, cv::Size(std::max(1, int(pixels.cols * scale)), std::max(1, int(pixels.rows * scale))), 0, 0,
               cv::INTER_AREA);
    return small;
}

// The flag is needed next to the number because 0 is itself a valid time, the start of 1970.
// StoreImage binds NULL when the flag is set and ignores the 0.
qint64 secondsOrNull(const QDateTime &time, bool *isNull)
{
    *isNull = !time.isValid();
    return time.isValid() ? time.toSecsSinceEpoch() : 0;
}

// The image data columns, as stored and as read back.
const QString kDataColumns = QStringLiteral("identity, unit, magnification, zoom_text, pixel_size, xy_ratio, scale_factor, "
                                            "title, info_text, exif, device_name, picture_taken, picture_digitized");
// Has to equal the number of names in kDataColumns, since the placeholder lists are sized from it.
// A new column also needs a value in StoreImage's bindData and a line in readData, both at the
// same place in the order.
constexpr int kDataColumnCount = 13;

// Here first is the index of identity in the row, and the other twelve columns must follow in the
// order of kDataColumns. With first = 2, as in LoadImage, unit is column 3 and picture_digitized
// is column 14.
void readData(const Statement &row, int first, CImageInfo &image)
{
    image.SetImageID(row.text(first));
    image.SetUnit(row.text(first + 1));
    image.SetMagnification(row.text(first + 2));
    image.SetZoomText(row.text(first + 3));
    image.SetPixelSize(row.real(first + 4));
    image.SetXYRatio(row.real(first + 5));
    image.SetScaleFactor(row.real(first + 6));
    image.SetTitle(row.text(first + 7));
    image.SetInfoText(row.text(first + 8));
    image.SetEXIF(row.text(first + 9));
    image.SetDeviceName(row.text(first + 10));
    // NULL becomes an invalid QDateTime, the reverse of secondsOrNull(), so a missing time does
    // not come back as 1970.
    image.SetPictureTaken(row.isNull(first + 11) ? QDateTime() : QDateTime::fromSecsSinceEpoch(row.int64(first + 11)));
    image.SetPictureDigitilized(row.isNull(first + 12) ? QDateTime() : QDateTime::fromSecsSinceEpoch(row.int64(first + 12)));
}

// The annotations the annotation library can store, as one archive; empty when there are none.
QByteArray overlayOf(const CImageInfo &image)
{
    // Borrowed pointers: the image keeps ownership of its annotations and must stay unchanged
    // until the archive is written.
    std::vector<const platform::Serializable *> storable;
    for (const auto &annotation : image.GetAnnotations()) {
        // Annotations that are not Serializable are left out here, before counting, so that the
        // count written below matches the objects that follow it.
        if (const auto *object = dynamic_cast<const platform::Serializable *>(annotation.get()))
            storable.push_back(object);
    }
    if (storable.empty())
        return {};
    QByteArray bytes;
    const bool written = platform::writeArchiveBytes(&bytes, [&storable](platform::Archive &archive) {
        archive.writeCount(storable.size());
        for (const platform::Serializable *object : storable)
            archive.writeObject(object);
    });
    return written ? bytes : QByteArray();
}

// Reads an overlay into the image's annotation list; a damaged overlay adds nothing.
void readOverlay(const QByteArray &bytes, CImageInfo &image)
{
    if (bytes.isEmpty())
        return;
    // Annotations are gathered here first and handed to the image after the whole archive has been
    // read. Adding them inside the loop would leave part of a damaged overlay in the image.
    std::vector<std::unique_ptr<CAnnotation>> annotations;
    const bool read = platform::readArchiveBytes(bytes, [&annotations](platform::Archive &archive) {
        // Each object read is owned by a unique_ptr of its own. A reference back to an earlier
        // object would give one object two owners and delete it twice.
        archive.setRefuseBackReferences(true);
        const quint64 count = archive.readCount();
        for (quint64 i = 0; i < count; ++i) {
            std::unique_ptr<platform::Serializable> object(archive.readObject());
            auto *annotation = dynamic_cast<CAnnotation *>(object.get());
            // An object of another type is skipped, and the unique_ptr deletes it at the end of
            // this pass.
            if (!annotation)
                continue;
            // Both pointers name the same object, so the first owner has to let go when the list
            // takes over. This comes after the type check because a skipped object must keep its
            // owner.
            object.release();
            annotations.emplace_back(annotation);
        }
    });
    if (!read)
        return;
    for (auto &annotation : annotations)
        image.AddAnnotation(std::move(annotation));
}

} // namespace

// Stores the image as a new row, or over its old row when this case already holds the same
// identity. Access is checked once before the costly encoding and once more under the case's lock;
// row, position, case update and audit entry then share one transaction.
CRetCode CFennixDatabase::StoreImage(int caseKey, const CImageInfo &image, const QString &name, int &imageKey)
{
    // Set first, so that a refusal before the row is written leaves the caller with -1 and not
    // with a key from an earlier call.
    imageKey = -1;
    CaseRow row;
    if (CRetCode result = accessCase(caseKey, RightWrite, row); !result)
        return result;
    if (row.locked)
        return CRetCode::Failure(QStringLiteral("The case is locked."), kCodeLocked);
    if (image.IsEmpty())
        return CRetCode::Failure(QStringLiteral("There is no image to store."), kCodeInvalid);
    // The limit is 200 * 5 = 1000 characters; a name of exactly 1000 still passes.
    if (name.size() > kMaxNameLength * 5)
        return CRetCode::Failure(QStringLiteral("The image name is too long."), kCodeInvalid);
    // PNG is lossless, so encoding does not degrade the stored pixels, while the preview can
    // afford JPEG's losses. Both are encoded before the transaction starts, which keeps this slow
    // work out of the time the case is locked.
    const QByteArray pixels = encode(image.mat(), ".png", {cv::IMWRITE_PNG_COMPRESSION, 3});
    const QByteArray preview = encode(previewOf(image.mat()), ".jpg", {cv::IMWRITE_JPEG_QUALITY, 85});
    if (pixels.isEmpty())
        return CRetCode::Failure(QStringLiteral("The image could not be encoded."), kCodeStorage);

    QSqlDatabase database = sqlDatabase();
    Transaction transaction(database);
    if (!transaction.isOpen())
        return transaction.failure();
    // Numbered under the case's lock, so that sessions storing into one case take turns; the rights
    // and the lock are checked again now that nobody changes them until the commit.
    if (CRetCode result = lockCase(caseKey); !result)
        return result;
    if (CRetCode result = accessCase(caseKey, RightWrite, row); !result)
        return result;
    if (row.locked)
        return CRetCode::Failure(QStringLiteral("The case is locked."), kCodeLocked);
    // An image without an identity gets a fresh one. From here on the local identity is the one
    // that counts, as it may be replaced again below; the caller's image is const and keeps its
    // own.
    QString identity = image.GetImageID().isEmpty() ? CreateUUID() : image.GetImageID();
    Statement existing(database, QStringLiteral("SELECT id, case_key FROM images WHERE identity = ?"));
    existing.bind(identity);
    if (!existing.exec())
        return existing.failure(QStringLiteral("Looking for the image"));
    // Stays -1 unless the identity is found in this very case. If identity A is row 12 of case 5,
    // storing into case 5 updates row 12, while storing into case 6 inserts a new row under a new
    // identity.
    int replaced = -1;
    if (existing.next()) {
        if (existing.integer(1) == caseKey)
            replaced = existing.integer(0);
        else
            identity = CreateUUID(); // stored in another case already: this case gets a copy of its own
    }
    bool takenNull = false;
    bool digitizedNull = false;
    const qint64 taken = secondsOrNull(image.GetPictureTaken(), &takenNull);
    const qint64 digitized = secondsOrNull(image.GetPictureDigitilized(), &digitizedNull);
    // Binds the thirteen values of kDataColumns in their order. Update and insert both call it
    // before binding anything else, because their column lists begin with those names.
    auto bindData = [&](Statement &statement) {
        statement.bind(identity).bind(image.GetUnit()).bind(image.GetMagnification()).bind(image.GetZoomText())
            .bind(image.GetPixelSize()).bind(image.GetXYRatio()).bind(image.GetScaleFactor()).bind(image.GetTitle())
            .bind(image.GetInfoText()).bind(image.GetEXIF()).bind(image.GetDeviceName());
        // A missing time still has to take up its placeholder; leaving it out would shift every
        // later value by one column.
        takenNull ? statement.bindNull() : statement.bind(taken);
        digitizedNull ? statement.bindNull() : statement.bind(digitized);
    };
    const QByteArray overlay = overlayOf(image);
    if (replaced >= 0) {
        // The added 8 covers name to overlay, 21 placeholders in all, and the id in the WHERE
        // clause is bound last. Columns not named here, such as position, case_key and withheld,
        // keep their values when an image is replaced.
        Statement update(database, QStringLiteral("UPDATE images SET (%1, name, stored_at, stored_by, width, height, pixels, "
                                                  "preview, overlay) = (%2) WHERE id = ?")
                                       .arg(kDataColumns, placeholders(kDataColumnCount + 8)));
        bindData(update);
        update.bind(name).bind(now()).bind(m_user.m_nId).bind(image.GetWidth()).bind(image.GetHeight()).bind(pixels)
            .bind(preview).bind(overlay).bind(replaced);
        if (!update.exec())
            return update.failure(QStringLiteral("Storing the image"));
        imageKey = replaced;
    } else {
        // New images go to the end: positions 0, 1 and 4 give 5, so gaps are not filled. In a case
        // without images MAX yields NULL and COALESCE makes the first position 0.
        Statement position(database, QStringLiteral("SELECT COALESCE(MAX(position) + 1, 0) FROM images WHERE case_key = ?"));
        position.bind(caseKey);
        if (!position.exec() || !position.next())
            return position.failure(QStringLiteral("Numbering the image"));
        const int next = position.integer(0);
        // The added 10 is the update's 8 plus case_key and position, 23 placeholders in all.
        // RETURNING hands back the new id as a result row, hence the next() after exec().
        Statement insert(database, QStringLiteral("INSERT INTO images (%1, name, stored_at, stored_by, width, height, pixels, "
                                                  "preview, overlay, case_key, position) VALUES (%2) RETURNING id")
                                       .arg(kDataColumns, placeholders(kDataColumnCount + 10)));
        bindData(insert);
        insert.bind(name).bind(now()).bind(m_user.m_nId).bind(image.GetWidth()).bind(image.GetHeight()).bind(pixels)
            .bind(preview).bind(overlay).bind(caseKey).bind(next);
        if (!insert.exec() || !insert.next())
            return insert.failure(QStringLiteral("Storing the image"));
        imageKey = insert.integer(0);
    }
    // Done inside the transaction, as is the audit entry, so that the image, the change to its
    // case and the record of it are committed together.
    if (CRetCode touched = touchCase(caseKey); !touched)
        return touched;
    if (CRetCode written = audit(caseKey, QStringLiteral("image stored"), name); !written) {
        imageKey = -1;
        return written;
    }
    // When the commit fails the key is taken back, since it would name a row that was not stored.
    if (!transaction.commit()) {
        imageKey = -1;
        return transaction.failure();
    }
    return CRetCode::Success();
}

// Lists the images without loading pixels, previews or overlays. One access check on the case
// covers all rows; withheld images are listed too, with their flag set, and it is left to the
// caller to act on it.
CRetCode CFennixDatabase::GetCaseImages(int caseKey, QList<CDatabaseImageInfo> &images)
{
    images.clear();
    CaseRow row;
    if (CRetCode result = accessCase(caseKey, RightRead, row); !result)
        return result;
    // The id breaks ties, so that images with equal positions still come in a fixed order.
    Statement read(sqlDatabase(), QStringLiteral("SELECT id, case_key, identity, name, position, stored_at, stored_by, width, "
                                                 "height, withheld FROM images WHERE case_key = ? ORDER BY position, id"));
    read.bind(caseKey);
    if (!read.exec())
        return read.failure(QStringLiteral("Reading the case's images"));
    while (read.next()) {
        CDatabaseImageInfo info;
        info.imageKey = read.integer(0);
        info.caseKey = read.integer(1);
        info.identity = read.text(2);
        info.name = read.text(3);
        info.position = read.integer(4);
        info.stored = read.int64(5);
        info.storedBy = read.key(6);
        info.width = read.integer(7);
        info.height = read.integer(8);
        info.withheld = read.flag(9);
        images.append(info);
    }
    return CRetCode::Success();
}

// Puts the visibility condition into the query itself, so an image that does not exist and one the
// user may not see give the same answer. The other image methods reach this check through
// accessImage().
CRetCode CFennixDatabase::GetImageSecurityInfo(int imageKey, CImageSecurityInfo &info)
{
    if (CRetCode session = checkSession(); !session)
        return session;
    // Placeholders are filled by position: the image key comes first because its condition stands
    // before the visibility condition, whose values visibleCases() adds behind it.
    QVariantList values{imageKey};
    const QString visible = visibleCases(QStringLiteral("c"), values);
    Statement read(sqlDatabase(), QStringLiteral("SELECT i.id, i.case_key, c.department_id, c.owner_id, c.is_private, "
                                                 "c.confidential, c.locked, i.withheld FROM images i "
                                                 "JOIN cases c ON c.case_key = i.case_key WHERE i.id = ? AND ")
                                      + visible);
    read.bindAll(values);
    if (!read.exec())
        return read.failure(QStringLiteral("Reading the image's security"));
    if (!read.next())
        return CRetCode::Failure(QStringLiteral("There is no image %1, or you may not see it.").arg(imageKey), kCodeNotFound);
    info.imageKey = read.integer(0);
    info.caseKey = read.integer(1);
    info.departmentId = read.integer(2);
    info.ownerId = read.integer(3);
    info.privateCase = read.flag(4);
    info.confidential = read.flag(5);
    info.locked = read.flag(6);
    info.withheld = read.flag(7);
    return CRetCode::Success();
}

// Checks in the order visibility, role, lock, so a user who may not see the image learns nothing
// about its department or lock. The caseKey pointer is optional and is written on success alone.
CRetCode CFennixDatabase::accessImage(int imageKey, quint32 right, int *caseKey)
{
    CImageSecurityInfo info;
    if (CRetCode result = GetImageSecurityInfo(imageKey, info); !result)
        return result;
    if (!HasRightIn(info.departmentId, right))
        return CRetCode::Failure(QStringLiteral("Your role in this image's department does not allow this."), kCodeAccessDenied);
    // A lock stops changes but not reading, so images of a locked case can still be loaded.
    if (right != RightRead && info.locked)
        return CRetCode::Failure(QStringLiteral("The image's case is locked."), kCodeLocked);
    if (caseKey)
        *caseKey = info.caseKey;
    return CRetCode::Success();
}

// Fills a local image and moves it out at the end, so that the caller's image is untouched when a
// step fails.
CRetCode CFennixDatabase::LoadImage(int imageKey, CImageInfo &image)
{
    if (CRetCode result = accessImage(imageKey, RightRead); !result)
        return result;
    Statement read(sqlDatabase(), QStringLiteral("SELECT pixels, overlay, %1 FROM images WHERE id = ?").arg(kDataColumns));
    read.bind(imageKey);
    if (!read.exec() || !read.next())
        return read.failure(QStringLiteral("Reading the image"));
    CImageInfo loaded;
    if (!loaded.SetPixels(decode(read.blob(0))))
        return CRetCode::Failure(QStringLiteral("The stored image %1 is damaged.").arg(imageKey), kCodeStorage);
    // The data columns start at 2, behind pixels and overlay.
    readData(read, 2, loaded);
    readOverlay(read.blob(1), loaded);
    image = std::move(loaded);
    return CRetCode::Success();
}

// Works like LoadImage() on the small stored copy and leaves out the overlay. The data columns are
// passed on as stored: pixel_size, for one, is not rescaled to the preview's dimensions.
CRetCode CFennixDatabase::LoadPreviewImage(int imageKey, CImageInfo &image)
{
    if (CRetCode result = accessImage(imageKey, RightRead); !result)
        return result;
    Statement read(sqlDatabase(), QStringLiteral("SELECT preview, %1 FROM images WHERE id = ?").arg(kDataColumns));
    read.bind(imageKey);
    if (!read.exec() || !read.next())
        return read.failure(QStringLiteral("Reading the preview"));
    CImageInfo loaded;
    if (!loaded.SetPixels(decode(read.blob(0))))
        return CRetCode::Failure(QStringLiteral("The preview of image %1 is damaged.").arg(imageKey), kCodeStorage);
    readData(read, 1, loaded);
    image = std::move(loaded);
    return CRetCode::Success();
}

// Delivers the descriptive data and the storage data of one image without decoding pixels.
CRetCode CFennixDatabase::GetImageInfo(int imageKey, CImageInfo &data, CDatabaseImageInfo &info)
{
    if (CRetCode result = accessImage(imageKey, RightRead); !result)
        return result;
    Statement read(sqlDatabase(), QStringLiteral("SELECT id, case_key, name, position, stored_at, stored_by, width, height, "
                                                 "withheld, %1 FROM images WHERE id = ?")
                                      .arg(kDataColumns));
    read.bind(imageKey);
    if (!read.exec() || !read.next())
        return read.failure(QStringLiteral("Reading the image's data"));
    info.imageKey = read.integer(0);
    info.caseKey = read.integer(1);
    info.name = read.text(2);
    info.position = read.integer(3);
    info.stored = read.int64(4);
    info.storedBy = read.key(5);
    info.width = read.integer(6);
    info.height = read.integer(7);
    info.withheld = read.flag(8);
    // Column 9 is the first name of kDataColumns, so identity is read here and once more by
    // readData() from the same place.
    info.identity = read.text(9);
    readData(read, 9, data);
    return CRetCode::Success();
}

// Returns 0 for an empty identity, a missing session, a failed query and an image that is unknown
// or not visible; the caller cannot tell these apart.
int CFennixDatabase::GetImageKey(const QString &identity)
{
    if (identity.isEmpty() || !checkSession())
        return 0;
    QVariantList values{identity};
    const QString visible = visibleCases(QStringLiteral("c"), values);
    Statement read(sqlDatabase(), QStringLiteral("SELECT i.id FROM images i JOIN cases c ON c.case_key = i.case_key "
                                                 "WHERE i.identity = ? AND ")
                                      + visible);
    read.bindAll(values);
    return read.exec() && read.next() ? read.integer(0) : 0;
}

// The && order matters: the security data is asked for once a key was found, and info.caseKey is
// used once that call succeeded. Otherwise the result is 0, as in GetImageKey().
int CFennixDatabase::GetCaseOfImage(const QString &identity)
{
    const int key = GetImageKey(identity);
    CImageSecurityInfo info;
    return key > 0 && GetImageSecurityInfo(key, info) ? info.caseKey : 0;
}

// Needs the write right and an unlocked case. The case key is fetched up front because the case
// update and the audit entry need it after the image row is gone.
CRetCode CFennixDatabase::DeleteImage(int imageKey)
{
    int caseKey = -1;
    if (CRetCode result = accessImage(imageKey, RightWrite, &caseKey); !result)
        return result;
    QSqlDatabase database = sqlDatabase();
    Transaction transaction(database);
    if (!transaction.isOpen())
        return transaction.failure();
    // Measurements refer to the image by identity, which is looked up in the images row. They must
    // therefore go first; with the row deleted the subquery would find nothing and the
    // measurements would stay behind.
    Statement measurements(database, QStringLiteral("DELETE FROM measurements WHERE image_identity = "
                                                    "(SELECT identity FROM images WHERE id = ?)"));
    measurements.bind(imageKey);
    Statement remove(database, QStringLiteral("DELETE FROM images WHERE id = ?"));
    remove.bind(imageKey);
    if (!measurements.exec() || !remove.exec())
        return remove.failure(QStringLiteral("Deleting the image"));
    if (CRetCode touched = touchCase(caseKey); !touched)
        return touched;
    if (CRetCode written = audit(caseKey, QStringLiteral("image deleted"), QString::number(imageKey)); !written)
        return written;
    return transaction.commit() ? CRetCode::Success() : transaction.failure();
}

// Sets a flag on the row and leaves pixels and data alone, so it can be undone with the opposite
// value. The audit text differs by direction.
CRetCode CFennixDatabase::SetImageWithheld(int imageKey, bool withheld)
{
    int caseKey = -1;
    if (CRetCode result = accessImage(imageKey, RightWrite, &caseKey); !result)
        return result;
    QSqlDatabase database = sqlDatabase();
    Transaction transaction(database);
    if (!transaction.isOpen())
        return transaction.failure();
    Statement update(database, QStringLiteral("UPDATE images SET withheld = ? WHERE id = ?"));
    update.bind(withheld).bind(imageKey);
    if (!update.exec())
        return update.failure(QStringLiteral("Changing the image"));
    if (CRetCode written = audit(caseKey, withheld ? QStringLiteral("image withheld") : QStringLiteral("image shown"),
                                 QString::number(imageKey));
        !written)
        return written;
    return transaction.commit() ? CRetCode::Success() : transaction.failure();
}

// Replaces the stored annotations as a whole with those of the given image; its pixels and other
// data are not written.
CRetCode CFennixDatabase::SaveImageOverlay(int imageKey, const CImageInfo &image)
{
    int caseKey = -1;
    if (CRetCode result = accessImage(imageKey, RightWrite, &caseKey); !result)
        return result;
    const QByteArray overlay = overlayOf(image);
    QSqlDatabase database = sqlDatabase();
    Transaction transaction(database);
    if (!transaction.isOpen())
        return transaction.failure();
    Statement update(database, QStringLiteral("UPDATE images SET overlay = ? WHERE id = ?"));
    // No annotations are stored as NULL. The QVariant carries the byte array type without a value,
    // so the placeholder is still filled and the key stays second.
    if (overlay.isEmpty())
        update.bind(QVariant(QMetaType::fromType<QByteArray>()));
    else
        update.bind(overlay);
    update.bind(imageKey);
    if (!update.exec())
        return update.failure(QStringLiteral("Storing the overlay"));
    if (CRetCode written = audit(caseKey, QStringLiteral("overlay stored"), QString::number(imageKey)); !written)
        return written;
    return transaction.commit() ? CRetCode::Success() : transaction.failure();
}

// ---- Export -------------------------------------------------------------------------------------

CRetCode CFennixDatabase::exportPermission(const QList<int> &imageKeys, const QString &reason, bool)
{
    if (CRetCode session = checkSession(); !session)
        return session;
    // Drops duplicates and keys below 1, so {7, 0, 7, 9} becomes {7, 9}. The placeholder list is
    // sized from this list, not from the argument.
    QList<int> keys;
    for (int key : imageKeys) {
        if (key > 0 && !keys.contains(key))
            keys << key;
    }
    if (keys.isEmpty())
        return CRetCode::Success();
    QVariantList values;
    // Here the visibility values come before the keys, the reverse of GetImageSecurityInfo(),
    // because the condition stands in the select list, ahead of the IN list.
    const QString visible = visibleCases(QStringLiteral("c"), values);
    for (int key : keys)
        values << key;
    // Visibility is read as a column and not used as a filter. A filter would silently drop a
    // hidden image, and the rest would pass as if it had not been asked for.
    Statement read(sqlDatabase(), QStringLiteral("SELECT i.id, c.case_key, c.department_id, CASE WHEN %1 THEN 1 ELSE 0 END "
                                                 "FROM images i JOIN cases c ON c.case_key = i.case_key WHERE i.id IN (%2)")
                                      .arg(visible, placeholders(keys.size())));
    read.bindAll(values);
    if (!read.exec())
        return read.failure(QStringLiteral("Checking the export permission"));
    QList<int> cases;
    // One refused image refuses the whole request, and this is settled before any case is marked
    // or audited.
    while (read.next()) {
        if (!read.flag(3))
            return CRetCode::Failure(QStringLiteral("You may not see one of these images, so it may not leave the program."),
                                     kCodeAccessDenied);
        if (!HasRightIn(read.integer(2), RightExport))
            return CRetCode::Failure(QStringLiteral("Your role does not allow images of case %1 to leave the program.").arg(read.integer(1)),
                                     kCodeAccessDenied);
        // Several images of one case count once, so the case is locked, marked and audited a
        // single time.
        if (!cases.contains(read.integer(1)))
            cases << read.integer(1);
    }
    // Cases are locked in one order by every session, so that no two wait for each other in a circle.
    std::sort(cases.begin(), cases.end());
    QSqlDatabase database = sqlDatabase();
    Transaction transaction(database);
    if (!transaction.isOpen())
        return transaction.failure();
    for (int caseKey : std::as_const(cases)) {
        if (CRetCode locked = lockCase(caseKey); !locked)
            return locked;
        Statement mark(database, QStringLiteral("UPDATE cases SET exported = 1 WHERE case_key = ?"));
        mark.bind(caseKey);
        if (!mark.exec())
            return mark.failure(QStringLiteral("Marking the case exported"));
        if (CRetCode written = audit(caseKey, QStringLiteral("export"), reason); !written)
            return written;
    }
    return transaction.commit() ? CRetCode::Success() : transaction.failure();
}

// More than a query: on success the cases of the images found are marked as exported and the
// reason goes into their audit entries. Call it when images are really about to leave, not to
// decide whether a button is enabled.
CRetCode CFennixDatabase::CheckExportPermission(const QList<int> &imageKeys, const QString &reason)
{
    return exportPermission(imageKeys, reason, true);
}

// Translates identities into keys and leaves the decision, the marking and the auditing to
// exportPermission().
CRetCode CFennixDatabase::CheckExportPermissionByIdentity(const QStringList &identities, const QString &reason)
{
    // Checked here as well because the lookup below reads the database before exportPermission()
    // makes its own check.
    if (CRetCode session = checkSession(); !session)
        return session;
    QStringList wanted;
    for (const QString &identity : identities) {
        if (!identity.isEmpty() && !wanted.contains(identity))
            wanted << identity;
    }
    if (wanted.isEmpty())
        return CRetCode::Success();
    // Deliberately without a visibility condition: hidden images have to reach exportPermission(),
    // which refuses them, and would be lost if filtered here.
    Statement read(sqlDatabase(), QStringLiteral("SELECT id FROM images WHERE identity IN (%1)").arg(placeholders(wanted.size())));
    for (const QString &identity : wanted)
        read.bind(identity);
    if (!read.exec())
        return read.failure(QStringLiteral("Looking up the images"));
    QList<int> keys;
    while (read.next())
        keys << read.integer(0);
    return exportPermission(keys, reason, false);
}
