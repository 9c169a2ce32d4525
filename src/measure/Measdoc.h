#pragma once

#include <QObject>

// The single measurement document: it holds the measurements of the working image.
class CMeasureDoc : public QObject
{
    Q_OBJECT
public:
    explicit CMeasureDoc(QObject *parent = nullptr);
    ~CMeasureDoc() override;
};
