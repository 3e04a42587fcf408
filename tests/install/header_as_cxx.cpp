// The C++ view of the interface: the boilerplate class and the C functions.
#include <cstdio>

#include "Talvex.h"

int main()
{
    CTalvex first;
    CTalvex second;
    CTalvex* self = &(first = second);
    CTalvex* moved = &(second = static_cast<CTalvex&&>(first));
    if (self != &first || moved != &second || fnTalvex() != 42 || nTalvex != 0) {
        std::puts("boilerplate exports misbehave");
        return 1;
    }
    return 0;
}
