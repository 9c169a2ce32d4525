/*
 * Converts between reals and edit text for the settings pages, using the default locale in both
 * directions so that shown text reads back.
 */
#include "measure/MeasurementSettingsPage.h"

#include "platform/Prompts.h"
#include "resources/StringIds.h"

#include <QLineEdit>
#include <QLocale>

#include <cmath>

QString CMeasurementSettingsPage::FormatReal(double value)
{
    return QLocale().toString(value, 'g', 15);
}

bool CMeasurementSettingsPage::ParseReal(const QLineEdit *edit, double *value)
{
    bool ok = false;
    const double read = QLocale().toDouble(edit->text().trimmed(), &ok);
    // "inf" and "nan" can convert successfully, so ok alone would let them through.
    if (!ok || !std::isfinite(read))
        return false;
    *value = read;
    return true;
}

bool CMeasurementSettingsPage::ReadReal(QLineEdit *edit, double *value)
{
    if (ParseReal(edit, value))
        return true;
    platform::Prompts::current().messageBox(IDS_ENTER_NUMBER, platform::Prompts::Buttons::Ok,
                                            platform::Prompts::Icon::Warning);
    edit->setFocus();
    edit->selectAll();
    return false;
}
