// Allocation failure sweep: for every N, the N-th allocation from the call on (and every one
// after it) fails, through the runtime's and the engine's wrappers and the hooks handed to
// pugixml and FreeType. Each failing call must return its documented code, leave nothing
// behind (LeakSanitizer checks the sanitizer build at exit), and the same call must succeed
// once allocation works again, with the same pixels as without failures.
#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "engine/core/engine_utils.h"
#include "karvane_svg.h"
#include "support/runtime_fixture.h"

namespace {

// Upper bound of the sweeps; every call here makes far fewer allocations than that.
const int64_t kMaxFailurePoint = 3000;

const char kDocument[] =
    "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='48' height='48' "
    "viewBox='0 0 24 24'>"
    "<defs><clipPath id='c'><circle cx='12' cy='12' r='10'/></clipPath>"
    "<linearGradient id='g'><stop offset='0' stop-color='red'/><stop offset='1' stop-color='blue'/></linearGradient>"
    "<symbol id='s' viewBox='0 0 4 4'><rect width='4' height='4' fill='teal'/></symbol></defs>"
    "<g clip-path='url(#c)' opacity='0.5'><rect width='24' height='24' fill='url(#g)'/></g>"
    "<path id='p' d='M2 2 C8 0 16 24 22 22 Q12 12 2 22 Z' fill='none' stroke='black' stroke-width='1.5' "
    "stroke-dasharray='2 1' stroke-linejoin='round'/>"
    "<use xlink:href='#s' x='16' y='2' width='6' height='6'/>"
    "<polyline points='1 12 5 8 9 12 13 8' fill='none' stroke='green' stroke-linecap='square'/>"
    "<text x='2' y='20' font-size='4'>text</text>"
    "</svg>";

std::vector<uint32_t> Pixels(uint32_t surface) {
    const uint32_t* data = static_cast<const uint32_t*>(quorSurfacePixels(surface));
    uint32_t count = quorSurfaceWidth(surface) * quorSurfaceHeight(surface);
    return data == nullptr ? std::vector<uint32_t>() : std::vector<uint32_t>(data, data + count);
}

class AllocFailureTest : public RuntimeFixture {
protected:
    // The pixels of kDocument on a 48 x 48 transparent surface, drawn without failures.
    std::vector<uint32_t> Reference() {
        uint32_t document = quorDocCreate(kDocument);
        uint32_t surface = quorSurfaceCreate(48, 48);
        EXPECT_NE(document, 0u);
        EXPECT_NE(surface, 0u);
        quorSurfaceClear(surface, 0, 0, 0, 0);
        EXPECT_EQ(quorDocDraw(document, surface, QUOR_RENDERING_QUALITY_BETTER), 0u);
        std::vector<uint32_t> pixels = Pixels(surface);
        quorDocDestroy(document);
        quorSurfaceDestroy(surface);
        return pixels;
    }
};

TEST(AllocFailureInitTest, InitFailsWithFourOrSucceedsAndWorksAfterwards) {
    for (int64_t n = 1; n <= kMaxFailurePoint; ++n) {
        AllocFaultInjectSet(n);
        uint32_t code = quorInit(640, 480, 96.0f);
        AllocFaultInjectSet(0);
        ASSERT_TRUE(code == 0 || code == QUOR_ERR_OUT_OF_MEMORY) << "n " << n << " code " << code;
        if (code != 0) {
            EXPECT_EQ(quorSurfaceCreate(2, 2), 0u) << n;
            EXPECT_EQ(quorGetLastError(), QUOR_ERR_NOT_INITIALISED) << n;
            ASSERT_EQ(quorInit(640, 480, 96.0f), 0u) << n;
        }
        // Initialised either way: the library works.
        uint32_t surface = 0;
        RunOnNewThread([&surface] { surface = quorSurfaceCreate(2, 2); });
        EXPECT_EQ(surface, 4u) << n;
        quorDone();
        if (code == 0) break;  // no allocation was left to fail
    }
}

TEST_F(AllocFailureTest, FirstCallOfAThreadAndSurfaceCreation) {
    bool reachedSuccess = false;
    for (int64_t n = 1; n <= kMaxFailurePoint && !reachedSuccess; ++n) {
        RunOnNewThread([n, &reachedSuccess] {
            AllocFaultInjectSet(n);
            uint32_t surface = quorSurfaceCreate(8, 8);
            uint32_t code = quorGetLastError();
            AllocFaultInjectSet(0);
            if (surface != 0) {
                EXPECT_EQ(code, 0u) << n;
                reachedSuccess = true;
            } else {
                EXPECT_EQ(code, QUOR_ERR_OUT_OF_MEMORY) << n;
                // Allocation restored: the same call works and the surface is usable.
                surface = quorSurfaceCreate(8, 8);
                EXPECT_NE(surface, 0u) << n;
                EXPECT_EQ(quorSurfaceClear(surface, 1, 0, 0, 1), 0u) << n;
            }
        });
        // Every thread that got a context takes one of the 32 places: start again when full.
        if (Global()->threadContextCount >= 30) {
            quorDone();
            ASSERT_EQ(quorInit(640, 480, 96.0f), 0u);
        }
    }
    EXPECT_TRUE(reachedSuccess);
}

TEST_F(AllocFailureTest, DocumentCreationFailsWithFourAndThenSucceeds) {
    std::vector<uint32_t> reference = Reference();
    uint32_t surface = quorSurfaceCreate(48, 48);
    ASSERT_NE(surface, 0u);
    for (int64_t n = 1; n <= kMaxFailurePoint; ++n) {
        AllocFaultInjectSet(n);
        uint32_t document = quorDocCreate(kDocument);
        uint32_t code = quorGetLastError();
        AllocFaultInjectSet(0);
        if (document != 0) {
            ASSERT_EQ(code, 0u) << n;
            quorDocDestroy(document);
            break;
        }
        ASSERT_EQ(code, QUOR_ERR_OUT_OF_MEMORY) << n;
        document = quorDocCreate(kDocument);
        ASSERT_NE(document, 0u) << n;
        quorSurfaceClear(surface, 0, 0, 0, 0);
        ASSERT_EQ(quorDocDraw(document, surface, QUOR_RENDERING_QUALITY_BETTER), 0u) << n;
        EXPECT_EQ(Pixels(surface), reference) << n;
        quorDocDestroy(document);
    }
    quorSurfaceDestroy(surface);
}

TEST_F(AllocFailureTest, DrawingFailsWithFourAndTheNextDrawIsWhole) {
    std::vector<uint32_t> reference = Reference();
    for (uint32_t quality = 0; quality < 3; ++quality) {
        for (int64_t n = 1; n <= kMaxFailurePoint; ++n) {
            // A fresh document and surface each time, so that no cache built before hides an
            // allocation of the draw.
            uint32_t document = quorDocCreate(kDocument);
            uint32_t surface = quorSurfaceCreate(48, 48);
            ASSERT_NE(document, 0u);
            ASSERT_NE(surface, 0u);
            quorSurfaceClear(surface, 0, 0, 0, 0);
            AllocFaultInjectSet(n);
            uint32_t code = quorDocDraw(document, surface, quality);
            AllocFaultInjectSet(0);
            ASSERT_TRUE(code == 0 || code == QUOR_ERR_OUT_OF_MEMORY) << "n " << n << " code " << code;
            EXPECT_EQ(quorGetLastError(), code) << n;
            // Allocation restored: the next draw of the same document gives the whole picture.
            quorSurfaceClear(surface, 0, 0, 0, 0);
            ASSERT_EQ(quorDocDraw(document, surface, quality), 0u) << n;
            if (quality == QUOR_RENDERING_QUALITY_BETTER) {
                EXPECT_EQ(Pixels(surface), reference) << n;
            }
            quorDocDestroy(document);
            quorSurfaceDestroy(surface);
            if (code == 0) break;
        }
    }
}

TEST(AllocFailureResourceTest, RegistrationFailsWithFourAndThenSucceeds) {
    static const char kFont[] = "\x00\x01\x00\x00 minimal sfnt header";
    for (int64_t n = 1; n <= kMaxFailurePoint; ++n) {
        ASSERT_EQ(quorInit(640, 480, 96.0f), 0u);
        AllocFaultInjectSet(n);
        uint32_t code = quorResourceSet("font", kFont, sizeof(kFont) - 1, QUOR_RESOURCE_FONT, QUOR_FONT_HINT_SERIF);
        uint32_t second = quorResourceSet("other", kFont, sizeof(kFont) - 1, QUOR_RESOURCE_FONT, 0);
        AllocFaultInjectSet(0);
        ASSERT_TRUE(code == 0 || code == QUOR_ERR_OUT_OF_MEMORY) << n;
        ASSERT_TRUE(second == 0 || second == QUOR_ERR_OUT_OF_MEMORY) << n;
        EXPECT_EQ(quorResourceSet("font", kFont, sizeof(kFont) - 1, QUOR_RESOURCE_FONT, QUOR_FONT_HINT_SERIF), 0u);
        EXPECT_EQ(quorResourceSet("other", kFont, sizeof(kFont) - 1, QUOR_RESOURCE_FONT, 0), 0u);
        quorDone();
        if (code == 0 && second == 0) break;
    }
}

}  // namespace
