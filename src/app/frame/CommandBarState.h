#pragma once

#include <QByteArray>
#include <QKeySequence>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// The saved state of the main window's toolbars: where they are and whether they show (the
// window's own layout record), the controls of each toolbar as the operator customised them, and
// the keyboard shortcut of every command.
struct CommandBarState
{
    // The profile section the state is kept under.
    static const QString ProfileName;

    QByteArray layout;
    // Toolbar object name -> its controls in order, command ids with 0 for a separator.
    QMap<QString, QList<int>> controls;
    // Command id -> its shortcuts; a command that is not listed has none.
    QMap<int, QList<QKeySequence>> shortcuts;

    QByteArray toBytes() const;
    // The state in the bytes, or nothing when they are empty or damaged in any part: a state is
    // taken whole or not at all.
    static std::optional<CommandBarState> fromBytes(const QByteArray &bytes);

    // Reads and writes the state in the user's profile.
    static std::optional<CommandBarState> load();
    bool save() const;
};
