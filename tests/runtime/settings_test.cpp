// Configuration, languages and the resource registry, before and after quorInit, and frozen
// once the first thread context exists.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <thread>

#include "karvane_svg.h"
#include "runtime/global_context.h"
#include "runtime/thread_context.h"
#include "support/runtime_fixture.h"

namespace {

// Checks the process-wide settings through the public calls: the curve quality, the language slots
// and the registry of fonts and images. A test changes a setting through the API, then reads it
// back through the API or straight from the global context that Global() returns. Every change has
// to be made before a thread context exists, because from then on the setters report success and
// change nothing. quorGetLastError creates such a context, so a test that calls it first would
// freeze its own settings.
class SettingsTest : public RuntimeFixture {
protected:
    static const char* Language(uint32_t slot) { return Global()->settings.languages[slot]; }
};

// The registry keeps the caller's pointer and not a copy, as the data comparisons further down
// show, so these buffers are static and outlive the registrations.
const uint8_t kTrueType[8] = {0x00, 0x01, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x80};
const uint8_t kOpenType[6] = {'O', 'T', 'T', 'O', 0, 0};
const uint8_t kImage[4] = {1, 2, 3, 4};

TEST(SettingsBeforeInitTest, ConfigurationAndLanguagesWorkBeforeInit) {
    // Drops whatever an earlier test left initialised, so that the calls below run before
    // quorInit.
    quorDone();
    EXPECT_EQ(quorConfigSet(0, 1.0f), 3u);
    EXPECT_EQ(quorConfigSet(4, 1.0f), 3u);
    EXPECT_EQ(quorConfigSet(QUOR_CONFIG_CURVES_QUALITY, 30.0f), 0u);
    EXPECT_EQ(quorConfigGet(QUOR_CONFIG_CURVES_QUALITY), 30.0f);
    EXPECT_EQ(quorLanguageSet("fr;de"), 0u);
    // Registering a resource needs the library initialised and gives 1 here, although
    // configuration and languages are already accepted.
    EXPECT_EQ(quorResourceSet("f", kTrueType, sizeof(kTrueType), QUOR_RESOURCE_FONT, 0), 1u);
    // Kept over quorInit: the curve quality is probed again from the engine.
    ASSERT_EQ(quorInit(640, 480, 96.0f), 0u);
    EXPECT_EQ(quorConfigGet(QUOR_CONFIG_CURVES_QUALITY), 30.0f);
    EXPECT_STREQ(GetQuorGlobalContext()->settings.languages[0], "fr");
    EXPECT_STREQ(GetQuorGlobalContext()->settings.languages[1], "de");
    EXPECT_EQ(quorConfigSet(QUOR_CONFIG_CURVES_QUALITY, 60.0f), 0u);
    quorDone();
    EXPECT_EQ(quorConfigGet(QUOR_CONFIG_CURVES_QUALITY), 0.0f);  // zeroed by quorDone
}

TEST_F(SettingsTest, CurveQualityRules) {
    // The value a fixture test starts with. The three refused calls below must leave it in place
    // instead of storing a clamped one.
    EXPECT_EQ(quorConfigGet(QUOR_CONFIG_CURVES_QUALITY), 60.0f);
    EXPECT_EQ(quorConfigSet(QUOR_CONFIG_CURVES_QUALITY, 101.0f), 3u);
    EXPECT_EQ(quorConfigSet(QUOR_CONFIG_CURVES_QUALITY, -1.0f), 3u);
    EXPECT_EQ(quorConfigSet(QUOR_CONFIG_CURVES_QUALITY, INFINITY), 3u);
    EXPECT_EQ(quorConfigGet(QUOR_CONFIG_CURVES_QUALITY), 60.0f);
    // The upper end is part of the range: 100 is stored, 101 was refused.
    EXPECT_EQ(quorConfigSet(QUOR_CONFIG_CURVES_QUALITY, 100.0f), 0u);
    EXPECT_EQ(quorConfigGet(QUOR_CONFIG_CURVES_QUALITY), 100.0f);
    // NaN is not refused like infinity. It is accepted and stored as 0.
    EXPECT_EQ(quorConfigSet(QUOR_CONFIG_CURVES_QUALITY, NAN), 0u);
    EXPECT_EQ(quorConfigGet(QUOR_CONFIG_CURVES_QUALITY), 0.0f);
    EXPECT_EQ(quorConfigSet(QUOR_CONFIG_CURVES_QUALITY, 60.0f), 0u);
}

TEST_F(SettingsTest, ReadOnlyAndUnknownIds) {
    // Writing a read-only id returns 0 and has no effect, so the caller learns of it only by
    // reading the value back. An unknown id gives 3 instead.
    EXPECT_EQ(quorConfigSet(QUOR_CONFIG_MAX_CURRENT_THREADS, 5.0f), 0u);
    EXPECT_EQ(quorConfigGet(QUOR_CONFIG_MAX_CURRENT_THREADS), 32.0f);
    EXPECT_EQ(quorConfigSet(QUOR_CONFIG_MAX_SURFACE_DIMENSION, 5.0f), 0u);
    EXPECT_EQ(quorConfigGet(QUOR_CONFIG_MAX_SURFACE_DIMENSION), 4096.0f);
    // Reading an unknown id gives 1 and not an error, so the value alone does not show whether the
    // id exists.
    EXPECT_EQ(quorConfigGet(0), 1.0f);
    EXPECT_EQ(quorConfigGet(7), 1.0f);
    EXPECT_EQ(quorConfigSet(0, 1.0f), 3u);
}

// A list is split at ';' and its parts go into the slots from 0 upwards. A call replaces every
// slot, not just those it names.
TEST_F(SettingsTest, LanguageListParsing) {
    struct Case {
        const char* text;
        const char* slots[LANGUAGE_SLOT_COUNT];
    };
    // Leading blanks are skipped. A part is cut to 21 characters, so the long one ends at 'u', and
    // the rest up to the ';' is dropped, which puts "it" in slot 1. Parts after the eighth are
    // ignored, and an empty part still takes its slot.
    const Case cases[] = {
        {"en", {"en"}},
        {" \t en-US;fr ", {"en-US", "fr "}},  // blanks before a ';' and at the end are kept
        {" abcdefghijklmnopqrstuvwxyz0123;it", {"abcdefghijklmnopqrstu", "it"}},
        {"a;b;c;d;e;f;g;h;i;j", {"a", "b", "c", "d", "e", "f", "g", "h"}},
        {"a;;b", {"a", "", "b"}},
        {";", {""}},
        {"de;", {"de"}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(quorLanguageSet(c.text), 0u) << c.text;
        for (uint32_t slot = 0; slot < LANGUAGE_SLOT_COUNT; ++slot) {
            // Slots a case does not list are null here and must read as empty. That also proves
            // the clearing: after the list of ten, "a;;b" has to empty slots 3 to 7.
            const char* expected = c.slots[slot] != nullptr ? c.slots[slot] : "";
            EXPECT_STREQ(Language(slot), expected) << "'" << c.text << "' slot " << slot;
        }
    }
    // Null and empty text are refused before any slot is touched, so slot 0 still holds "de" from
    // the last case.
    EXPECT_EQ(quorLanguageSet(nullptr), 3u);
    EXPECT_EQ(quorLanguageSet(""), 3u);
    EXPECT_STREQ(Language(0), "de");
}

// Code 3 stands for a refused argument and 9 for data that is not accepted as a font.
TEST_F(SettingsTest, ResourceArgumentRules) {
    struct Case {
        const char* id;
        const void* data;
        uint32_t size;
        uint32_t type;
        uint32_t hints;
        uint32_t code;
    };
    // The limits sit side by side: types 1 and 2 pass while 0 and 3 do not, fonts take hints up to
    // 0x1FFF but not 0x2000, images take no hints, and a font needs more than 4 bytes.
    const Case cases[] = {
        {nullptr, kTrueType, 8, 1, 0, 3},
        {"", kTrueType, 8, 1, 0, 3},
        {"f", nullptr, 8, 1, 0, 3},
        {"f", kTrueType, 0, 1, 0, 3},
        {"f", kTrueType, 8, 0, 0, 3},
        {"f", kTrueType, 8, 3, 0, 3},
        {"f", kTrueType, 8, 1, 0x2000, 3},
        {"i", kImage, 4, 2, 1, 3},
        {"f", kOpenType, 4, 1, 0, 9},  // "OTTO" but only 4 bytes
        {"f", kImage, 4, 1, 0, 9},
        {"f", kOpenType, 5, 1, 0x1FFF, 0},
        {"i", kImage, 4, 2, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(quorResourceSet(c.id, c.data, c.size, c.type, c.hints), c.code)
            << (c.id ? c.id : "(null)") << " size " << c.size << " type " << c.type << " hints " << c.hints;
    }
    // The ten refused rows must leave nothing behind, so just the font and the image of the last
    // two rows are registered.
    EXPECT_EQ(Global()->resources.count, 2u);
}

TEST_F(SettingsTest, ResourcesAreKeyedByIdAndType) {
    ASSERT_EQ(quorResourceSet("shared", kTrueType, sizeof(kTrueType), QUOR_RESOURCE_FONT, 1), 0u);
    ASSERT_EQ(quorResourceSet("shared", kImage, sizeof(kImage), QUOR_RESOURCE_IMAGE, 0), 0u);
    // Same id and type as the first call, so this replaces that record's data, size and hints and
    // the count stays at 2.
    ASSERT_EQ(quorResourceSet("shared", kOpenType, sizeof(kOpenType), QUOR_RESOURCE_FONT, 6), 0u);
    ASSERT_EQ(Global()->resources.count, 2u);
    ResourceRecord* font = Global()->FindResource("shared", QUOR_RESOURCE_FONT);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->data, kOpenType);
    EXPECT_EQ(font->size, sizeof(kOpenType));
    EXPECT_EQ(font->hints, 6u);
    ResourceRecord* image = Global()->FindResource("shared", QUOR_RESOURCE_IMAGE);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->data, kImage);
    EXPECT_EQ(Global()->FindResource("other", QUOR_RESOURCE_FONT), nullptr);

    // Identifiers keep 127 characters; longer ones name the same record.
    const std::string longId(200, 'q');
    ASSERT_EQ(quorResourceSet(longId.c_str(), kImage, 4, QUOR_RESOURCE_IMAGE, 0), 0u);
    // 200 and 204 characters are both cut to the same 127, so this call finds the record made by
    // the line before and changes its size from 4 to 3.
    ASSERT_EQ(quorResourceSet((longId + "tail").c_str(), kImage, 3, QUOR_RESOURCE_IMAGE, 0), 0u);
    ASSERT_EQ(Global()->resources.count, 3u);
    ResourceRecord* record = &Global()->resources.data[2];
    EXPECT_EQ(strlen(record->id), 127u);
    EXPECT_EQ(record->size, 3u);
}

TEST_F(SettingsTest, RegistryGrowsAndSurvivesAllocationFailure) {
    char ids[100][8];
    for (int i = 0; i < 100; ++i) {
        snprintf(ids[i], sizeof(ids[i]), "r%d", i);
        ASSERT_EQ(quorResourceSet(ids[i], kImage, 4, QUOR_RESOURCE_IMAGE, 0), 0u) << i;
    }
    EXPECT_EQ(Global()->resources.count, 100u);
    EXPECT_EQ(Global()->resources.capacity, 128u);
    // Fill to capacity, then make the growth fail: 4, nothing added, the lock released.
    for (int i = 100; i < 128; ++i) {
        // A buffer that goes away after each round is enough, because the record holds its own
        // shortened copy of the id.
        char id[8];
        snprintf(id, sizeof(id), "r%d", i);
        ASSERT_EQ(quorResourceSet(id, kImage, 4, QUOR_RESOURCE_IMAGE, 0), 0u);
    }
    // Makes the next allocation fail. All 128 places are taken, so adding one more record has to
    // allocate.
    AllocFaultInjectSet(1);
    EXPECT_EQ(quorResourceSet("extra", kImage, 4, QUOR_RESOURCE_IMAGE, 0), 4u);
    AllocFaultInjectSet(0);
    EXPECT_EQ(Global()->resources.count, 128u);
    // The failure must not stick to the array. With its error at 0 the same call succeeds below
    // and becomes record 129.
    EXPECT_EQ(Global()->resources.error, 0u);
    EXPECT_EQ(quorResourceSet("extra", kImage, 4, QUOR_RESOURCE_IMAGE, 0), 0u);
    EXPECT_EQ(Global()->resources.count, 129u);
}

TEST_F(SettingsTest, ChangesAreIgnoredOnceAThreadContextExists) {
    ASSERT_EQ(quorLanguageSet("en;fr"), 0u);
    ASSERT_EQ(quorResourceSet("font", kTrueType, sizeof(kTrueType), QUOR_RESOURCE_FONT, 1), 0u);
    RunOnNewThread([] { quorGetLastError(); });  // creates that thread's context
    // A count of 1 also shows that the setters called on this thread created no context for it.
    ASSERT_EQ(Global()->threadContextCount, 1u);

    // Ignored changes return 0 just like applied ones, so the stored values checked below are the
    // real test.
    EXPECT_EQ(quorLanguageSet("de"), 0u);
    EXPECT_EQ(quorConfigSet(QUOR_CONFIG_CURVES_QUALITY, 10.0f), 0u);
    EXPECT_EQ(quorConfigSet(QUOR_CONFIG_CURVES_QUALITY, 500.0f), 0u);  // not even checked
    EXPECT_EQ(quorResourceSet("font", kOpenType, sizeof(kOpenType), QUOR_RESOURCE_FONT, 2), 0u);
    EXPECT_EQ(quorResourceSet("new", kOpenType, sizeof(kOpenType), QUOR_RESOURCE_FONT, 2), 0u);
    EXPECT_STREQ(Language(0), "en");
    EXPECT_STREQ(Language(1), "fr");
    EXPECT_EQ(quorConfigGet(QUOR_CONFIG_CURVES_QUALITY), 60.0f);
    EXPECT_EQ(Global()->resources.count, 1u);
    EXPECT_EQ(Global()->resources.data[0].data, kTrueType);
    // Argument checks still come first.
    EXPECT_EQ(quorResourceSet("bad", kImage, 4, QUOR_RESOURCE_FONT, 0), 9u);
    // The library mutex is free again for every thread.
    uint32_t otherCode = 99;
    RunOnNewThread([&] { otherCode = quorLanguageSet("it"); });
    EXPECT_EQ(otherCode, 0u);
    EXPECT_NE(quorSurfaceCreate(2, 2), 0u);
}

TEST_F(SettingsTest, ThreadContextsSeeTheRegistryAndSettings) {
    // Must come before quorGetLastError, which creates the context and so freezes the registry.
    ASSERT_EQ(quorResourceSet("font", kTrueType, sizeof(kTrueType), QUOR_RESOURCE_FONT, 3), 0u);
    quorGetLastError();
    ThreadContext* context = Global()->threadContexts[0];
    ASSERT_NE(context, nullptr);
    // Compares addresses: the context refers to the global registry itself and holds no copy of
    // it.
    EXPECT_EQ(reinterpret_cast<const void*>(context->resources), &Global()->resources);
    EXPECT_EQ(Global()->resources.data[0].hints, 3u);
}

}  // namespace
