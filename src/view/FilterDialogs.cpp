/*
 * Builds filter dialogs from a list of parameters and keeps their controls tied to the fields of a
 * value object. The constructor makes the controls, OnInitDialog later moves the object's values
 * into them, and from then on each choice of the operator is written straight to the object before
 * the preview is renewed. The preview reads its values back from that object, not from the
 * controls. A second, plain dialog picks one of nine scale bar positions and changes its own copy
 * of the object only on OK.
 */
#include "view/FilterDialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

// OK and Cancel under the dialog's rows.
void addButtons(QDialog *dialog, QVBoxLayout *layout)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
}

QString decimal(int value)
{
    return QString::number(value);
}

} // namespace

// A labelled trackbar with a tick at every step and a readout of its value.
class CFilterTrackbar : public QObject
{
public:
    using Format = std::function<QString(int)>;

    // The slider, the label and this object all belong to parent, so they go together. The readout
    // stays empty until set is called or the slider first moves.
    CFilterTrackbar(const QString &name, const QString &label, int minimum, int maximum, Format format,
                    QGridLayout *grid, int row, QWidget *parent)
        : QObject(parent)
        , m_slider(new QSlider(Qt::Horizontal, parent))
        , m_readout(new QLabel(parent))
        , m_format(std::move(format))
    {
        m_slider->setObjectName(name);
        m_slider->setRange(minimum, maximum);
        m_slider->setTickInterval(1);
        m_slider->setTickPosition(QSlider::TicksBelow);
        m_slider->setMinimumWidth(220);
        m_readout->setObjectName(name + QStringLiteral("Readout"));
        m_readout->setMinimumWidth(48);
        grid->addWidget(new QLabel(label, parent), row, 0);
        grid->addWidget(m_slider, row, 1);
        grid->addWidget(m_readout, row, 2);
        QObject::connect(m_slider, &QSlider::valueChanged, m_readout, [this](int value) {
            m_readout->setText(m_format(value));
        });
    }

    QSlider *slider() const { return m_slider; }
    // Places the trackbar without telling anyone; gives the value it holds (held to the range).
    int set(int value)
    {
        // Blocking the signals also silences the connection that updates the readout, so the text
        // is set by hand below. The slider clamps the value: with a range of 0 to 10, 15 is held
        // and returned as 10.
        const QSignalBlocker block(m_slider);
        m_slider->setValue(value);
        m_readout->setText(m_format(m_slider->value()));
        return m_slider->value();
    }
    QString readout() const { return m_readout->text(); }
    // Calls back with every new value the operator chooses.
    void onChange(const std::function<void(int)> &changed)
    {
        // The readout was connected first, in the constructor, so it already shows the new value
        // when the callback runs.
        QObject::connect(m_slider, &QSlider::valueChanged, m_slider, changed);
    }

private:
    QSlider *m_slider;
    QLabel *m_readout;
    Format m_format;
};

// ---- The dialog of a registered filter

using filterregistry::Parameter;

// Only the pointers that fit the parameter's kind are filled, and the others stay null. The rest
// of the dialog tells the kinds apart by testing these pointers.
struct CFilterParameterDlg::Control
{
    const Parameter *parameter = nullptr;
    CFilterTrackbar *trackbar = nullptr;
    QComboBox *choice = nullptr;
    QCheckBox *check = nullptr;
    QRadioButton *options[2] = {nullptr, nullptr};
};

namespace {

// The readout of a trackbar: the value, or its hundredths (and so on) with that many decimals.
CFilterTrackbar::Format readoutOf(const Parameter &parameter)
{
    if (parameter.decimals <= 0)
        return decimal;
    // Two decimals give a scale of 100, so a trackbar value of 150 reads "1.50".
    double scale = 1.0;
    for (int i = 0; i < parameter.decimals; ++i)
        scale *= 10.0;
    return [scale, decimals = parameter.decimals](int value) {
        return QString::asprintf("%.*f", decimals, value / scale);
    };
}

} // namespace

// The filter is held by reference and the controls point into its parameters, so it must outlive
// the dialog. The control vector gets its full size here and matches the parameters index by
// index.
CFilterParameterDlg::CFilterParameterDlg(const filterregistry::Filter &filter, QWidget *parent,
                                         platform::WindowHandle view)
    : CDialogPreviewManager(parent, view)
    , m_filter(filter)
    , m_object(filterregistry::MakeValueObject(filter))
    , m_controls(filter.parameters.size())
{
    // The references lead into the fields of m_object, so the object must stay the same one for
    // the dialog's whole life.
    if (m_object)
        m_filter.values.listRefs(*m_object, m_refs);
    setObjectName(QString::fromLatin1(filter.dialog.objectName));
    setWindowTitle(registration::DialogTitle(filter.dialog));
    SetThumbnail(false);
    auto *layout = new QVBoxLayout(this);
    auto *settings = new QGroupBox(QStringLiteral("Settings"), this);
    auto *grid = new QGridLayout(settings);
    layout->addWidget(settings);
    // Counts the rows of the settings grid only. A radio pair gets a box of its own and takes no
    // row: a trackbar, a pair and a check box use rows 0 and 1.
    int row = 0;
    for (std::size_t i = 0; i < filter.parameters.size(); ++i) {
        const Parameter &parameter = filter.parameters[i];
        Control &control = m_controls[i];
        control.parameter = &parameter;
        const QString key = QString::fromLatin1(parameter.key);
        const QString label = QString::fromUtf8(parameter.label);
        switch (parameter.kind) {
        case Parameter::Kind::Integer:
            control.trackbar = new CFilterTrackbar(key, label, parameter.minimum, parameter.maximum,
                                                   readoutOf(parameter), grid, row++, settings);
            control.trackbar->onChange([this, i](int value) { changed(i, value); });
            break;
        case Parameter::Kind::ChoiceText:
            control.choice = new QComboBox(settings);
            control.choice->setObjectName(key);
            control.choice->addItems(parameter.choices);
            grid->addWidget(new QLabel(label, settings), row, 0);
            grid->addWidget(control.choice, row++, 1);
            // The activated signal comes from the operator's choice, not from setCurrentIndex, so
            // filling the box never writes back. The object stores the item's text, not its index,
            // which is why this does not go through changed.
            connect(control.choice, &QComboBox::activated, this, [this, i](int index) {
                if (QString *text = m_refs.text(m_filter.parameters[i].key))
                    *text = m_controls[i].choice->itemText(index);
                UpdatePreviewImage();
            });
            break;
        case Parameter::Kind::Check:
            control.check = new QCheckBox(label, settings);
            control.check->setObjectName(key);
            grid->addWidget(control.check, row++, 0, 1, 3);
            connect(control.check, &QCheckBox::clicked, this, [this, i](bool checked) { changed(i, checked ? 1 : 0); });
            break;
        case Parameter::Kind::RadioPair: {
            auto *box = new QGroupBox(label, this);
            auto *pair = new QHBoxLayout(box);
            // Both buttons share the box as parent, which makes them exclusive with each other but
            // independent of other pairs. The option number, 0 or 1, is the value stored.
            for (int option = 0; option < 2; ++option) {
                auto *button = new QRadioButton(parameter.options.value(option), box);
                button->setObjectName(key + QString::number(option));
                control.options[option] = button;
                pair->addWidget(button);
                connect(button, &QRadioButton::clicked, this, [this, i, option] { changed(i, option); });
            }
            layout->addWidget(box);
            break;
        }
        // (not offered by the filters' dialogs)
        case Parameter::Kind::Real:
        case Parameter::Kind::Choice:
        case Parameter::Kind::Plane: break;
        }
    }
    addButtons(this, layout);
}

// Defined here because destroying the vector needs the complete Control type, which the header
// only declares.
CFilterParameterDlg::~CFilterParameterDlg() = default;

const CFilterParameterDlg::Control *CFilterParameterDlg::control(const char *key) const
{
    for (const Control &control : m_controls)
        if (qstrcmp(control.parameter->key, key) == 0)
            return &control;
    return nullptr;
}

QSlider *CFilterParameterDlg::GetTrackbar(const char *key) const
{
    const Control *found = control(key);
    return found && found->trackbar ? found->trackbar->slider() : nullptr;
}

QString CFilterParameterDlg::GetReadout(const char *key) const
{
    const Control *found = control(key);
    return found && found->trackbar ? found->trackbar->readout() : QString();
}

QComboBox *CFilterParameterDlg::GetChoice(const char *key) const
{
    const Control *found = control(key);
    return found ? found->choice : nullptr;
}

QCheckBox *CFilterParameterDlg::GetCheck(const char *key) const
{
    const Control *found = control(key);
    return found ? found->check : nullptr;
}

// Any value other than 0 or 1 gives null, which keeps the index inside the two-element array.
QRadioButton *CFilterParameterDlg::GetOption(const char *key, int value) const
{
    const Control *found = control(key);
    return found && (value == 0 || value == 1) ? found->options[value] : nullptr;
}

filterregistry::Values CFilterParameterDlg::GetValues() const
{
    return m_object ? filterregistry::ValuesOf(m_filter, *m_object) : filterregistry::Values{};
}

void CFilterParameterDlg::SetValues(const filterregistry::Values &values)
{
    if (m_object)
        filterregistry::SetValues(m_filter, *m_object, values);
}

int *CFilterParameterDlg::number(std::size_t index) const
{
    return m_refs.number(m_filter.parameters[index].key);
}

// The value is stored first because both later steps read it from the object: enableOptions to see
// whether a pair is switched on, the preview through GetValues.
void CFilterParameterDlg::changed(std::size_t index, int number)
{
    if (int *value = this->number(index))
        *value = number;
    enableOptions();
    UpdatePreviewImage();
}

void CFilterParameterDlg::enableOptions()
{
    for (const Control &control : m_controls) {
        const Control *enabler = control.parameter->enabledBy ? this->control(control.parameter->enabledBy) : nullptr;
        if (!enabler)
            continue;
        // The enabler points into m_controls, so its distance from the start is its parameter
        // index. A value of 0, or no number at all, disables both buttons of the pair.
        const int *value = number(std::size_t(enabler - m_controls.data()));
        const bool enabled = value && *value != 0;
        for (QRadioButton *button : control.options)
            button->setEnabled(enabled);
    }
}

void CFilterParameterDlg::OnInitDialog()
{
    // A caption that is not empty replaces the title set in the constructor.
    if (m_object) {
        const QString caption = filterregistry::Caption(m_filter, *m_object);
        if (!caption.isEmpty())
            setWindowTitle(caption);
    }
    // The values enter the controls here: what a control cannot show is held to what it can.
    for (std::size_t i = 0; i < m_controls.size(); ++i) {
        Control &control = m_controls[i];
        if (control.choice) {
            const QSignalBlocker block(control.choice);
            const QString *text = m_refs.text(control.parameter->key);
            // A text that is not among the choices leaves the box with nothing selected, and the
            // object keeps that text until the operator picks an item.
            control.choice->setCurrentIndex(text ? control.choice->findText(*text) : -1);
            continue;
        }
        int *value = number(i);
        if (!value)
            continue;
        // The held value goes back into the object, so both agree even if the operator touches
        // nothing: 120 on a trackbar of 0 to 100 becomes 100 in both. None of these branches
        // reaches changed, since set blocks signals and setChecked does not emit clicked.
        if (control.trackbar) {
            *value = control.trackbar->set(*value);
        } else if (control.check) {
            *value = filterregistry::HeldToRange(*control.parameter, *value);
            control.check->setChecked(*value != 0);
        } else if (control.options[0]) {
            *value = filterregistry::HeldToRange(*control.parameter, *value);
            // The value serves as the index of the button, so it has to be held to its range
            // first.
            control.options[*value]->setChecked(true);
        }
    }
    // Has to follow the loop, because it judges by the values as they were held there.
    enableOptions();
}

void CFilterParameterDlg::ApplyToPreviewImage(CImageInfo &image)
{
    // Reads the object anew each time, so the preview follows the latest change.
    m_filter.apply(image, GetValues());
}

QString CFilterParameterDlg::PositionName() const
{
    return QString::fromLatin1(m_filter.dialog.positionName);
}

// ---- Scale bar position

CRulerDlg::CRulerDlg(const CRulerObject &object, QWidget *parent)
    : QDialog(parent)
    , m_object(object)
    , m_positions(new QButtonGroup(this))
{
    setObjectName(QStringLiteral("CRulerDlg"));
    setWindowTitle(QStringLiteral("Scale bar settings"));
    auto *layout = new QVBoxLayout(this);
    auto *box = new QGroupBox(QStringLiteral("Scale bar position"), this);
    auto *grid = new QGridLayout(box);
    const char *const names[] = {"Top left",    "Top",    "Top right",    "Middle left", "Middle",
                                 "Middle right", "Bottom left", "Bottom", "Bottom right"};
    // The button's id is the position itself, laid out three to a row: 5 lands in row 1, column 2,
    // "Middle right".
    for (int position = 0; position < 9; ++position) {
        auto *button = new QRadioButton(QString::fromLatin1(names[position]), box);
        m_positions->addButton(button, position);
        grid->addWidget(button, position / 3, position % 3);
    }
    // A stored position outside 0 to 8 has no button, so the dialog opens with none chosen.
    if (QAbstractButton *chosen = m_positions->button(m_object.position))
        chosen->setChecked(true);
    layout->addWidget(box);
    addButtons(this, layout);
}

QRadioButton *CRulerDlg::GetPositionButton(int position) const
{
    return qobject_cast<QRadioButton *>(m_positions->button(position));
}

// With no button chosen checkedId gives -1, and the stored position is then left as it was. Cancel
// does not come through here, so it changes nothing.
void CRulerDlg::accept()
{
    if (m_positions->checkedId() >= 0)
        m_object.position = m_positions->checkedId();
    QDialog::accept();
}
