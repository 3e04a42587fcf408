// The exports that take no part in the protocol.
#include "Talvex.h"

int nTalvex = 0;

int fnTalvex(void)
{
    return 42;
}

CTalvex::CTalvex() = default;

CTalvex& CTalvex::operator=(const CTalvex&)
{
    return *this;
}

CTalvex& CTalvex::operator=(CTalvex&&) noexcept
{
    return *this;
}
