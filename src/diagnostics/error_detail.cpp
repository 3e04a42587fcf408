#include "diagnostics/error_detail.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "Talvex.h"
#include "diagnostics/os_error_text.h"

namespace talvex::diagnostics {
namespace {

struct FailureRecord {
    int osError;
    char sentence[256];
};

thread_local FailureRecord lastFailure = {0, {}};

}  // namespace

void ClearErrorDetail()
{
    lastFailure.osError = 0;
    lastFailure.sentence[0] = '\0';
}

void RecordFailure(const char* step, int limitMs, int osError)
{
    char reason[160] = "";
    if (osError != 0) {
        DescribeOsError(osError, reason, sizeof reason);
    }
    const char first = static_cast<char>(std::toupper(static_cast<unsigned char>(step[0])));
    const char* rest = step + 1;
    char* out = lastFailure.sentence;
    const std::size_t size = sizeof lastFailure.sentence;
    if (limitMs > 0 && osError != 0) {
        std::snprintf(out, size, "%c%s failed after %d ms: %s.", first, rest, limitMs, reason);
    } else if (limitMs > 0) {
        std::snprintf(out, size, "%c%s timed out after %d ms.", first, rest, limitMs);
    } else if (osError != 0) {
        std::snprintf(out, size, "%c%s failed: %s.", first, rest, reason);
    } else {
        std::snprintf(out, size, "%c%s failed.", first, rest);
    }
    lastFailure.osError = osError;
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
    return record.osError;
}
