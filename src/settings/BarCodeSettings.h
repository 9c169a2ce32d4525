#pragma once

#include <QString>

// The bar-code reader that types like a keyboard: whether one is connected, the character that ends a
// scan and the case field that receives the scanned text. Kept in the user's profile; a value that
// reads at construction and writes only in Save.
class CBarCodeSettings
{
public:
    CBarCodeSettings();

    void Load();
    void Save() const;

    int m_bUseBarCodeScanner;      // 0
    QString m_strTerminationString; // "<CR>"
    QString m_strFieldName;         // empty

    bool operator==(const CBarCodeSettings &other) const = default;
};
