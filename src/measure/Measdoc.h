#pragma once

#include <QObject>

// The single measurement document.
class CMeasureDoc : public QObject
{
    Q_OBJECT
public:
    explicit CMeasureDoc(QObject *parent = nullptr);
};
