#include "diagnostics/error_detail.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Talvex.h"
#include "diagnostics/trace.h"

namespace talvex::diagnostics {
namespace {

struct FailureRecord {
    int osError;
    char sentence[256];
};

// An empty sentence means no failure: clearing it is the one store a
// successful call pays.
thread_local FailureRecord lastFailure = {0, {}};

}  // namespace

void ClearErrorDetail()
{
    lastFailure.sentence[0] = '\0';
}

void RecordFailure(int slot, int osError, const char* format, ...)
{
    FailureRecord& record = lastFailure;
    if (record.sentence[0] != '\0') {
        return;
    }
    std::va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(record.sentence, sizeof record.sentence, format, arguments);
    va_end(arguments);
    record.osError = osError;
    TraceNote(slot, record.sentence);
}

}  // namespace talvex::diagnostics

int GetLastErrorDetail(char* Text, int TextSize)
{
    const talvex::diagnostics::FailureRecord& record = talvex::diagnostics::lastFailure;
    if (Text != nullptr && TextSize > 0) {
        std::size_t length = std::strlen(record.sentence);
        if (length > static_cast<std::size_t>(TextSize) - 1) {
            length = static_cast<std::size_t>(TextSize) - 1;
        }
        std::memcpy(Text, record.sentence, length);
        Text[length] = '\0';
    }
    return record.sentence[0] == '\0' ? 0 : record.osError;
}
