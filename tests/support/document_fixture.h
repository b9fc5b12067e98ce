// GoogleTest fixture for documents drawn through the public interface: the library initialised
// for a 640 x 480 screen at 96 dpi, a log buffer, helpers to create documents and surfaces,
// draw and read pixels (row 0 is the top row), and access to the internal Document behind a
// handle for tests of the SVG layer's own operations.
#ifndef KARVANE_TESTS_SUPPORT_DOCUMENT_FIXTURE_H
#define KARVANE_TESTS_SUPPORT_DOCUMENT_FIXTURE_H

#include <gtest/gtest.h>
#include <stdint.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/base/engine_utils.h"
#include "karvane_svg.h"
#include "runtime/global_context.h"
#include "runtime/thread_context.h"
#include "svg/document.h"

class DocumentFixture : public ::testing::Test {
protected:
    void SetUp() override {
        AllocFaultInjectSet(0);
        ASSERT_EQ(quorInit(640, 480, 96.0f), 0u);
        log_.assign(64 * 1024, '\0');
        ASSERT_EQ(quorLogBufferSet(log_.data(), static_cast<uint32_t>(log_.size()), 7), 0u);
    }

    void TearDown() override {
        AllocFaultInjectSet(0);
        quorDone();
    }

    // The log text written so far.
    std::string Log() const { return std::string(log_.data()); }
    void ClearLog() { std::fill(log_.begin(), log_.end(), '\0'); quorLogBufferSet(log_.data(), static_cast<uint32_t>(log_.size()), 7); }

    // Number of times `needle` occurs in the log.
    int LogCount(const std::string& needle) const {
        std::string text = Log();
        int count = 0;
        for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) count++;
        return count;
    }

    static uint32_t Create(const std::string& text) { return quorDocCreate(text.c_str()); }

    // A document of the given body in an svg of width x height user units (1:1 by default).
    static std::string Svg(const std::string& body, int width = 16, int height = 16) {
        return "<svg xmlns='http://www.w3.org/2000/svg' width='" + std::to_string(width) + "' height='" +
               std::to_string(height) + "'>" + body + "</svg>";
    }

    // A transparent surface.
    static uint32_t NewSurface(uint32_t width, uint32_t height) {
        uint32_t surface = quorSurfaceCreate(width, height);
        if (surface != 0) quorSurfaceClear(surface, 0.0f, 0.0f, 0.0f, 0.0f);
        return surface;
    }

    // Draws the document text onto a fresh width x height surface and returns the pixels
    // (0xAARRGGBB, row 0 at the top); *code receives quorDocDraw's result.
    std::vector<uint32_t> Render(const std::string& text, uint32_t width, uint32_t height, uint32_t* code = nullptr,
                                 uint32_t quality = 2) {
        std::vector<uint32_t> pixels;
        uint32_t document = Create(text);
        EXPECT_NE(document, 0u) << "document did not load: " << Log();
        uint32_t surface = NewSurface(width, height);
        EXPECT_NE(surface, 0u);
        uint32_t result = quorDocDraw(document, surface, quality);
        if (code != nullptr) {
            *code = result;
        } else {
            EXPECT_EQ(result, 0u) << Log();
        }
        const uint32_t* data = static_cast<const uint32_t*>(quorSurfacePixels(surface));
        if (data != nullptr) pixels.assign(data, data + static_cast<size_t>(width) * height);
        quorSurfaceDestroy(surface);
        quorDocDestroy(document);
        return pixels;
    }

    static uint32_t At(const std::vector<uint32_t>& pixels, uint32_t width, uint32_t x, uint32_t y) {
        return pixels[static_cast<size_t>(y) * width + x];
    }
    static uint32_t Alpha(uint32_t pixel) { return pixel >> 24; }

    // The calling thread's context and the document behind a handle.
    static ThreadContext* Context() { return GetQuorGlobalContext()->AcquireThreadContext(); }
    static Document* DocumentOf(uint32_t handle) { return Context()->LookupDocument(handle); }

    std::vector<char> log_;
};

#endif  // KARVANE_TESTS_SUPPORT_DOCUMENT_FIXTURE_H
