/*
 * Defines the properties container's constructor and destructor, both of them defaulted.
 */
#include "app/LumaxisProperties.h"

CLumaxisProperties::CLumaxisProperties() = default;

CLumaxisProperties::~CLumaxisProperties() = default;
