/* Compiles only; the consumer program runs the C interface. */
#include "Talvex.h"

int main(void)
{
    StatRecord record = {0, 0};
    return record.Value8 + ERR_NO_DATA - 238;
}
