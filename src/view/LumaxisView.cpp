#include "view/LumaxisView.h"

CLumaxisView::CLumaxisView(QWidget *parent)
    : CVideoMeasureView(parent)
{
    setObjectName(QStringLiteral("CLumaxisView"));
}

CLumaxisView::~CLumaxisView() = default;
