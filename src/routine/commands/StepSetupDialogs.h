#pragma once

#include "routine/commands/StepSetupParams.h"

#include <QDialog>
#include <QString>

#include <utility>
#include <vector>

class QLineEdit;
class QListWidget;

// Two small setup dialogs of steps, as data carriers: the step hands its values over (the public
// member, or its parameter struct), runs the dialog and takes them back after OK. Neither checks what is typed; the step checks it when it
// runs.

// "Load image from Case": the number of the case image to load, as typed (it may hold variables).
class CLoadImageFromCaseDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CLoadImageFromCaseDlg(QWidget *parent = nullptr);

    QString m_strText;

    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLineEdit *m_edit = nullptr;
};

// "Interactive measurment": the measurement type among the offered ones and the instruction shown when
// the step runs. OK with no type chosen gives type -1.
class CSetupInteractiveMeasurmentDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CSetupInteractiveMeasurmentDlg(const InteractiveMeasureParams &values, QWidget *parent = nullptr);

    // The values, to be read after OK.
    const InteractiveMeasureParams &GetValues() const { return m_values; }

    // Offers a type under its name. The list shows the types in the order of the system's hash map of
    // 17 buckets (the offering order is not kept), which routines' users know.
    void AddType(int type, const QString &name);
    // The offered types in the list's order.
    std::vector<int> GetListedTypes() const;

    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    InteractiveMeasureParams m_values;
    std::vector<std::pair<int, QString>> m_offered; // in offering order
    QLineEdit *m_edit = nullptr;
    QListWidget *m_list = nullptr;
};

class QComboBox;
class QSpinBox;

class CSelectBitplaneCtrl;

// "Edit the Manual Edit Bitplane Command": the bitplane tool (0 pen ... 6 select and move) from a
// list, the bitplane as a one-bit mask from the single-choice picker, and the instruction shown while
// the operator edits.
class CSetBitplaneOperatorDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CSetBitplaneOperatorDlg(QWidget *parent = nullptr);

    int m_nTool = 0;
    int m_nBitplaneMask = 1;
    QString m_strInstruction;

    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

    CSelectBitplaneCtrl *GetPicker() const { return m_picker; }

private:
    QListWidget *m_tool = nullptr;
    CSelectBitplaneCtrl *m_picker = nullptr;
    QLineEdit *m_instruction = nullptr;
    bool m_started = false;
};
