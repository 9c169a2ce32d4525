#pragma once

#include <QWidget>

#include <functional>

class QLineEdit;

// A page of the measurement settings sheet. It edits its own copies of settings objects; the sheet
// reads them back after OK. A page marks itself modified when the operator changes something, which
// lets the sheet offer Apply.
class CMeasurementSettingsPage : public QWidget
{
public:
    explicit CMeasurementSettingsPage(QWidget *parent = nullptr)
        : QWidget(parent)
    {
    }

    // False when a field cannot be read; the page has told the operator and holds the focus there.
    virtual bool Validate() { return true; }
    // OK of the sheet: the fields are read into the page's copies.
    virtual void OnOK() {}
    // Apply of the sheet; by default the same as OK.
    virtual void OnApply() { OnOK(); }

    void SetModified(bool modified = true)
    {
        m_bModified = modified;
        if (modified && m_onModified)
            m_onModified();
    }
    bool IsModified() const { return m_bModified; }
    // Told whenever the page marks itself modified.
    void SetModifiedHandler(std::function<void()> handler) { m_onModified = std::move(handler); }

protected:
    // A real as an edit shows it: up to 15 significant digits in the operator's locale.
    static QString FormatReal(double value);
    // Reads a real from an edit; false (value untouched) when the text is no finite number.
    static bool ParseReal(const QLineEdit *edit, double *value);
    // The same; when the text is no finite number, says so, puts the focus there and
    // answers false.
    static bool ReadReal(QLineEdit *edit, double *value);

private:
    bool m_bModified = false;
    std::function<void()> m_onModified;
};
