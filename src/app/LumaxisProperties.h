#pragma once

// The properties container of the application: it holds every settings object for the program's
// lifetime and saves them at the end.
class CLumaxisProperties
{
public:
    CLumaxisProperties();
    ~CLumaxisProperties();

    CLumaxisProperties(const CLumaxisProperties &) = delete;
    CLumaxisProperties &operator=(const CLumaxisProperties &) = delete;
};
