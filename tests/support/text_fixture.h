// GoogleTest fixture for text: registers fonts before the thread's first call (the registry is
// fixed once a thread context exists), then sets up a log buffer like DocumentFixture. Fonts
// come from the reference-case folder or from Debian font packages; a test whose font is
// missing skips (FontFile returns an empty vector).
#ifndef KARVANE_TESTS_SUPPORT_TEXT_FIXTURE_H
#define KARVANE_TESTS_SUPPORT_TEXT_FIXTURE_H

#include <stdio.h>

#include <string>
#include <vector>

#include "support/document_fixture.h"
#include "svg/text_content.h"

#define KARVANE_REFSUITE_FONTS KARVANE_SOURCE_DIR "/../shared/refsuite/fonts/"

// The bytes of a font file, empty when the file is absent.
inline std::vector<uint8_t> FontFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) return bytes;
    uint8_t buffer[65536];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    fclose(file);
    return bytes;
}

inline std::string RefFont(const char* name) {
    return std::string(KARVANE_REFSUITE_FONTS) + name;
}

struct FontRegistration {
    std::string id;
    std::vector<uint8_t> bytes;  // kept until quorDone: the library reads them in place
    uint32_t hints;
};

class TextFixture : public DocumentFixture {
protected:
    // Called between quorInit and the first call that creates the thread context.
    virtual void RegisterFonts() { AddFont(RefFont("NotoSans-Regular.ttf"), QUOR_FONT_HINT_SANS_SERIF); }

    void SetUp() override {
        AllocFaultInjectSet(0);
        ASSERT_EQ(quorInit(640, 480, 96.0f), 0u);
        missingFont_ = false;
        RegisterFonts();
        log_.assign(64 * 1024, '\0');
        ASSERT_EQ(quorLogBufferSet(log_.data(), static_cast<uint32_t>(log_.size()), 7), 0u);
        if (missingFont_) GTEST_SKIP() << "font file not installed";
    }

    // Registers the file (skipping the test when absent); returns quorResourceSet's code.
    uint32_t AddFont(const std::string& path, uint32_t hints, const char* id = nullptr) {
        FontRegistration registration;
        registration.id = id != nullptr ? id : path;
        registration.bytes = FontFile(path);
        registration.hints = hints;
        if (registration.bytes.empty()) {
            missingFont_ = true;
            return 0;
        }
        return AddBytes(registration);
    }

    uint32_t AddBytes(const FontRegistration& registration) {
        // Moving a registration keeps its byte buffer, which the library reads in place.
        fonts_.push_back(registration);
        const FontRegistration& kept = fonts_.back();
        return quorResourceSet(kept.id.c_str(), kept.bytes.data(), static_cast<uint32_t>(kept.bytes.size()),
                               QUOR_RESOURCE_FONT, kept.hints);
    }

    // Opaque-pixel count of a rendering (alpha above 127).
    static uint32_t InkCount(const std::vector<uint32_t>& pixels) {
        uint32_t count = 0;
        for (uint32_t pixel : pixels) count += Alpha(pixel) > 127 ? 1u : 0u;
        return count;
    }

    // The box {minX, minY, maxX, maxY} of pixels with alpha above 127; minX > maxX when none.
    static std::vector<int> InkBox(const std::vector<uint32_t>& pixels, uint32_t width) {
        std::vector<int> box = {1 << 30, 1 << 30, -1, -1};
        for (size_t i = 0; i < pixels.size(); i++) {
            if (Alpha(pixels[i]) <= 127) continue;
            const int x = static_cast<int>(i % width);
            const int y = static_cast<int>(i / width);
            box[0] = std::min(box[0], x);
            box[1] = std::min(box[1], y);
            box[2] = std::max(box[2], x);
            box[3] = std::max(box[3], y);
        }
        return box;
    }

    // Loads and draws the document on a surface kept for the test (so that every text is laid
    // out); the document stays open until the test ends. *code receives the draw's result,
    // which must be 0 without it.
    uint32_t Drawn(const std::string& body, uint32_t width = 200, uint32_t height = 200, uint32_t* code = nullptr) {
        const uint32_t document = Create(Svg(body, static_cast<int>(width), static_cast<int>(height)));
        EXPECT_NE(document, 0u) << Log();
        if (surface_ != 0 && (quorSurfaceWidth(surface_) != width || quorSurfaceHeight(surface_) != height)) {
            quorSurfaceDestroy(surface_);
            surface_ = 0;
        }
        if (surface_ == 0) surface_ = NewSurface(width, height);
        const uint32_t result = quorDocDraw(document, surface_, 2);
        if (code != nullptr) {
            *code = result;
        } else {
            EXPECT_EQ(result, 0u) << Log();
        }
        documents_.push_back(document);
        return document;
    }

    void TearDown() override {
        for (uint32_t document : documents_) quorDocDestroy(document);
        documents_.clear();
        if (surface_ != 0) quorSurfaceDestroy(surface_);
        surface_ = 0;
        DocumentFixture::TearDown();
    }

    static TextElement* TextOf(uint32_t document, const char* id) {
        return static_cast<TextElement*>(DocumentOf(document)->FindElementById(id));
    }
    static TextPositioningElement* Part(uint32_t document, const char* id) {
        return static_cast<TextPositioningElement*>(DocumentOf(document)->FindElementById(id));
    }

    std::vector<FontRegistration> fonts_;
    bool missingFont_ = false;
    uint32_t surface_ = 0;
    std::vector<uint32_t> documents_;
};

#endif  // KARVANE_TESTS_SUPPORT_TEXT_FIXTURE_H
