#pragma once

#include "settings/BitplaneSettings.h"

#include <QWidget>

#include <array>

class QLineEdit;

// "Name Bitplanes": the 16 bitplane names, each beside a swatch of its plane's overlay colour. The
// caller fills m_settings, puts the page into a sheet and reads m_settings back after OK (OnOK).
class CBitplanePropertiesDlg : public QWidget
{
    Q_OBJECT
public:
    explicit CBitplanePropertiesDlg(QWidget *parent = nullptr);

    CBitplaneSettings m_settings;

    // The names into the fields (on first show) and back (OnOK).
    void OnOK();
    // The swatch of plane i (0..15): a sunken, disabled box painted in the plane's colour.
    QWidget *GetSwatch(int index) const;

    // Runs the page alone in a sheet titled "&Bitplanes"; true on OK, with `names` then replaced.
    static bool RunSheet(CBitplaneSettings &names, QWidget *parent);

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::array<QLineEdit *, 16> m_names{};
    std::array<QWidget *, 16> m_swatches{};
    bool m_started = false;
};
