#include "libs/devices/ExternalMachine.h"

#include <utility>

CExternalMachine::CExternalMachine(QString name)
    : m_name(std::move(name))
{
}

CExternalMachine::~CExternalMachine() = default;
