// Per-thread logging into the caller's buffer. Message texts (which may come from documents) are
// always copied as data, never used as a format.
#include <ft2build.h>
#include FT_FREETYPE_H

#include "engine/base/engine_utils.h"
#include "runtime/global_context.h"
#include "runtime/thread_context.h"
#include "runtime/thread_entry.h"
#include "svg/font_match.h"
#include "svg/svg_alloc.h"

namespace {

const uint32_t kLogReserve = 5;         // header "[X] " would not fit below this: newline + NUL + room
const uint32_t kLogFullThreshold = 6;   // fewer free bytes than this: the buffer is full
const uint32_t kWorkingBufferSize = 2048;
const uint32_t kInternalLevelDebug = 8;  // written whatever the mask; not accepted by quorLogPrint

// Matches whole values, not bits, so a level that is none of the four gets the letter 'u'.
char LevelLetter(uint32_t level) {
    switch (level) {
        case QUOR_LOG_ERROR:
            return 'E';
        case QUOR_LOG_WARNING:
            return 'W';
        case QUOR_LOG_INFO:
            return 'I';
        case kInternalLevelDebug:
            return 'D';
        default:
            return 'u';
    }
}

// Text assembled into a fixed buffer, cut at capacity - 1 characters, always NUL-terminated.
struct TextBuilder {
    char* data;
    uint32_t capacity;
    uint32_t length;

    // A null text leaves the buffer as it was, not even terminated, so whoever sets up the builder
    // must write the first NUL.
    void Append(const char* text) {
        if (text == nullptr) return;
        while (*text != '\0' && length + 1 < capacity) data[length++] = *text++;
        data[length] = '\0';
    }

    // Digits come lowest first and are stored backwards from the end: 405 puts '5', '0' and '4' at
    // indexes 9, 8 and 7, and the text is appended from 7. Ten places hold the largest value,
    // 4294967295, and the do loop makes zero come out as "0".
    void AppendUnsigned(uint32_t value) {
        char text[11];
        uint32_t start = 10;
        text[10] = '\0';
        do {
            text[--start] = static_cast<char>('0' + value % 10u);
            value /= 10u;
        } while (value != 0);
        Append(text + start);
    }
};

// FreeType's published error texts, by code.
#undef FTERRORS_H_
// The header included below expands its list through these macros: each error becomes one pair of
// code and text, and the end macro closes the array with a null text.
#define FT_ERRORDEF(e, v, s) {e, s},
#define FT_ERROR_START_LIST {
#define FT_ERROR_END_LIST \
    { 0, nullptr }        \
    }                     \
    ;
const struct {
    int code;
    const char* message;
} kFreeTypeErrors[] =
#include FT_ERRORS_H

const char* FreeTypeErrorText(uint32_t error) {
    // The low byte selects the text (the high byte names a module).
    const int code = static_cast<int>(error & 0xFFu);
    // The null text is the only end mark, so the search needs no count; a code without an entry
    // runs into it.
    for (uint32_t i = 0; kFreeTypeErrors[i].message != nullptr; ++i) {
        if (kFreeTypeErrors[i].code == code) return kFreeTypeErrors[i].message;
    }
    return "unknown error";
}

}  // namespace

// ---- Thread-context operations ------------------------------------------------------------------

void ThreadContext::SetLogBuffer(char* buffer, uint32_t capacity, uint32_t mask) {
    // logUsed includes the terminating NUL, so an empty log has 1 byte used, not 0. Later calls
    // write through the stored pointer, so the caller's buffer must stay valid until it is
    // replaced. A null buffer or zero capacity turns logging off.
    if (buffer != nullptr && capacity != 0) {
        buffer[0] = '\0';
        logBuffer = buffer;
        logUsed = 1;
        logCapacity = capacity;
    } else {
        logBuffer = nullptr;
        logUsed = 0;
        logCapacity = 0;
    }
    logMask = mask;
}

void ThreadContext::PrintLog(const char* message, uint32_t level) {
    LogWrite(message, level, true);
}

void ThreadContext::GetLogBufferInfo(uint32_t info[4]) const {
    info[0] = logMask;
    info[1] = logCapacity;
    info[2] = logUsed;
    // The same test that makes LogWrite give up. Without a buffer both numbers are 0, so the flag
    // reads 1.
    info[3] = logCapacity - logUsed < kLogFullThreshold ? 1u : 0u;
}

// Returns 0 only when the text was cut or dropped for lack of space; a message filtered by the
// mask, an empty one or a missing buffer counts as success.
uint32_t ThreadContext::LogWrite(const char* message, uint32_t level, bool header) {
    if (level != kInternalLevelDebug && (logMask & level) == 0) return 1;
    if (logBuffer == nullptr || logCapacity == 0 || message == nullptr || message[0] == '\0') return 1;
    const uint32_t remaining = logCapacity - logUsed;
    if (remaining < kLogFullThreshold) return 0;

    // The NUL is already part of logUsed and only moves, so the five bytes kept back are the four
    // of the header and the newline. Lines without a header keep the same reserve. With capacity
    // 16 and 1 used, 15 remain and the text may take 10.
    const uint64_t room = remaining - kLogReserve;
    uint64_t length = 0;
    // Bounded by the room: the message need not be scanned past what can be written.
    while (length <= room && message[length] != '\0') ++length;
    const bool whole = length <= room;
    const uint32_t n = static_cast<uint32_t>(whole ? length : room);

    // Starting on the old NUL joins the new line to the previous text, so the whole log reads as
    // one string.
    char* out = logBuffer + (logUsed - 1);  // over the old NUL
    if (header) {
        *out++ = '[';
        *out++ = LevelLetter(level);
        *out++ = ']';
        *out++ = ' ';
    }
    SysMemcpy(out, message, n);
    out += n;
    *out++ = '\n';
    *out = '\0';
    // Counts the text, the newline and any header, but not the NUL again. In a 16-byte buffer,
    // "hello" with a header moves logUsed from 1 to 11; the 5 bytes left are then below the
    // threshold and the log is full.
    logUsed += n + (header ? 5u : 1u);
    return whole ? 1u : 0u;
}

// Writes two lines, the message with the level header and then the font description without one.
// Each passes the mask and space tests by itself, so the second can be lost while the first is
// kept.
void ThreadContext::LogFormatted(const char* message, const char* family, uint32_t weight, uint32_t stretch,
                                 uint32_t style, uint32_t level) {
    char working[kWorkingBufferSize];
    TextBuilder text = {working, kWorkingBufferSize, 0};
    // Needed for a null message: Append would write nothing, and LogWrite must find an empty
    // string rather than uninitialised bytes.
    working[0] = '\0';
    text.Append(message);
    LogWrite(working, level, true);

    // The array can be reused because LogWrite has already copied the first line out.
    text.length = 0;
    working[0] = '\0';
    text.Append(family);
    text.Append(", ");
    const char* weightName = FontWeightName(static_cast<uint16_t>(weight & 0xFFFFu));
    if (weightName != nullptr) {
        text.Append(weightName);
    } else {
        // A weight without a name is written as its number, taken from the low 16 bits.
        text.AppendUnsigned(weight & 0xFFFFu);
    }
    text.Append(", ");
    text.Append(FontStretchName(static_cast<uint8_t>(stretch & 0xFFu)));
    text.Append(", ");
    text.Append(FontStyleName(static_cast<uint8_t>(style & 0xFFu)));
    LogWrite(working, level, false);
}

void ThreadContext::LogFreeTypeError(const char* message, const char* resourceId, uint32_t freeTypeError,
                                     uint32_t level) {
    char working[kWorkingBufferSize];
    TextBuilder text = {working, kWorkingBufferSize, 0};
    working[0] = '\0';
    text.Append(message);
    LogWrite(working, level, true);

    text.length = 0;
    working[0] = '\0';
    text.Append(resourceId);
    text.Append(", ");
    text.Append(FreeTypeErrorText(freeTypeError));
    LogWrite(working, level, false);
}

// ---- Entries ------------------------------------------------------------------------------------

uint32_t QuorGlobalContext::LogBufferSet(char* buffer, uint32_t capacity, uint32_t mask) {
    return RunOnThread(this, [&](ThreadContext* context, uint32_t& code) {
        // A refused mask leaves the former buffer and mask in place. A mask of 0 is accepted.
        if (mask > (QUOR_LOG_ERROR | QUOR_LOG_WARNING | QUOR_LOG_INFO)) {
            code = QUOR_ERR_ILLEGAL_ARGUMENT;
        } else {
            context->SetLogBuffer(buffer, capacity, mask);
            code = QUOR_ERR_NONE;
        }
    });
}

uint32_t QuorGlobalContext::LogPrint(const char* message, uint32_t level) {
    return RunOnThread(this, [&](ThreadContext* context, uint32_t& code) {
        // Exactly one level is required, so combined flags and the internal debug level are
        // refused. An empty message passes but writes nothing.
        if (message == nullptr || (level != QUOR_LOG_ERROR && level != QUOR_LOG_WARNING && level != QUOR_LOG_INFO)) {
            code = QUOR_ERR_ILLEGAL_ARGUMENT;
        } else {
            // Whether the line was written, cut or dropped is not the caller's error.
            context->PrintLog(message, level);
            code = QUOR_ERR_NONE;
        }
    });
}

uint32_t QuorGlobalContext::LogBufferInfo(uint32_t info[4]) {
    return RunOnThread(this, [&](ThreadContext* context, uint32_t& code) {
        if (!IsAlignedPointer(info, 4)) {
            code = QUOR_ERR_ILLEGAL_ARGUMENT;
        } else {
            context->GetLogBufferInfo(info);
            code = QUOR_ERR_NONE;
        }
    });
}
