// The font signature test and the words of the "Missing font resource" line.
#include "svg/font_match.h"

#include <gtest/gtest.h>
#include <stdint.h>

namespace {

TEST(FontMatchTest, SignaturesNeedFiveBytesAndAKnownTag) {
    struct Case {
        uint8_t bytes[5];
        uint32_t size;
        bool font;
    };
    const Case cases[] = {
        {{0x00, 0x01, 0x00, 0x00, 0}, 5, true},
        {{0x00, 0x02, 0x00, 0x00, 0}, 5, true},
        {{'O', 'T', 'T', 'O', 0}, 5, true},
        {{'t', 'r', 'u', 'e', 0}, 5, true},
        {{'t', 't', 'c', 'f', 0}, 5, true},
        {{'t', 'y', 'p', '1', 0}, 5, true},
        {{'w', 'O', 'F', 'F', 0}, 5, true},
        {{'w', 'O', 'F', '2', 0}, 5, true},
        {{0xA5, 0x6B, 0x62, 0x64, 0}, 5, true},
        {{0xA5, 0x6C, 0x73, 0x74, 0}, 5, true},
        {{'O', 'T', 'T', 'O', 0}, 4, false},  // too short, whatever the bytes
        {{'T', 'Y', 'P', '1', 0}, 5, false},  // the Type 1 tag is lower case
        {{'o', 't', 't', 'o', 0}, 5, false},
        {{0x00, 0x01, 0x00, 0x01, 0}, 5, false},
        {{0x00, 0x00, 0x01, 0x00, 0}, 5, false},
        {{'w', 'O', 'F', '3', 0}, 5, false},
        {{0, 0, 0, 0, 0}, 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsFontData(c.bytes, c.size), c.font)
            << std::hex << int(c.bytes[0]) << " " << int(c.bytes[1]) << " " << int(c.bytes[2]) << " "
            << int(c.bytes[3]) << " size " << std::dec << c.size;
    }
    EXPECT_FALSE(IsFontData(nullptr, 100));
}

TEST(FontMatchTest, WeightWords) {
    const char* const words[] = {"100/thin",   "200/extralight", "300/light",     "400/normal", "500/medium",
                                 "600/semibold", "700/bold",     "800/extrabold", "900/black"};
    for (uint16_t i = 0; i < 9; ++i) EXPECT_STREQ(FontWeightName(static_cast<uint16_t>((i + 1) * 100)), words[i]);
    for (uint16_t weight : {0, 1, 50, 99, 101, 450, 999, 1000, 1100, 65500}) {
        EXPECT_EQ(FontWeightName(weight), nullptr) << weight;
    }
}

TEST(FontMatchTest, StretchAndStyleWords) {
    const char* const stretches[] = {"ultra condensed", "extra condensed", "condensed",
                                     "semi condensed",  "normal",          "semi expanded",
                                     "expanded",        "extra expanded",  "ultra expanded"};
    for (uint8_t i = 0; i < 9; ++i) EXPECT_STREQ(FontStretchName(static_cast<uint8_t>(i + 1)), stretches[i]);
    for (uint8_t stretch : {0, 10, 255}) EXPECT_STREQ(FontStretchName(stretch), "unknown") << int(stretch);
    EXPECT_STREQ(FontStyleName(1), "normal");
    EXPECT_STREQ(FontStyleName(2), "oblique");
    EXPECT_STREQ(FontStyleName(3), "italic");
    for (uint8_t style : {0, 4, 255}) EXPECT_STREQ(FontStyleName(style), "italic") << int(style);
}

}  // namespace
