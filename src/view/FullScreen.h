#pragma once

#include <QDialog>

class CImageInfo;

// The display copy alone on a black screen, as large as it fits with its proportions; any key or
// mouse button closes it.
class CFullScreen : public QDialog
{
    Q_OBJECT
public:
    explicit CFullScreen(const CImageInfo *image, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    const CImageInfo *m_image; // not owned
};
