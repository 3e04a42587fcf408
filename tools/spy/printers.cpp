/*
 * Picks the printer by the JSON flag; `out` must outlive it, as printers keep a reference.
 */
#include "spy/printers.h"

namespace talvex::spy {

std::unique_ptr<TrafficSink> MakePrinter(bool json, LineOutput& out, TimeBase base)
{
    if (json) {
        return std::make_unique<JsonPrinter>(out, base);
    }
    return std::make_unique<TextPrinter>(out, base);
}

}  // namespace talvex::spy
