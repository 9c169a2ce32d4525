/*
 * Turns the toolbar state into a compact, versioned JSON document and back, and keeps it in the
 * profile store as one binary value. Saving runs through toBytes; loading hands the stored bytes
 * to fromBytes, which checks each part as it reads and gives up at the first mismatch, so a
 * half-read state is not returned. The two directions mirror each other: a key or encoding changed
 * in one has to change in the other, with a new format version.
 */
#include "app/frame/CommandBarState.h"

#include "platform/ProfileStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr int kFormatVersion = 1;
constexpr int kHighestCommand = 0xFFFF;
const QString kStateKey = QStringLiteral("State");

// A command id as the state holds it: a whole number from 0 (a separator) to the highest command.
std::optional<int> commandOf(const QJsonValue &value)
{
    // isDouble is true for JSON numbers alone, so a number in quotes such as "12" is refused.
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    const int id = int(number);
    // Converting back exposes a fraction: 12.5 becomes 12, which no longer equals 12.5. 65535
    // still passes the range test, 65536 does not.
    if (double(id) != number || id < 0 || id > kHighestCommand)
        return std::nullopt;
    return id;
}

} // namespace

const QString CommandBarState::ProfileName = QStringLiteral("Lumaxis2024Toolbars");

QByteArray CommandBarState::toBytes() const
{
    QJsonObject bars;
    for (auto it = controls.cbegin(); it != controls.cend(); ++it) {
        QJsonArray ids;
        for (int id : it.value())
            ids.append(id);
        bars.insert(it.key(), ids);
    }
    QJsonObject keys;
    // Leave empty key sequences out of the shortcuts: fromBytes refuses one, and the whole state
    // with it.
    for (auto it = shortcuts.cbegin(); it != shortcuts.cend(); ++it) {
        QJsonArray texts;
        for (const QKeySequence &key : it.value())
            texts.append(key.toString(QKeySequence::PortableText));
        keys.insert(QString::number(it.key()), texts);
    }
    QJsonObject root;
    root.insert(QStringLiteral("version"), kFormatVersion);
    root.insert(QStringLiteral("layout"), QString::fromLatin1(layout.toBase64()));
    root.insert(QStringLiteral("toolbars"), bars);
    root.insert(QStringLiteral("shortcuts"), keys);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

std::optional<CommandBarState> CommandBarState::fromBytes(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    // A missing version reads as -1 and is refused like a foreign one, so raising kFormatVersion
    // discards the states saved before.
    if (root.value(QStringLiteral("version")).toInt(-1) != kFormatVersion)
        return std::nullopt;

    CommandBarState state;
    const QJsonValue layout = root.value(QStringLiteral("layout"));
    if (!layout.isString())
        return std::nullopt;
    // The default decoding skips characters outside the alphabet and would yield a wrong layout;
    // this option makes them an error.
    const auto decoded = QByteArray::fromBase64Encoding(layout.toString().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    state.layout = *decoded;

    const QJsonValue bars = root.value(QStringLiteral("toolbars"));
    if (!bars.isObject())
        return std::nullopt;
    const QJsonObject barObject = bars.toObject();
    for (auto it = barObject.constBegin(); it != barObject.constEnd(); ++it) {
        if (!it.value().isArray())
            return std::nullopt;
        QList<int> ids;
        for (const QJsonValue &value : it.value().toArray()) {
            const std::optional<int> id = commandOf(value);
            if (!id)
                return std::nullopt;
            ids.append(*id);
        }
        state.controls.insert(it.key(), ids);
    }

    const QJsonValue keys = root.value(QStringLiteral("shortcuts"));
    if (!keys.isObject())
        return std::nullopt;
    const QJsonObject keyObject = keys.toObject();
    for (auto it = keyObject.constBegin(); it != keyObject.constEnd(); ++it) {
        bool isNumber = false;
        const int id = it.key().toInt(&isNumber);
        // JSON object keys are text, so the id is parsed back from it. Unlike in a toolbar's list,
        // 0 is refused here, since a separator has no shortcut.
        if (!isNumber || id <= 0 || id > kHighestCommand || !it.value().isArray())
            return std::nullopt;
        QList<QKeySequence> sequences;
        for (const QJsonValue &value : it.value().toArray()) {
            // A key that does not read back as written is not one this program saved.
            const QString text = value.toString();
            const QKeySequence key = QKeySequence::fromString(text, QKeySequence::PortableText);
            if (!value.isString() || key.isEmpty() || key.toString(QKeySequence::PortableText) != text)
                return std::nullopt;
            sequences.append(key);
        }
        state.shortcuts.insert(id, sequences);
    }
    return state;
}

std::optional<CommandBarState> CommandBarState::load()
{
    return fromBytes(platform::ProfileStore::instance().readBinary(ProfileName, kStateKey));
}

bool CommandBarState::save() const
{
    return platform::ProfileStore::instance().writeBinary(ProfileName, kStateKey, toBytes());
}
