/*
 * Keeps one failure sentence and one system error number for each thread, behind a pointer in the
 * platform's thread storage. RecordFailure fills the record, ClearErrorDetail empties it when the
 * next call starts, and GetLastErrorDetail copies it out without changing it. An empty sentence
 * means that no failure is recorded. The pointer may also lead to the shared noMemoryRecord, so
 * code must compare with its address before it writes or frees.
 */
#include "diagnostics/error_detail.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Talvex.h"
#include "diagnostics/trace.h"
#include "platform/platform.h"

namespace talvex::diagnostics {
namespace {

constexpr std::size_t kSentenceSize = 256;

struct FailureRecord {
    int osError;
    char sentence[kSentenceSize];
};

// The record of a thread that failed when no memory was left for a record of
// its own: never written, never freed.
FailureRecord noMemoryRecord = {0, "the call failed; no memory was left to say why"};

// How many of the first `length` bytes of `text` hold whole UTF-8
// characters: a cut never leaves the first bytes of a character behind.
std::size_t WholeCharacters(const char* text, std::size_t length)
{
    // Steps back over at most three continuation bytes to find the lead byte of the last
    // character.
    std::size_t continuations = 0;
    while (continuations < 3 && continuations < length &&
           (static_cast<unsigned char>(text[length - 1 - continuations]) & 0xC0) == 0x80) {
        ++continuations;
    }
    if (continuations == length) {
        return length;
    }
    const auto lead = static_cast<unsigned char>(text[length - 1 - continuations]);
    const std::size_t needed = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // Drops the last character only if its lead byte asks for more bytes than are there. If a cut
    // leaves E2 82 of a three-byte character, one continuation was counted and 3 > 2, so both
    // bytes go.
    return lead >= 0xC0 && needed > continuations + 1 ? length - 1 - continuations : length;
}

FailureRecord* ThreadRecord()
{
    return static_cast<FailureRecord*>(
        platform::GetThreadValue(platform::ThreadValue::kFailureRecord));
}

void ReleaseRecord(void* record)
{
    if (record != &noMemoryRecord) {
        std::free(record);
    }
}

// A thread's own record, made on its first failure; the shared one when
// memory or the thread's storage runs out.
FailureRecord* MakeThreadRecord()
{
    platform::AtThreadEndForRecord(ReleaseRecord);
    auto* record = static_cast<FailureRecord*>(std::calloc(1, sizeof(FailureRecord)));
    if (record != nullptr &&
        platform::SetThreadValue(platform::ThreadValue::kFailureRecord, record)) {
        return record;
    }
    // Reached when either the allocation or the storing failed; free accepts the null pointer of
    // the first case.
    std::free(record);
    platform::SetThreadValue(platform::ThreadValue::kFailureRecord, &noMemoryRecord);
    return &noMemoryRecord;
}

}  // namespace

void ClearErrorDetail()
{
    FailureRecord* record = ThreadRecord();
    // Letting go of the shared record gives the thread's next failure a new try at memory of its
    // own.
    if (record == &noMemoryRecord) {
        platform::SetThreadValue(platform::ThreadValue::kFailureRecord, nullptr);
    } else if (record != nullptr) {
        // The error number may stay, since GetLastErrorDetail ignores it while the sentence is
        // empty.
        record->sentence[0] = '\0';
    }
}

void RecordFailure(int slot, int osError, const char* format, ...)
{
    FailureRecord* record = ThreadRecord();
    if (record == &noMemoryRecord || (record != nullptr && record->sentence[0] != '\0')) {
        return;
    }
    // Formatted on the stack first, so the trace note gets the real sentence even when the thread
    // has no record to keep it in.
    char sentence[kSentenceSize];
    std::va_list arguments;
    va_start(arguments, format);
    const int formatted = std::vsnprintf(sentence, sizeof sentence, format, arguments);
    va_end(arguments);
    // vsnprintf returns the length it would have needed; 256 or more means the text was cut to 255
    // bytes, possibly inside a character.
    if (formatted >= static_cast<int>(sizeof sentence)) {
        sentence[WholeCharacters(sentence, sizeof sentence - 1)] = '\0';
    }
    if (record == nullptr) {
        record = MakeThreadRecord();
    }
    if (record != &noMemoryRecord) {
        std::memcpy(record->sentence, sentence, sizeof sentence);
        record->osError = osError;
    }
    TraceNote(slot, sentence);
}

}  // namespace talvex::diagnostics

int GetLastErrorDetail(char* Text, int TextSize)
{
    const talvex::diagnostics::FailureRecord* record = talvex::diagnostics::ThreadRecord();
    const char* sentence = record == nullptr ? "" : record->sentence;
    if (Text != nullptr && TextSize > 0) {
        std::size_t length = std::strlen(sentence);
        // One byte is kept for the terminator: a TextSize of 1 leaves room for 0 bytes and gives
        // an empty string.
        if (length > static_cast<std::size_t>(TextSize) - 1) {
            length = talvex::diagnostics::WholeCharacters(sentence,
                                                          static_cast<std::size_t>(TextSize) - 1);
        }
        std::memcpy(Text, sentence, length);
        Text[length] = '\0';
    }
    return record == nullptr || sentence[0] == '\0' ? 0 : record->osError;
}
