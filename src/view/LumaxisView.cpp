#include "view/LumaxisView.h"

CLumaxisView::CLumaxisView(QWidget *parent)
    : QWidget(parent)
{
}
