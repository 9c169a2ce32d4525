#pragma once

#include "libs/imaging/widgets/DialogPreviewManager.h"
#include "libs/imaging/FilterRegistry.h"
#include "libs/imaging/FilterParameterObjects.h"

#include <QDialog>

#include <memory>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;
class QSlider;

// The parameter dialog of a registered image filter (filterregistry), made from its registration: a
// "Settings" box with a row for each trackbar, choice and check box in the order of the parameters,
// then a box for each radio pair. It holds the filter's value object (FilterParameterObjects.h), whose
// fields its controls edit: the caller fills it before the run and reads it after OK (the view's
// filter commands and the filter's routine step alike); a caption it holds (the number-of-cycles
// object's) is the dialog's title. Every change of a value renews the preview beside the dialog. It
// never changes the working image.
class CFilterTrackbar;

class CFilterParameterDlg : public CDialogPreviewManager
{
    Q_OBJECT
public:
    CFilterParameterDlg(const filterregistry::Filter &filter, QWidget *parent, platform::WindowHandle view = {});
    ~CFilterParameterDlg() override;

    const filterregistry::Filter &GetFilter() const { return m_filter; }
    // The value object the controls edit.
    platform::Serializable &GetObject() { return *m_object; }
    // Its values, in the order of the filter's parameters, and setting them.
    filterregistry::Values GetValues() const;
    void SetValues(const filterregistry::Values &values);

    // The controls, by their parameter's key; null for another kind or key.
    QSlider *GetTrackbar(const char *key) const;
    QString GetReadout(const char *key) const;
    QComboBox *GetChoice(const char *key) const;
    QCheckBox *GetCheck(const char *key) const;
    // The radio button of a pair's value 0 or 1.
    QRadioButton *GetOption(const char *key, int value) const;

protected:
    void OnInitDialog() override;
    void ApplyToPreviewImage(CImageInfo &image) override;
    QString PositionName() const override;

private:
    struct Control;
    const Control *control(const char *key) const;
    // The value object's number of the parameter at index; null for a text.
    int *number(std::size_t index) const;
    // Takes a control's new value and shows it filtered.
    void changed(std::size_t index, int number);
    void enableOptions();

    const filterregistry::Filter &m_filter;
    std::unique_ptr<platform::Serializable> m_object;
    filterregistry::FieldRefs m_refs; // into m_object
    std::vector<Control> m_controls;  // one per parameter
};

// The place of the scale bar a routine burns in: nine buttons, top left (0) to bottom right (8).
class CRulerDlg : public QDialog
{
    Q_OBJECT
public:
    CRulerDlg(const CRulerObject &object, QWidget *parent = nullptr);

    CRulerObject &GetObject() { return m_object; }
    QRadioButton *GetPositionButton(int position) const;

    void accept() override;

private:
    CRulerObject m_object;
    QButtonGroup *m_positions;
};
