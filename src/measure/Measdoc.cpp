#include "measure/Measdoc.h"

CMeasureDoc::CMeasureDoc(QObject *parent)
    : QObject(parent)
{
}

CMeasureDoc::~CMeasureDoc() = default;
