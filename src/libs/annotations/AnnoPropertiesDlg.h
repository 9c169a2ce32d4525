#pragma once

#include "libs/imaging/ColorRef.h"

#include <QDialog>
#include <QString>

#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;

// The values an annotation's settings dialog edits; a value that is not set has no field.
struct AnnoSettings
{
    COLORREF color = 0;
    std::optional<int> thickness;     // image pixels
    std::optional<int> headSize;      // arrows
    std::optional<int> fontSize;      // text height, image pixels
    std::optional<QString> text;      // texts
    std::optional<bool> autoPlacement; // scale bars
    std::optional<int> anchor;        // scale bars, 0..8
};

// The settings dialog of every annotation kind: its colour ("#rrggbb"), and the fields its kind has.
class CAnnoPropertiesDlg : public QDialog
{
    Q_OBJECT
public:
    CAnnoPropertiesDlg(const QString &title, const AnnoSettings &settings, QWidget *parent = nullptr);

    // The values as edited; a colour that does not read keeps the one given.
    AnnoSettings GetSettings() const;

    // Limits of the fields.
    static constexpr int MaxThickness = 100;
    static constexpr int MaxHeadSize = 500;
    static constexpr int MinFontSize = 6;
    static constexpr int MaxFontSize = 500;
    static constexpr int MaxTextLength = 4096;

private:
    void chooseColor();

    AnnoSettings m_settings;
    QLineEdit *m_color = nullptr;
    QSpinBox *m_thickness = nullptr;
    QSpinBox *m_headSize = nullptr;
    QSpinBox *m_fontSize = nullptr;
    QPlainTextEdit *m_text = nullptr;
    QCheckBox *m_autoPlacement = nullptr;
    QComboBox *m_anchor = nullptr;
};
