#pragma once

#include <QWidget>

// Lowest level of the image view: the widget the frame shows in its centre.
class CMeasureView : public QWidget
{
    Q_OBJECT
public:
    explicit CMeasureView(QWidget *parent = nullptr);
    ~CMeasureView() override;
};
