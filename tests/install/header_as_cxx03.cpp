// Compiles only: a C++98/03 host sees the C interface, without the class.
#include "Talvex.h"

int main()
{
    StatRecord record = {0, 0};
    return record.Value8 + ERR_NO_DATA - 238;
}
