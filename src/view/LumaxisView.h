#pragma once

#include <QWidget>

// The program's image view.
class CLumaxisView : public QWidget
{
    Q_OBJECT
public:
    explicit CLumaxisView(QWidget *parent = nullptr);
};
