// Logging into the caller's buffer: line format, masks, truncation, the full-buffer rule, the
// internal debug level, and the two-line font messages.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "karvane_svg.h"
#include "runtime/thread_context.h"
#include "support/runtime_fixture.h"

namespace {

// Writes messages into small local arrays and compares the exact bytes. quorLogPrint returns 0
// even when a line is cut, dropped or masked, so the tests read the buffer and its counters as
// well; the ThreadContext methods are called directly where their own result matters or where the
// public call would refuse the level. A full line takes four characters of header, the text and a
// newline, and one NUL closes the buffer and counts as used. The buffer and its counters belong to
// the calling thread.
class LogTest : public RuntimeFixture {
protected:
    ThreadContext* Context() {
        // Called for its side effect: it makes sure that this thread has a context. Slot 0 is this
        // thread's as long as no other thread got a context first.
        quorGetLastError();
        return Global()->threadContexts[0];
    }

    static void ExpectInfo(uint32_t mask, uint32_t capacity, uint32_t used, uint32_t full) {
        // Filled with 99, so that an element the call leaves alone is noticed.
        uint32_t info[4] = {99, 99, 99, 99};
        // A failed ASSERT leaves this helper but not the test that called it, which goes on.
        ASSERT_EQ(quorLogBufferInfo(info), 0u);
        EXPECT_EQ(info[0], mask);
        EXPECT_EQ(info[1], capacity);
        EXPECT_EQ(info[2], used);
        EXPECT_EQ(info[3], full);
    }
};

TEST_F(LogTest, LinesCarryTheLevelLetter) {
    char buffer[256];
    ASSERT_EQ(quorLogBufferSet(buffer, sizeof(buffer), 7), 0u);
    EXPECT_STREQ(buffer, "");
    ExpectInfo(7, 256, 1, 0);
    EXPECT_EQ(quorLogPrint("first", QUOR_LOG_ERROR), 0u);
    EXPECT_EQ(quorLogPrint("second", QUOR_LOG_WARNING), 0u);
    EXPECT_EQ(quorLogPrint("third", QUOR_LOG_INFO), 0u);
    EXPECT_STREQ(buffer, "[E] first\n[W] second\n[I] third\n");
    // The lines have 10, 11 and 10 characters; with the NUL, 32 bytes are used.
    ExpectInfo(7, 256, static_cast<uint32_t>(strlen(buffer)) + 1, 0);
}

TEST_F(LogTest, ArgumentRules) {
    char buffer[64];
    EXPECT_EQ(quorLogBufferSet(buffer, sizeof(buffer), 8), 3u);
    EXPECT_EQ(quorGetLastError(), 3u);
    ASSERT_EQ(quorLogBufferSet(buffer, sizeof(buffer), 2), 0u);
    // Capacity 10 and mask 0xFF differ from the stored 64 and 2, so a call that stored part of its
    // arguments before refusing would show in the next check.
    EXPECT_EQ(quorLogBufferSet(buffer + 1, 10, 0xFFu), 3u);  // nothing changes
    ExpectInfo(2, 64, 1, 0);
    EXPECT_EQ(quorLogPrint(nullptr, QUOR_LOG_ERROR), 3u);
    // A message has a single level, so 3 and 5, which combine mask bits, are refused. So is 8, the
    // debug level, which works through LogWrite alone.
    for (uint32_t level : {0u, 3u, 5u, 8u, 16u}) EXPECT_EQ(quorLogPrint("x", level), 3u) << level;
    // Masked out: nothing written, still 0.
    EXPECT_EQ(quorLogPrint("hidden", QUOR_LOG_ERROR), 0u);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(quorLogBufferInfo(nullptr), 3u);
    alignas(4) char bytes[32];
    EXPECT_EQ(quorLogBufferInfo(reinterpret_cast<uint32_t*>(bytes + 2)), 3u);
}

TEST_F(LogTest, TruncationAndTheFullBufferRule) {
    // Capacity 16: an eleven-character line keeps the header, 10 characters, newline and NUL.
    char buffer[16];
    ASSERT_EQ(quorLogBufferSet(buffer, sizeof(buffer), QUOR_LOG_ERROR), 0u);
    EXPECT_EQ(quorLogPrint("abcdefghijk", QUOR_LOG_ERROR), 0u);
    // All 16 bytes are compared, the NUL included: a cut line must still end in a newline and be
    // closed.
    EXPECT_EQ(memcmp(buffer, "[E] abcdefghij\n", 16), 0);
    ExpectInfo(1, 16, 16, 1);
    EXPECT_EQ(quorLogPrint("more", QUOR_LOG_ERROR), 0u);  // dropped
    ExpectInfo(1, 16, 16, 1);

    // Capacity 6: 5 bytes left, below 6: dropped.
    char tiny[6];
    // The fill shows which bytes are touched: setting the buffer writes a NUL into the first, and
    // the dropped line must leave the rest alone.
    memset(tiny, 'z', sizeof(tiny));
    ASSERT_EQ(quorLogBufferSet(tiny, sizeof(tiny), 7), 0u);
    // The full flag is set although nothing has been logged. It means that no further line fits,
    // the shortest taking 6 bytes: header, one character and newline.
    ExpectInfo(7, 6, 1, 1);
    EXPECT_EQ(quorLogPrint("abc", QUOR_LOG_ERROR), 0u);
    EXPECT_EQ(tiny[0], '\0');
    EXPECT_EQ(tiny[1], 'z');

    // Capacity 7: 6 left: one character fits.
    char seven[7];
    ASSERT_EQ(quorLogBufferSet(seven, sizeof(seven), 7), 0u);
    EXPECT_EQ(quorLogPrint("abc", QUOR_LOG_WARNING), 0u);
    EXPECT_EQ(memcmp(seven, "[W] a\n", 7), 0);
}

TEST_F(LogTest, LogWriteResultsAndHeaderlessLines) {
    char buffer[32];
    ThreadContext* context = Context();
    context->SetLogBuffer(buffer, sizeof(buffer), 7);
    EXPECT_EQ(context->LogWrite("fits", QUOR_LOG_INFO, true), 1u);
    EXPECT_EQ(context->LogWrite("bare", QUOR_LOG_INFO, false), 1u);
    EXPECT_STREQ(buffer, "[I] fits\nbare\n");
    // 9 characters for the first line, 5 for the second and the NUL make 15.
    EXPECT_EQ(context->logUsed, 15u);
    // 17 left: room for 12 characters.
    EXPECT_EQ(context->LogWrite("0123456789abcdef", QUOR_LOG_INFO, false), 0u);
    EXPECT_STREQ(buffer, "[I] fits\nbare\n0123456789ab\n");
    // 15 + 12 characters + 1 newline = 28.
    EXPECT_EQ(context->logUsed, 28u);
    EXPECT_EQ(context->LogWrite("x", QUOR_LOG_INFO, false), 0u);  // 4 left: full
    // Nothing to write: 1.
    EXPECT_EQ(context->LogWrite("", QUOR_LOG_INFO, true), 1u);
    context->SetLogBuffer(buffer, sizeof(buffer), 1);
    // A masked message also returns 1: 0 is for text lost for lack of room.
    EXPECT_EQ(context->LogWrite("masked", QUOR_LOG_INFO, true), 1u);
    EXPECT_STREQ(buffer, "");
}

TEST_F(LogTest, EmptyMessagesAndNoBuffer) {
    char buffer[32];
    ASSERT_EQ(quorLogBufferSet(buffer, sizeof(buffer), 7), 0u);
    EXPECT_EQ(quorLogPrint("", QUOR_LOG_ERROR), 0u);
    // An empty text leaves no header and no newline behind, so just the NUL is in use.
    ExpectInfo(7, 32, 1, 0);
    ASSERT_EQ(quorLogBufferSet(nullptr, 100, 7), 0u);
    // A null pointer makes the capacity 0 whatever size was passed, and used is 0 as there is no
    // place even for the NUL. The mask is still stored.
    ExpectInfo(7, 0, 0, 1);
    EXPECT_EQ(quorLogPrint("nowhere", QUOR_LOG_ERROR), 0u);
    ASSERT_EQ(quorLogBufferSet(buffer, 0, 3), 0u);
    ExpectInfo(3, 0, 0, 1);
}

TEST_F(LogTest, SettingTheSameBufferStartsAfresh) {
    char buffer[32];
    ASSERT_EQ(quorLogBufferSet(buffer, sizeof(buffer), 7), 0u);
    quorLogPrint("one", QUOR_LOG_ERROR);
    // Setting the buffer again, even with the same pointer, takes used back to 1 and puts the NUL
    // at the start. This is how a caller can empty a full buffer.
    ASSERT_EQ(quorLogBufferSet(buffer, sizeof(buffer), 7), 0u);
    quorLogPrint("two", QUOR_LOG_ERROR);
    EXPECT_STREQ(buffer, "[E] two\n");
}

TEST_F(LogTest, DebugLevelIgnoresTheMaskAndOtherLevelsShowU) {
    char buffer[64];
    ThreadContext* context = Context();
    context->SetLogBuffer(buffer, sizeof(buffer), 0);
    context->LogWrite("debug", 8, true);
    context->LogWrite("masked", QUOR_LOG_ERROR, true);
    context->SetLogBuffer(buffer, sizeof(buffer), 0);
    context->LogWrite("debug", 8, true);
    EXPECT_STREQ(buffer, "[D] debug\n");
    // SetLogBuffer takes a mask above 7, which quorLogBufferSet refuses. Level 0x10 is part of
    // 0x30 and so passes the mask, but it has no letter of its own.
    context->SetLogBuffer(buffer, sizeof(buffer), 0x30);
    context->LogWrite("odd", 0x10, true);
    EXPECT_STREQ(buffer, "[u] odd\n");
}

// Message texts may come from documents: they are data, never a format.
TEST_F(LogTest, PercentSignsAreWrittenAsTheyAre) {
    char buffer[256];
    ThreadContext* context = Context();
    ASSERT_EQ(quorLogBufferSet(buffer, sizeof(buffer), 7), 0u);
    quorLogPrint("%s%n%x", QUOR_LOG_ERROR);
    // The message and the name both carry percent signs, because each goes into a line of its own
    // and either could be mistaken for a format.
    context->LogFormatted("Missing %s%n", "Fam%s%n", 1000, 5, 1, QUOR_LOG_WARNING);
    context->LogFreeTypeError("load %n", "id%s", 1, QUOR_LOG_ERROR);
    EXPECT_STREQ(buffer,
                 "[E] %s%n%x\n"
                 "[W] Missing %s%n\nFam%s%n, 1000, normal, normal\n"
                 "[E] load %n\nid%s, cannot open resource\n");
}

TEST_F(LogTest, MissingFontLine) {
    char buffer[256];
    ThreadContext* context = Context();
    context->SetLogBuffer(buffer, sizeof(buffer), 7);
    context->LogFormatted("Missing font resource", "Foo", 700, 5, 3, QUOR_LOG_WARNING);
    EXPECT_STREQ(buffer, "[W] Missing font resource\nFoo, 700/bold, normal, italic\n");

    struct Case {
        uint32_t weight, stretch, style;
        const char* line;
    };
    const Case cases[] = {
        {100, 1, 2, "F, 100/thin, ultra condensed, oblique\n"},
        {950, 9, 0, "F, 950, ultra expanded, italic\n"},
        {0x10190, 0x105, 0x101, "F, 400/normal, normal, normal\n"},  // low 16 bits / low bytes
        {0, 10, 7, "F, 0, unknown, italic\n"},
    };
    for (const Case& c : cases) {
        context->SetLogBuffer(buffer, sizeof(buffer), 7);
        // Weight 0x10190 keeps its low 16 bits, 0x0190 = 400; stretch 0x105 and style 0x101 keep
        // their low bytes, 5 and 1. A weight without a name, such as 950, is printed as a bare
        // number, and styles 0, 3 and 7 all come out as italic.
        context->LogFormatted("m", "F", c.weight, c.stretch, c.style, QUOR_LOG_INFO);
        EXPECT_EQ(std::string(buffer), std::string("[I] m\n") + c.line);
    }
    // Masked out: neither line.
    context->SetLogBuffer(buffer, sizeof(buffer), 1);
    context->LogFormatted("m", "F", 400, 5, 1, QUOR_LOG_WARNING);
    EXPECT_STREQ(buffer, "");
}

TEST_F(LogTest, FreeTypeErrorLine) {
    char buffer[256];
    ThreadContext* context = Context();
    struct Case {
        uint32_t error;
        const char* line;
    };
    const Case cases[] = {
        {0, "font.ttf, no error\n"},
        {1, "font.ttf, cannot open resource\n"},
        {2, "font.ttf, unknown file format\n"},
        {0x0102, "font.ttf, unknown file format\n"},  // the low byte selects the text
        {0x40, "font.ttf, out of memory\n"},
        {0x70, "font.ttf, too many registered caches\n"},
        {0xF0, "font.ttf, unknown error\n"},
        {0xEE, "font.ttf, unknown error\n"},
    };
    for (const Case& c : cases) {
        context->SetLogBuffer(buffer, sizeof(buffer), 7);
        // 0x0102 & 0xFF is 2, so it prints the same text as error 2.
        context->LogFreeTypeError("Font resource load failed", "font.ttf", c.error, QUOR_LOG_WARNING);
        EXPECT_EQ(std::string(buffer), std::string("[W] Font resource load failed\n") + c.line) << c.error;
    }
    // Given a record instead of a string, the call prints the record's id where the file name
    // stood.
    ResourceRecord record = {};
    strcpy(record.id, "rec");
    context->SetLogBuffer(buffer, sizeof(buffer), 7);
    context->LogFreeTypeError("Bitmap font resource is not supported", &record, 23, QUOR_LOG_WARNING);
    EXPECT_STREQ(buffer, "[W] Bitmap font resource is not supported\nrec, invalid pixel size\n");
}

TEST_F(LogTest, LongMessagesAreCutToTheirWorkingBuffer) {
    std::string longText(5000, 'a');
    std::vector<char> buffer(8192);
    ThreadContext* context = Context();
    context->SetLogBuffer(buffer.data(), static_cast<uint32_t>(buffer.size()), 7);
    context->LogFormatted(longText.c_str(), longText.c_str(), 400, 5, 1, QUOR_LOG_ERROR);
    std::string text(buffer.data());
    // The log has room for the 5000 characters, yet 2047 arrive: the limit is the working buffer
    // of 2048 bytes with its NUL. The header is added outside that limit, so the first line has 4
    // + 2047 + 1 = 2052 characters.
    const std::string expectedFirst = "[E] " + std::string(2047, 'a') + "\n";
    ASSERT_GE(text.size(), expectedFirst.size());
    EXPECT_EQ(text.substr(0, expectedFirst.size()), expectedFirst);
    EXPECT_EQ(text.size(), expectedFirst.size() + 2048);  // the detail line cut to 2047 + newline
}

TEST_F(LogTest, EachThreadLogsIntoItsOwnBuffer) {
    char mine[64];
    char theirs[64];
    ASSERT_EQ(quorLogBufferSet(mine, sizeof(mine), 7), 0u);
    RunOnNewThread([&] {
        quorLogBufferSet(theirs, sizeof(theirs), 7);
        quorLogPrint("theirs", QUOR_LOG_INFO);
    });
    // Written after the other thread has set its buffer: if the setting were shared, this line
    // would land in theirs.
    quorLogPrint("mine", QUOR_LOG_INFO);
    EXPECT_STREQ(mine, "[I] mine\n");
    EXPECT_STREQ(theirs, "[I] theirs\n");
}

}  // namespace
