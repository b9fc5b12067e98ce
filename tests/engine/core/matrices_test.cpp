// The context matrices through the OpenVG matrix functions, and their cache refresh.
#include "engine/core/matrices.h"

#include <float.h>
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <vector>

#include "support/engine_fixture.h"

namespace {

// Both accessors hand out live context storage, so a pointer or reference taken once in a test
// shows the effect of later vg calls. Stored gives rows, while vgLoadMatrix and vgGetMatrix take
// columns, so each expected array must match the side it is compared with.
class MatricesTest : public EngineFixture {
protected:
    // Matrix of a mode as stored (by rows).
    const float* Stored(VGMatrixMode mode) const { return context->matrices[mode - VG_MATRIX_PATH_USER_TO_SURFACE]; }
    // The difference of two mode values is used directly as the array index, so the path matrix is
    // entry 0 and the mode values must stay consecutive.
    MatrixCache& Cache(VGMatrixMode mode) { return context->matrixCaches[mode - VG_MATRIX_PATH_USER_TO_SURFACE]; }

    // Reads through the API, so it checks the matrix of the current VG_MATRIX_MODE and expects
    // column order. The comparison is exact because loading and reading back involve no
    // arithmetic.
    void ExpectGetMatrix(const float expected[9]) {
        float m[9];
        vgGetMatrix(m);
        ASSERT_EQ(vgGetError(), VG_NO_ERROR);
        for (int i = 0; i < 9; ++i) EXPECT_EQ(m[i], expected[i]) << i;
    }
};

// Symmetric, so the same array serves as an expectation in row order and in column order.
const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

TEST_F(MatricesTest, NewContextHasIdentityMatrices) {
    for (int i = 0; i < 6; ++i) {
        for (int k = 0; k < 9; ++k) {
            EXPECT_EQ(context->matrices[i][k], kIdentity[k]);
            EXPECT_EQ(context->matrixCaches[i].inverse[k], kIdentity[k]);
        }
        EXPECT_EQ(context->matrixCaches[i].scaleX, 1.0f);
        EXPECT_EQ(context->matrixCaches[i].scaleY, 1.0f);
        // No flag at all, not even MATRIX_FLAG_IDENTITY: a new context differs here from one on
        // which vgLoadIdentity was called.
        EXPECT_EQ(context->matrixCaches[i].flags, 0u);
    }
}

TEST_F(MatricesTest, LoadAndGetUseColumnOrder) {
    vgLoadMatrix(kIdentity);
    ASSERT_EQ(vgGetError(), VG_NO_ERROR);
    ExpectGetMatrix(kIdentity);

    // Entries 2, 5 and 8 form the bottom row (5, 7, 9). The translation 2, 3 sits at entries 6 and
    // 7 and must end up at stored indices 2 and 5.
    const float columns[9] = {1, 0, 5, 0, 1, 7, 2, 3, 9};
    vgLoadMatrix(columns);  // path matrix: the last row is forced to 0, 0, 1
    const float affine[9] = {1, 0, 0, 0, 1, 0, 2, 3, 1};
    ExpectGetMatrix(affine);
    const float* stored = Stored(VG_MATRIX_PATH_USER_TO_SURFACE);
    const float rows[9] = {1, 0, 2, 0, 1, 3, 0, 0, 1};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(stored[i], rows[i]);
    // A load computes neither scale factors nor inverse. It only marks both as stale and leaves
    // the work to RefreshMatrixCaches.
    EXPECT_EQ(Cache(VG_MATRIX_PATH_USER_TO_SURFACE).flags, MATRIX_FLAG_SCALE_STALE | MATRIX_FLAG_INVERSE_STALE);

    vgSeti(VG_MATRIX_MODE, VG_MATRIX_IMAGE_USER_TO_SURFACE);
    vgLoadMatrix(columns);  // projective: read back unchanged
    ExpectGetMatrix(columns);

    // Nine different values expose any mix-up of rows and columns. The paint matrix is affine too,
    // so 3, 6 and 9 give way to 0, 0, 1.
    const float general[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    vgSeti(VG_MATRIX_MODE, VG_MATRIX_FILL_PAINT_TO_USER);
    vgLoadMatrix(general);
    const float fillRows[9] = {1, 4, 7, 2, 5, 8, 0, 0, 1};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(Stored(VG_MATRIX_FILL_PAINT_TO_USER)[i], fillRows[i]);
}

TEST_F(MatricesTest, LoadSanitises) {
    // NaN becomes 0 and the infinities become the largest finite floats of the same sign. The
    // -INFINITY at column entry 3 lands at stored index 1, and the three 99s belong to the bottom
    // row, which a path matrix drops.
    const float columns[9] = {NAN, 0, 99, -INFINITY, 1, 99, 4, INFINITY, 99};
    vgLoadMatrix(columns);
    const float* stored = Stored(VG_MATRIX_PATH_USER_TO_SURFACE);
    const float rows[9] = {0, -FLT_MAX, 4, 0, 1, FLT_MAX, 0, 0, 1};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(stored[i], rows[i]) << i;
}

TEST_F(MatricesTest, AffineModesDoNotReadTheLastRow) {
    // The matrix ends right before an inaccessible page, so m[8] cannot be read.
    long pageSize = sysconf(_SC_PAGESIZE);
    void* pages = mmap(nullptr, pageSize * 2, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    ASSERT_EQ(mprotect(static_cast<char*>(pages) + pageSize, pageSize, PROT_NONE), 0);
    // Eight floats fit exactly before the page boundary, so m[8] would be the first float of the
    // protected page and reading it would fault.
    float* m = reinterpret_cast<float*>(static_cast<char*>(pages) + pageSize - 8 * sizeof(float));
    const float columns[8] = {2, 0, 0, 0, 3, 0, 4, 5};
    memcpy(m, columns, sizeof(columns));
    vgLoadMatrix(m);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    const float rows[9] = {2, 0, 4, 0, 3, 5, 0, 0, 1};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(Stored(VG_MATRIX_PATH_USER_TO_SURFACE)[i], rows[i]) << i;
    munmap(pages, pageSize * 2);
}

TEST_F(MatricesTest, BadPointersAreRefused) {
    // Gives the path matrix a translation that differs from identity, so the final checks can tell
    // a refused load from one that reset the matrix. The vgGetError call after it clears any
    // earlier error.
    vgTranslate(3, 4);
    vgGetError();
    vgLoadMatrix(nullptr);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    // The aligned base guarantees that bytes + 2 is not on a float boundary. Nine floats from
    // there end at byte 38, inside the buffer, and the 0x33 fill reveals any write by the refused
    // vgGetMatrix.
    alignas(8) unsigned char bytes[48];
    memset(bytes, 0x33, sizeof(bytes));
    float* misaligned = reinterpret_cast<float*>(bytes + 2);
    vgGetMatrix(misaligned);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    for (unsigned char b : bytes) EXPECT_EQ(b, 0x33);
    vgLoadMatrix(misaligned);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    vgGetMatrix(nullptr);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    EXPECT_EQ(Stored(VG_MATRIX_PATH_USER_TO_SURFACE)[2], 3.0f);  // unchanged
    EXPECT_EQ(Stored(VG_MATRIX_PATH_USER_TO_SURFACE)[5], 4.0f);
}

TEST_F(MatricesTest, TranslateAfterScale) {
    vgLoadIdentity();
    vgScale(2, 3);
    vgTranslate(10, 20);
    ASSERT_EQ(vgGetError(), VG_NO_ERROR);
    const float* stored = Stored(VG_MATRIX_PATH_USER_TO_SURFACE);
    // New transforms are multiplied on the right, so the translation passes through the existing
    // scale: 2 * 10 = 20 and 3 * 20 = 60.
    EXPECT_EQ(stored[2], 20.0f);  // the translation is scaled
    EXPECT_EQ(stored[5], 60.0f);
    MatrixCache& cache = Cache(VG_MATRIX_PATH_USER_TO_SURFACE);
    EXPECT_EQ(cache.scaleX, 2.0f);  // without a refresh
    EXPECT_EQ(cache.scaleY, 3.0f);
    // A translation cannot change the scale factors, so only the inverse becomes stale and the
    // factors set by vgScale stay valid.
    EXPECT_EQ(cache.flags, MATRIX_FLAG_INVERSE_STALE);
}

TEST_F(MatricesTest, ScaleKeepsAbsoluteFactors) {
    vgScale(-2, 0.5f);
    MatrixCache& cache = Cache(VG_MATRIX_PATH_USER_TO_SURFACE);
    EXPECT_EQ(cache.scaleX, 2.0f);
    EXPECT_EQ(cache.scaleY, 0.5f);
    // vgScale on the path matrix must also update the context's own copy of the factors, not just
    // the cache. The sign survives only in the matrix itself.
    EXPECT_EQ(context->currentScaleFactors[0], 2.0f);
    EXPECT_EQ(context->currentScaleFactors[1], 0.5f);
    const float* stored = Stored(VG_MATRIX_PATH_USER_TO_SURFACE);
    EXPECT_EQ(stored[0], -2.0f);
    EXPECT_EQ(stored[4], 0.5f);
}

TEST_F(MatricesTest, ZeroScaleIsSingularAfterRefresh) {
    vgScale(0, 1);
    RefreshMatrixCaches(context);
    MatrixCache& cache = Cache(VG_MATRIX_PATH_USER_TO_SURFACE);
    EXPECT_TRUE(cache.flags & MATRIX_FLAG_SINGULAR);
    // The stale bit is cleared even though no inverse exists, so MATRIX_FLAG_SINGULAR is what
    // tells that the stored inverse does not belong to this matrix.
    EXPECT_FALSE(cache.flags & MATRIX_FLAG_INVERSE_STALE);
    // vgScale updated the factors directly and did not mark them stale.
    EXPECT_EQ(cache.scaleX, 0.0f);
    EXPECT_EQ(cache.scaleY, 1.0f);
    // A singular matrix keeps its previous inverse.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(cache.inverse[i], kIdentity[i]);

    // A loaded singular matrix gets scale factors 0 and 0.
    const float singular[9] = {1, 2, 0, 2, 4, 0, 5, 6, 1};
    // The 2x2 part has determinant 1 * 4 - 2 * 2 = 0 although none of its entries is zero. Unlike
    // vgScale, the load marks the factors stale, so this refresh computes them.
    vgLoadMatrix(singular);
    RefreshMatrixCaches(context);
    EXPECT_EQ(cache.flags, MATRIX_FLAG_SINGULAR);
    EXPECT_EQ(cache.scaleX, 0.0f);
    EXPECT_EQ(cache.scaleY, 0.0f);
}

TEST_F(MatricesTest, RefreshComputesInversesAndScales) {
    // Path: rotation by 30 degrees times diag(2, 3), with a translation.
    const float c = cosf(30 * 3.14159265f / 180), s = sinf(30 * 3.14159265f / 180);
    // The first column (2c, 2s) has length 2 and the second (-3s, 3c) has length 3, so the
    // rotation must not show in the scale factors.
    const float path[9] = {c * 2, s * 2, 0, -s * 3, c * 3, 0, 5, -7, 1};  // columns
    vgLoadMatrix(path);
    // Image: projective.
    vgSeti(VG_MATRIX_MODE, VG_MATRIX_IMAGE_USER_TO_SURFACE);
    const float image[9] = {2, 0, 0.001f, 0, 4, 0.002f, 10, 20, 1};
    vgLoadMatrix(image);
    // Glyph: pure scale.
    vgSeti(VG_MATRIX_MODE, VG_MATRIX_GLYPH_USER_TO_SURFACE);
    const float glyph[9] = {-4, 0, 0, 0, 0.25f, 0, 1, 1, 1};
    vgLoadMatrix(glyph);
    // Clip: not refreshed here.
    vgSeti(VG_MATRIX_MODE, VG_MATRIX_CLIP_USER_TO_SURFACE_TVX);
    vgLoadMatrix(glyph);
    ASSERT_EQ(vgGetError(), VG_NO_ERROR);

    RefreshMatrixCaches(context);
    const VGMatrixMode refreshed[] = {VG_MATRIX_PATH_USER_TO_SURFACE, VG_MATRIX_IMAGE_USER_TO_SURFACE,
                                      VG_MATRIX_GLYPH_USER_TO_SURFACE};
    for (VGMatrixMode mode : refreshed) {
        const float* m = Stored(mode);
        const float* inverse = Cache(mode).inverse;
        EXPECT_EQ(Cache(mode).flags, 0u) << std::hex << mode;
        for (int r = 0; r < 3; ++r) {
            for (int k = 0; k < 3; ++k) {
                // Row r of the matrix times column k of the inverse, both stored by rows. The
                // product must be the identity within rounding, which also covers the projective
                // row of the image matrix.
                float sum = m[r * 3] * inverse[k] + m[r * 3 + 1] * inverse[3 + k] + m[r * 3 + 2] * inverse[6 + k];
                EXPECT_NEAR(sum, r == k ? 1.0f : 0.0f, 1e-5f) << std::hex << mode;
            }
        }
    }
    EXPECT_NEAR(Cache(VG_MATRIX_PATH_USER_TO_SURFACE).scaleX, 2.0f, 1e-5f);
    EXPECT_NEAR(Cache(VG_MATRIX_PATH_USER_TO_SURFACE).scaleY, 3.0f, 1e-5f);
    // Exactly 2 and 4: the bottom row values 0.001 and 0.002 do not enter the scale factors.
    EXPECT_EQ(Cache(VG_MATRIX_IMAGE_USER_TO_SURFACE).scaleX, 2.0f);
    EXPECT_EQ(Cache(VG_MATRIX_IMAGE_USER_TO_SURFACE).scaleY, 4.0f);
    EXPECT_EQ(Cache(VG_MATRIX_GLYPH_USER_TO_SURFACE).scaleX, 4.0f);  // absolute values
    EXPECT_EQ(Cache(VG_MATRIX_GLYPH_USER_TO_SURFACE).scaleY, 0.25f);
    // The clip matrix was loaded like the others, but the refresh skips it and both stale bits
    // remain. Code that needs its inverse or scales cannot rely on this refresh.
    EXPECT_EQ(Cache(VG_MATRIX_CLIP_USER_TO_SURFACE_TVX).flags, MATRIX_FLAG_SCALE_STALE | MATRIX_FLAG_INVERSE_STALE);
}

TEST_F(MatricesTest, TranslateUpdatesTheProjectiveRow) {
    vgSeti(VG_MATRIX_MODE, VG_MATRIX_IMAGE_USER_TO_SURFACE);
    const float columns[9] = {1, 0, 0.5f, 0, 1, 0.25f, 0, 0, 1};
    vgLoadMatrix(columns);
    vgTranslate(4, 8);
    const float* stored = Stored(VG_MATRIX_IMAGE_USER_TO_SURFACE);
    EXPECT_EQ(stored[2], 4.0f);
    EXPECT_EQ(stored[5], 8.0f);
    // The bottom row is multiplied as well: 1 + 0.5 * 4 + 0.25 * 8 = 5. Leaving it at 1 would be
    // right only for affine matrices.
    EXPECT_EQ(stored[8], 1.0f + 0.5f * 4 + 0.25f * 8);
    vgScale(2, 3);
    // 0.5 * 2 = 1 and 0.25 * 3 = 0.75, so a scale reaches all three rows of the first two columns.
    EXPECT_EQ(stored[6], 1.0f);   // w0 scaled by sx
    EXPECT_EQ(stored[7], 0.75f);  // w1 scaled by sy
}

TEST_F(MatricesTest, ArgumentsAreSanitised) {
    // Arguments are cleaned before the multiplication. Otherwise the NaN would spread into the
    // matrix, as even 0 * NaN is NaN.
    vgTranslate(NAN, INFINITY);
    const float* stored = Stored(VG_MATRIX_PATH_USER_TO_SURFACE);
    EXPECT_EQ(stored[2], 0.0f);
    EXPECT_EQ(stored[5], FLT_MAX);
    vgLoadIdentity();
    vgScale(-INFINITY, NAN);
    EXPECT_EQ(stored[0], -FLT_MAX);
    EXPECT_EQ(stored[4], 0.0f);
    EXPECT_EQ(Cache(VG_MATRIX_PATH_USER_TO_SURFACE).scaleX, FLT_MAX);
}

TEST_F(MatricesTest, LoadIdentityResetsTheCache) {
    const float columns[9] = {3, 1, 0, 2, 5, 0, 7, 7, 1};
    vgLoadMatrix(columns);
    vgLoadIdentity();
    ExpectGetMatrix(kIdentity);
    MatrixCache& cache = Cache(VG_MATRIX_PATH_USER_TO_SURFACE);
    // Both stale bits left by the load are gone, because the inverse and the factors of an
    // identity are known and are written at once.
    EXPECT_EQ(cache.flags, MATRIX_FLAG_IDENTITY);
    EXPECT_EQ(cache.scaleX, 1.0f);
    EXPECT_EQ(cache.scaleY, 1.0f);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(cache.inverse[i], kIdentity[i]);
    vgTranslate(1, 0);
    // Any change must drop MATRIX_FLAG_IDENTITY. The scale factors remain valid at 1, so only the
    // inverse is marked.
    EXPECT_EQ(cache.flags, MATRIX_FLAG_INVERSE_STALE);
}

TEST_F(MatricesTest, ModesSelectSeparateMatrices) {
    const float scale[9] = {2, 0, 0, 0, 2, 0, 0, 0, 1};
    for (int mode = VG_MATRIX_PATH_USER_TO_SURFACE; mode <= VG_MATRIX_GLYPH_USER_TO_SURFACE; ++mode) {
        vgSeti(VG_MATRIX_MODE, mode);
        vgLoadMatrix(scale);
    }
    vgSeti(VG_MATRIX_MODE, VG_MATRIX_CLIP_USER_TO_SURFACE_TVX);
    vgLoadIdentity();  // changes only the clip matrix
    for (int mode = VG_MATRIX_PATH_USER_TO_SURFACE; mode <= VG_MATRIX_GLYPH_USER_TO_SURFACE; ++mode) {
        EXPECT_EQ(Stored(static_cast<VGMatrixMode>(mode))[0], 2.0f) << std::hex << mode;
    }
    EXPECT_EQ(Stored(VG_MATRIX_CLIP_USER_TO_SURFACE_TVX)[0], 1.0f);
    // A new context has flags 0, so this flag proves that vgLoadIdentity reached the clip matrix.
    // The value 1 above would also hold if the call had done nothing.
    EXPECT_EQ(Cache(VG_MATRIX_CLIP_USER_TO_SURFACE_TVX).flags, MATRIX_FLAG_IDENTITY);
    EXPECT_EQ(vgGeti(VG_MATRIX_MODE), VG_MATRIX_CLIP_USER_TO_SURFACE_TVX);
}

TEST_F(MatricesTest, WithoutBoundPairNothingChanges) {
    ASSERT_EQ(EngineMakeCurrent(nullptr, nullptr), VG_TRUE);
    // With nothing bound, each call must leave both the matrices and the error state of the
    // unbound context alone. The values are chosen so that any one of the first three calls would
    // be visible later.
    vgScale(5, 5);
    vgTranslate(1, 1);
    const float columns[9] = {3, 0, 0, 0, 3, 0, 0, 0, 1};
    vgLoadMatrix(columns);
    vgLoadIdentity();
    float out[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
    vgGetMatrix(out);
    EXPECT_EQ(out[0], 7.0f);
    ASSERT_EQ(EngineMakeCurrent(context, surface), VG_TRUE);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(Stored(VG_MATRIX_PATH_USER_TO_SURFACE)[i], kIdentity[i]);
    // Still 0 rather than MATRIX_FLAG_IDENTITY, so vgLoadIdentity was ignored too.
    EXPECT_EQ(Cache(VG_MATRIX_PATH_USER_TO_SURFACE).flags, 0u);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
}

}  // namespace

// Refreshing with no stale cache returns at once; against checking every cache in turn, each
// sequence of matrix changes (one mode or several, singular, scale-only, loads after a refresh,
// the clip matrix alone) leaves every cache (inverse, scales, flags) bit for bit the same.
TEST_F(MatricesTest, RefreshWithNothingStaleMatchesCheckingEveryCache) {
    const VGMatrixMode modes[] = {VG_MATRIX_PATH_USER_TO_SURFACE, VG_MATRIX_IMAGE_USER_TO_SURFACE,
                                  VG_MATRIX_FILL_PAINT_TO_USER,   VG_MATRIX_STROKE_PAINT_TO_USER,
                                  VG_MATRIX_GLYPH_USER_TO_SURFACE, VG_MATRIX_CLIP_USER_TO_SURFACE_TVX};
    // In column order, as vgLoadMatrix expects. The third has a projective bottom row, which only
    // takes effect in a mode that keeps it, and the last is an identity that arrives through an
    // ordinary load.
    const float loads[4][9] = {{2, 0.5f, 0, -1, 3, 0, 5, -7, 1},
                               {0, 0, 0, 0, 0, 0, 1, 2, 1},  // singular
                               {2, 0, 0.001f, 0, 4, 0.002f, 10, 20, 1},
                               {1, 0, 0, 0, 1, 0, 0, 0, 1}};
    auto run = [&](bool skip, std::vector<uint8_t>* out) {
        // Each run starts from a new context.
        EngineMakeCurrent(nullptr, nullptr);
        // The context is unbound before it is destroyed, and the fixture member is replaced so
        // that the rest of the test works with the new one.
        EngineContextDestroy(context);
        context = EngineContextCreate(nullptr);
        ASSERT_NE(context, nullptr);
        ASSERT_EQ(EngineMakeCurrent(context, surface), VG_TRUE);
        RefreshMatrixCachesFreshSkipSet(skip);
        // A fixed seed gives both runs the same steps, so only the skip setting differs. The first
        // step yields 3429651764, hence action 2 and mode index 1: a translation of the image
        // matrix.
        uint32_t seed = 7;
        for (int step = 0; step < 400; ++step) {
            seed = seed * 1103515245u + 12345u;
            const uint32_t action = (seed >> 16) % 5;
            const VGMatrixMode mode = modes[(seed >> 8) % 6];
            vgSeti(VG_MATRIX_MODE, mode);
            if (action == 0) vgLoadMatrix(loads[(seed >> 4) % 4]);
            if (action == 1) vgScale(1.5f, -0.5f);
            if (action == 2) vgTranslate(3.0f, 1.0f);
            // actions 3 and 4 change nothing: the refresh finds every cache fresh
            RefreshMatrixCaches(context);
            // Raw bytes are compared instead of floats, so a difference between 0 and -0 counts
            // and equal NaNs match. All six caches are recorded after each step, including those
            // the step did not touch.
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(context->matrixCaches);
            out->insert(out->end(), bytes, bytes + sizeof(context->matrixCaches));
        }
    };
    std::vector<uint8_t> checked;
    std::vector<uint8_t> skipped;
    run(false, &checked);
    run(true, &skipped);
    // The setting is not tied to a context and outlives the run. Setting it here leaves the skip
    // on even if a run returned early from a failed ASSERT.
    RefreshMatrixCachesFreshSkipSet(true);
    ASSERT_EQ(vgGetError(), VG_NO_ERROR);
    // The loop below indexes both vectors up to the size of the first, so the sizes must agree
    // before it starts.
    ASSERT_EQ(checked.size(), skipped.size());
    size_t first = 0;
    while (first < checked.size() && checked[first] == skipped[first]) ++first;
    // Each step adds one block of sizeof(matrixCaches) bytes, so the quotient is the step and the
    // remainder the offset in its block. An index of one block plus 5 means step 1, byte 5.
    EXPECT_EQ(first, checked.size()) << "step " << first / sizeof(context->matrixCaches) << " byte "
                                     << first % sizeof(context->matrixCaches) << " of " << sizeof(context->matrixCaches)
                                     << " cache size " << sizeof(MatrixCache);
}
