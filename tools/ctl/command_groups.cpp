/*
 * Supplies what the command tables share: the group words with their help, rows that describe
 * numeric arguments, and the reporting of a reply's address and flags. A command passes its
 * library result through Acknowledged, which adds the fields on success and hands the code back.
 */
#include "ctl/commands.h"

namespace talvex::ctl {

std::span<const CommandGroup> CommandGroups()
{
    // Static storage keeps the returned span valid after the function ends.
    static const CommandGroup kGroups[] = {
        {"clock", "Read or set the controller's clock ('@')"},
        {"config", "The seven configuration bytes"},
        {"stats", "The statistics counters"},
        {"read-params", "The reader's read parameters"},
        {"work-params", "The four work parameters"},
        {"eas-style", "The two-byte EAS work style"},
        {"alarm-rules",
         "The EAS alarm rules; files hold the parameter byte and the two 62-byte records, 125 "
         "bytes"},
        {"inventory", "Switch the inventory ('r' with a byte)"},
    };
    return kGroups;
}

void ReportAddressAndFlags(Call& call, unsigned char flags)
{
    call.report.Number("address", *call.Address());
    call.report.Number("status_flags", flags);
}

int Acknowledged(Call& call, int result, unsigned char flags)
{
    if (result == 0) {
        ReportAddressAndFlags(call, flags);
    }
    return result;
}

Argument Bytes(std::string name, int count, std::string help)
{
    // A negative count means a minimum: 4 gives the pair 4 and 4, while -2 gives 2 and -1.
    return {std::move(name),
            std::move(help),
            Argument::Kind::kNumbers,
            255,
            count < 0 ? -count : count,
            count < 0 ? -1 : count};
}

Argument Value(std::string name, std::string help, unsigned long limit)
{
    return {std::move(name), std::move(help), Argument::Kind::kNumbers, limit, 1, 1};
}

}  // namespace talvex::ctl
