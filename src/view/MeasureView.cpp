#include "view/MeasureView.h"

CMeasureView::CMeasureView(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

CMeasureView::~CMeasureView() = default;
