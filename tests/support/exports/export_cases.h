// Every command export's request and reply handling, one named row per
// behaviour, from the frames a controller really exchanges.
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "bytes.h"
#include "out_params.h"

namespace talvex::test {

struct ExportCase {
    const char* name;
    // Calls the export on `handle` with its out-parameters taken from `outs`
    // and the row's inputs, ControllerAddr 0x00 unless the row says otherwise.
    int (*call)(OutParams& outs, int handle);
    Bytes request;  // what the host must send
    Bytes reply;    // what the controller answers; empty for no answer
    int result;
    std::map<std::string, std::string> outs;  // as OutParams::Shown gives them
};

const std::vector<ExportCase>& ExportCases();

// Every command export once, called with the inputs most rows use, and the
// request that call sends (empty for none). A new export is one row here.
struct ExportCall {
    const char* name;
    int (*call)(OutParams& outs, int handle);
    Bytes request;
};

const std::vector<ExportCall>& ExportCalls();

// Test names show the row's name instead of its bytes.
void PrintTo(const ExportCase& row, std::ostream* out);
void PrintTo(const ExportCall& row, std::ostream* out);

}  // namespace talvex::test
