/*
 * Tests the state shared by the whole engine: the configuration values, the table of contexts and
 * the pairs of context and surface bound to threads. Values are set while no context exists,
 * copied into a context when it is created, and kept across a stop and restart. A context takes a
 * slot and either its own object table or that of a context it shares with, and is then bound to
 * the calling thread together with a surface. Destroying gives up the creator's reference, a
 * binding holds another, and the slot is free once the last is gone. The fixture therefore stops
 * the engine before it resets values, and the shutdown frees what a test leaves.
 */
#include "engine/api/engine_contexts.h"
#include "engine/core/engine_globals.h"

#include <float.h>
#include <math.h>

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/drawing_surface.h"
#include "engine/core/objects.h"

namespace {

// Puts the configuration back to its defaults (values survive EngineDone and EngineInit).
void ResetConfiguration() {
    // The stop has to come first, because these values are refused while a context exists and an
    // earlier test may have left one.
    EngineDone();
    EngineConfigSet(VG_CONFIG_FLATTENING_QUALITY_TVX, 60.0f);
    EngineConfigSet(VG_CONFIG_CALLS_BEFORE_MEMORY_RECOVERY_TVX, 1024.0f);
    EngineConfigSet(VG_CONFIG_GAUSSIAN_KERNEL_EXTENT_TVX, 3.0f);
}

class EngineGlobalsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetConfiguration();
        ASSERT_EQ(EngineInit(), VG_TRUE);
    }
    void TearDown() override {
        AllocFaultInjectSet(0);
        // Resetting after the test as well keeps changed values from reaching other tests in the
        // same process, since a restart does not undo them.
        ResetConfiguration();
    }
    EngineGlobals* globals() { return GetEngineGlobals(); }

    // The binding entry of the calling thread, or null.
    ThreadBinding* OwnBinding() {
        EngineThreadId self = EngineThreadSelf();
        // Entries are found by thread id alone. One that was unbound is still returned, with a
        // null context and surface, so a result does not mean that something is bound.
        for (ThreadBinding& binding : globals()->bindings) {
            if (binding.threadId == self) return &binding;
        }
        return nullptr;
    }
};

// ---- Configuration -------------------------------------------------------------------------

TEST_F(EngineGlobalsTest, ConfigurationTable) {
    EngineDone();  // before EngineInit the values are read and written directly
    struct SetCase {
        VGuint id;
        float value;
        VGErrorCode expected;
        float readBack;  // NAN: not checked
    };
    // The rows run in order and build on each other: 101 is refused and leaves 60, NaN is accepted
    // and stored as 0, and 100 is what remains. Call counts round, so 2.5 reads 3, and infinity is
    // held at the largest 32-bit count. The thread and surface limits accept a write but keep
    // reading 32 and 4096. 0x5303 and 0x5319 refuse a write and read 1, while 0x5400 and 0x52FF
    // read -1.
    const SetCase cases[] = {
        {VG_CONFIG_FLATTENING_QUALITY_TVX, 101.0f, VG_ILLEGAL_ARGUMENT_ERROR, 60.0f},
        {VG_CONFIG_FLATTENING_QUALITY_TVX, -0.5f, VG_ILLEGAL_ARGUMENT_ERROR, 60.0f},
        {VG_CONFIG_FLATTENING_QUALITY_TVX, NAN, VG_NO_ERROR, 0.0f},
        {VG_CONFIG_FLATTENING_QUALITY_TVX, 100.0f, VG_NO_ERROR, 100.0f},
        {VG_CONFIG_CALLS_BEFORE_MEMORY_RECOVERY_TVX, 2.5f, VG_NO_ERROR, 3.0f},
        {VG_CONFIG_CALLS_BEFORE_MEMORY_RECOVERY_TVX, 0.0f, VG_NO_ERROR, 0.0f},
        {VG_CONFIG_CALLS_BEFORE_MEMORY_RECOVERY_TVX, -1.0f, VG_ILLEGAL_ARGUMENT_ERROR, 0.0f},
        {VG_CONFIG_CALLS_BEFORE_MEMORY_RECOVERY_TVX, INFINITY, VG_NO_ERROR, 4294967295.0f},
        {VG_CONFIG_GAUSSIAN_KERNEL_EXTENT_TVX, 0.0f, VG_ILLEGAL_ARGUMENT_ERROR, 3.0f},
        {VG_CONFIG_GAUSSIAN_KERNEL_EXTENT_TVX, 2.7f, VG_NO_ERROR, 2.7f},
        {VG_CONFIG_MAX_CURRENT_THREADS_TVX, 5.0f, VG_NO_ERROR, 32.0f},
        {VG_CONFIG_MAX_SURFACE_DIMENSION_TVX, NAN, VG_NO_ERROR, 4096.0f},
        {0x5303, 1.0f, VG_ILLEGAL_ARGUMENT_ERROR, 1.0f},
        {0x5319, 1.0f, VG_ILLEGAL_ARGUMENT_ERROR, 1.0f},
        {0x5400, 1.0f, VG_ILLEGAL_ARGUMENT_ERROR, -1.0f},
        {0x52FF, 1.0f, VG_ILLEGAL_ARGUMENT_ERROR, -1.0f},
    };
    for (const SetCase& c : cases) {
        EXPECT_EQ(EngineConfigSet(c.id, c.value), c.expected) << std::hex << c.id << " " << c.value;
        // The value is read back after refusals too, which shows that a refused write changes
        // nothing.
        EXPECT_EQ(EngineConfigGet(c.id), c.readBack) << std::hex << c.id;
    }
    // Values set before EngineInit survive it.
    ASSERT_EQ(EngineInit(), VG_TRUE);
    EXPECT_EQ(EngineConfigGet(VG_CONFIG_FLATTENING_QUALITY_TVX), 100.0f);
    EXPECT_EQ(EngineConfigGet(VG_CONFIG_GAUSSIAN_KERNEL_EXTENT_TVX), 2.7f);
}

TEST_F(EngineGlobalsTest, ConfigurationIsFrozenWhileAContextExists) {
    EngineContext* context = EngineContextCreate(nullptr);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(EngineConfigSet(VG_CONFIG_FLATTENING_QUALITY_TVX, 50.0f), VG_ILLEGAL_ARGUMENT_ERROR);
    EXPECT_EQ(EngineConfigSet(VG_CONFIG_CALLS_BEFORE_MEMORY_RECOVERY_TVX, 5.0f), VG_ILLEGAL_ARGUMENT_ERROR);
    EXPECT_EQ(EngineConfigSet(VG_CONFIG_GAUSSIAN_KERNEL_EXTENT_TVX, 2.0f), VG_ILLEGAL_ARGUMENT_ERROR);
    // This value cannot be changed, so writing it has no effect and reports no error even while
    // the others are frozen.
    EXPECT_EQ(EngineConfigSet(VG_CONFIG_MAX_CURRENT_THREADS_TVX, 1.0f), VG_NO_ERROR);
    EXPECT_EQ(EngineConfigGet(VG_CONFIG_FLATTENING_QUALITY_TVX), 60.0f);
    // The context was never bound, so this frees it at once and the values can be set again.
    EngineContextDestroy(context);
    EXPECT_EQ(EngineConfigSet(VG_CONFIG_FLATTENING_QUALITY_TVX, 50.0f), VG_NO_ERROR);
}

TEST_F(EngineGlobalsTest, ContextsCopyTheConfigurationAtCreation) {
    struct Case {
        float quality, extent, calls;
        float tolerance;
        uint32_t kernelLength;
        uint32_t callsBeforeRecovery;
    };
    // The first three lengths fit floor(2 * extent) * 128 + 1: an extent of 3 gives 6 * 128 + 1 =
    // 769, 2.7 gives 5 * 128 + 1 = 641 and 1 gives 257. Calls round to a whole number, 7.4 to 7,
    // and 0 is carried over as 0.
    const Case cases[] = {
        {60.0f, 3.0f, 1024.0f, 0.0878f, 769, 1024},
        {0.0f, 2.7f, 0.0f, 1.002f, 641, 0},
        {100.0f, 1.0f, 7.4f, 0.000045f, 257, 7},
        // A huge extent gives a bounded scratch (the blur cuts longer kernels to it).
        {60.0f, FLT_MAX, 1024.0f, 0.0878f, 65535, 1024},
    };
    for (const Case& c : cases) {
        EngineDone();
        ASSERT_EQ(EngineConfigSet(VG_CONFIG_FLATTENING_QUALITY_TVX, c.quality), VG_NO_ERROR);
        ASSERT_EQ(EngineConfigSet(VG_CONFIG_GAUSSIAN_KERNEL_EXTENT_TVX, c.extent), VG_NO_ERROR);
        ASSERT_EQ(EngineConfigSet(VG_CONFIG_CALLS_BEFORE_MEMORY_RECOVERY_TVX, c.calls), VG_NO_ERROR);
        ASSERT_EQ(EngineInit(), VG_TRUE);
        EngineContext* context = EngineContextCreate(nullptr);
        ASSERT_NE(context, nullptr);
        // The margin is one percent of the expected value, because the tolerances range from about
        // 1 down to 0.000045 and a fixed margin would not suit both.
        EXPECT_NEAR(context->tolerance, c.tolerance, c.tolerance * 0.01f) << c.quality;
        EXPECT_EQ(context->kernelScratchLength, c.kernelLength) << c.extent;
        EXPECT_EQ(context->callsBeforeRecovery, c.callsBeforeRecovery);
        // The countdown belongs to the object table and starts at the context's full number of
        // calls.
        EXPECT_EQ(context->objects->recoveryCountdown, c.callsBeforeRecovery);
        EXPECT_EQ(context->gaussianKernelExtent, c.extent);
        EngineContextDestroy(context);
    }
}

// ---- Context creation ------------------------------------------------------------------------

TEST_F(EngineGlobalsTest, NewContextDefaults) {
    EngineContext* c = EngineContextCreate(nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->matrixMode, 0x1400u);
    EXPECT_EQ(c->fillRule, 0x1900u);
    EXPECT_EQ(c->clipPathFillRule, 0x1900u);
    EXPECT_EQ(c->clipping, 0u);
    EXPECT_EQ(c->imageQuality, 2u);
    EXPECT_EQ(c->renderingQuality, 0x1202u);
    EXPECT_EQ(c->strokeBlendMode, 0x2001u);
    EXPECT_EQ(c->fillBlendMode, 0x2001u);
    EXPECT_EQ(c->imageMode, 0x1F00u);
    EXPECT_EQ(c->scissorRects.count, 0u);
    EXPECT_EQ(c->scissorRects.capacity, 16u);
    // Four factors of 1 followed by four offsets of 0 leave a colour unchanged.
    const float identityTransform[8] = {1, 1, 1, 1, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(c->colorTransformValues[i], identityTransform[i]);
        EXPECT_EQ(c->effectiveColorTransform[i], identityTransform[i]);
    }
    EXPECT_EQ(c->colorTransformHash, 0xE0000000u);
    EXPECT_EQ(c->colorTransformIdentity, 1u);
    EXPECT_EQ(c->lineWidth, 1.0f);
    EXPECT_EQ(c->startCapStyle, 0x1700u);
    EXPECT_EQ(c->endCapStyle, 0x1700u);
    EXPECT_EQ(c->joinStyle, 0x1800u);
    EXPECT_EQ(c->miterLimit, 4.0f);
    EXPECT_EQ(c->dashPattern.capacity, 8u);
    EXPECT_EQ(c->filterChannelMask, 15u);
    EXPECT_EQ(c->pixelLayout, 0x1300u);
    EXPECT_EQ(c->screenLayout, 0x1300u);
    const int32_t limits[] = {c->maxScissorRects, c->maxDashCount,     c->maxKernelSize,  c->maxSeparableKernelSize,
                              c->maxColorRampStops, c->maxImageWidth, c->maxImageHeight, c->maxImagePixels,
                              c->maxImageBytes,   c->maxGaussianStdDeviation};
    // The image limits fit together: 23170 * 23170 is 536848900 pixels, and four bytes each make
    // 2147395600, just within a signed 32-bit integer. A side of 23171 would need 2147580964 bytes
    // and overflow it.
    const int32_t expectedLimits[] = {2147483647, 2147483647, 255,       255,        2147483647,
                                      23170,      23170,      536848900, 2147395600, 128};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(limits[i], expectedLimits[i]) << i;
    EXPECT_EQ(c->maxFloat, FLT_MAX);
    EXPECT_EQ(c->error, 0u);
    for (int m = 0; m < ENGINE_MATRIX_COUNT; ++m) {
        for (int i = 0; i < 9; ++i) {
            // The nine values are a 3 x 3 matrix, and indices 0, 4 and 8 are its diagonal.
            float identity = (i % 4 == 0) ? 1.0f : 0.0f;
            EXPECT_EQ(c->matrices[m][i], identity);
            EXPECT_EQ(c->matrixCaches[m].inverse[i], identity);
        }
        EXPECT_EQ(c->matrixCaches[m].scaleX, 1.0f);
        EXPECT_EQ(c->matrixCaches[m].scaleY, 1.0f);
        EXPECT_EQ(c->matrixCaches[m].flags, 0u);
    }
    // These pointers lead into the context's own arrays, so a context copied by value would still
    // point at the original's matrices.
    EXPECT_EQ(c->currentMatrix, c->matrices[0]);
    EXPECT_EQ(c->currentMatrixCache, &c->matrixCaches[0]);
    EXPECT_EQ(c->currentScaleFactors, &c->matrixCaches[0].scaleX);
    EXPECT_EQ(c->currentMatrixFlags, &c->matrixCaches[0].flags);
    EXPECT_EQ(c->strokePaint, 0u);
    EXPECT_EQ(c->fillPaint, 0u);
    EXPECT_EQ(c->shareContext, nullptr);
    EXPECT_EQ(c->scissorRectsChanged, 1u);
    EXPECT_EQ(c->kernelScratchLength, 769u);
    EXPECT_NE(c->kernelScratchX, nullptr);
    EXPECT_NE(c->kernelScratchY, nullptr);
    EXPECT_EQ(c->flattenScratch.capacity, 0u);
    // A squared tolerance cannot be negative, so -1 matches none that has been computed.
    EXPECT_EQ(c->flatteningParameters.toleranceSq, -1.0f);
    EXPECT_EQ(c->flatteningParameters.tolerance64, -1.0f);
    EXPECT_EQ(c->flatteningParameters.degenerateSampleCount, -1);
    // These follow from the defaults above: half of line width 1 is 0.5, times miter limit 4 is 2,
    // and its square is 4. Changing a default means changing these as well.
    EXPECT_EQ(c->halfLineWidth, 0.5f);
    EXPECT_EQ(c->halfWidthMiter, 2.0f);
    EXPECT_EQ(c->halfWidthMiterSquared, 4.0f);
    EXPECT_EQ(c->strokerOutput.strokePoints.capacity, 128u);
    EXPECT_EQ(c->strokerOutput.strokeRightPoints.capacity, 64u);
    EXPECT_EQ(c->strokerOutput.strokeContourCounts.capacity, 16u);
    EXPECT_EQ(c->strokerState.pendingRestart, 1u);
    EXPECT_EQ(c->strokerState.strokeContourStart, 0u);
    EXPECT_EQ(c->dashEffective.capacity, 8u);
    EXPECT_EQ(c->dashTotal, 0.0f);
    for (const DynArray& scratch : c->pathScratch) EXPECT_EQ(scratch.capacity, 64u);
    EXPECT_NE(c->rasterizer, nullptr);
    EXPECT_EQ(c->drawGeometryPhase, 0u);
    // The default paint is the first object of a new table.
    EXPECT_EQ(c->defaultPaint, 1u);
    EXPECT_EQ(HandleType(c, c->defaultPaint), static_cast<uint32_t>(OBJECT_TYPE_PAINT));
    EXPECT_EQ(c->objects->sharingCount, 1u);
    // The count is 2 with a single object because slot 0 is never handed out; handle 0 means no
    // object.
    EXPECT_EQ(c->objects->objectSlots.count, 2u);
    EXPECT_EQ(c->objects->objectSlots.capacity, 64u);
    EXPECT_EQ(c->objects->freeHandles.capacity, 64u);
    EXPECT_EQ(c->objects->sortCountdown, 64u);
    EXPECT_EQ(c->callsBeforeRecovery, 1024u);
    EXPECT_EQ(c->gaussianKernelExtent, 3.0f);
    EXPECT_EQ(c->tag, 6u);
    EXPECT_EQ(c->refCount, 1u);
    EXPECT_EQ(c->contextId, 0u);
    EXPECT_EQ(c->slot, 0u);
    EXPECT_EQ(globals()->contextCount, 1u);
    EngineContextDestroy(c);
    EXPECT_EQ(globals()->contextCount, 0u);
    EXPECT_EQ(globals()->contexts[0], nullptr);
}

TEST_F(EngineGlobalsTest, ContextIdsFollowSlotsAndShareContexts) {
    EngineContext* contexts[4];
    for (uint32_t i = 0; i < 4; ++i) {
        contexts[i] = EngineContextCreate(nullptr);
        ASSERT_NE(contexts[i], nullptr);
        EXPECT_EQ(contexts[i]->slot, i);
        // A context that shares with no one takes its slot number as its id, and its handles carry
        // that id.
        EXPECT_EQ(contexts[i]->contextId, i);
        EXPECT_EQ(HandleContextId(contexts[i]->defaultPaint), i);
    }
    EngineContext* sharer = EngineContextCreate(contexts[3]);
    ASSERT_NE(sharer, nullptr);
    EXPECT_EQ(sharer->slot, 4u);
    // The sharer takes slot 4 but the id of the context it shares with. Handles carry the id, so a
    // different one would make the shared objects unusable from one side.
    EXPECT_EQ(sharer->contextId, 3u);
    EXPECT_EQ(sharer->shareContext, contexts[3]);
    EXPECT_EQ(sharer->objects, contexts[3]->objects);
    EXPECT_EQ(sharer->objects->sharingCount, 2u);
    // Handles of either validate in both: same id, same table.
    EXPECT_EQ(HandleIndex(sharer->defaultPaint), 2u);
    EXPECT_EQ(HandleType(contexts[3], sharer->defaultPaint), static_cast<uint32_t>(OBJECT_TYPE_PAINT));
    EXPECT_EQ(HandleType(sharer, contexts[3]->defaultPaint), static_cast<uint32_t>(OBJECT_TYPE_PAINT));
    // The handle carries id 3 and this context has id 2, so the type comes back as 0.
    EXPECT_EQ(HandleType(contexts[2], sharer->defaultPaint), 0u);

    // The shared table outlives the context that created it.
    EngineContextDestroy(contexts[3]);
    EXPECT_EQ(sharer->objects->sharingCount, 1u);
    EXPECT_EQ(HandleType(sharer, sharer->defaultPaint), static_cast<uint32_t>(OBJECT_TYPE_PAINT));
    // A destroyed or foreign pointer is refused as a share context.
    EXPECT_EQ(EngineContextCreate(contexts[3]), nullptr);
    // A correct tag on an unregistered object is not enough; the context has to be in the table.
    EngineContext foreign = {};
    foreign.tag = ENGINE_CONTEXT_TAG;
    EXPECT_EQ(EngineContextCreate(&foreign), nullptr);
    // The freed slot is reused; the new context takes id 3 as well, with a table of its own.
    EngineContext* reuse = EngineContextCreate(nullptr);
    ASSERT_NE(reuse, nullptr);
    EXPECT_EQ(reuse->slot, 3u);
    // Two unrelated tables now both use id 3, so the id in a handle does not by itself tell which
    // table the handle belongs to.
    EXPECT_EQ(reuse->contextId, 3u);
    EXPECT_NE(reuse->objects, sharer->objects);
    // Three of the first four contexts remain, plus the sharer and the new one.
    EXPECT_EQ(globals()->contextCount, 5u);
}

TEST_F(EngineGlobalsTest, AtMostThirtyTwoContexts) {
    std::vector<EngineContext*> contexts;
    for (int i = 0; i < ENGINE_MAX_CONTEXTS; ++i) {
        EngineContext* context = EngineContextCreate(nullptr);
        ASSERT_NE(context, nullptr);
        contexts.push_back(context);
    }
    EXPECT_EQ(EngineContextCreate(nullptr), nullptr);
    // Sharing saves the object table but not the slot, so a full engine refuses a sharer too.
    EXPECT_EQ(EngineContextCreate(contexts[0]), nullptr);
    EngineContextDestroy(contexts[17]);
    EngineContext* again = EngineContextCreate(nullptr);
    ASSERT_NE(again, nullptr);
    // Slot 17 is the only one free, so the new context has to land there.
    EXPECT_EQ(again->slot, 17u);
    EXPECT_EQ(globals()->contextCount, 32u);
    // Teardown through EngineDone frees them all.
}

TEST_F(EngineGlobalsTest, EntriesRefuseWorkWithoutInitialisation) {
    EngineDone();
    EXPECT_EQ(EngineContextCreate(nullptr), nullptr);
    EXPECT_EQ(EngineSurfaceCreate(4, 4, VG_FALSE, VG_FALSE, VG_FALSE), nullptr);
    EXPECT_EQ(EngineMakeCurrent(nullptr, nullptr), VG_FALSE);
    // The outputs start as non-null junk, which shows that a failing CurrentContext clears them
    // rather than leaving them alone.
    EngineContext* context = reinterpret_cast<EngineContext*>(1);
    DrawingSurface* surface = reinterpret_cast<DrawingSurface*>(1);
    EXPECT_FALSE(CurrentContext(&context, &surface, true));
    EXPECT_EQ(context, nullptr);
    EXPECT_EQ(surface, nullptr);
    EngineContextDestroy(nullptr);
    EngineDone();  // a second stop does nothing
    ASSERT_EQ(EngineInit(), VG_TRUE);
    EXPECT_EQ(EngineInit(), VG_TRUE);  // already running
}

// Every allocation of creation can fail; each failure gives null, registers nothing and leaks
// nothing (checked by LeakSanitizer).
TEST_F(EngineGlobalsTest, ContextCreationUnderEveryAllocationFailure) {
    EngineContext* share = EngineContextCreate(nullptr);
    ASSERT_NE(share, nullptr);
    // The first pass builds a context with its own table and the second one that shares. The
    // context to share with stays in slot 0, so a half-made context would show up in slot 1.
    for (EngineContext* shareWith : {static_cast<EngineContext*>(nullptr), share}) {
        bool succeeded = false;
        int failures = 0;
        for (int64_t n = 1; n < 500 && !succeeded; ++n) {
            AllocFaultInjectSet(n);
            EngineContext* context = EngineContextCreate(shareWith);
            AllocFaultInjectSet(0);
            if (context == nullptr) {
                ++failures;
                EXPECT_EQ(globals()->contextCount, 1u) << n;
                EXPECT_EQ(globals()->contexts[1], nullptr) << n;
                // A failed sharer must give up its use of the table, or the table would outlive
                // its last real user.
                EXPECT_EQ(share->objects->sharingCount, 1u) << n;
                // The two slots are the reserved one and the default paint of the context shared
                // with. A paint made by a failed attempt must not leave a third.
                EXPECT_EQ(share->objects->objectSlots.count, 2u) << n;
            } else {
                succeeded = true;
                EngineContextDestroy(context);
            }
        }
        EXPECT_TRUE(succeeded);
        // A context of its own also has to build an object table, so it has more allocations that
        // can fail.
        EXPECT_GT(failures, shareWith == nullptr ? 10 : 5);
    }
    // The table's free-handle list took the handle of the sharers' default paints.
    EXPECT_EQ(HandleType(share, share->defaultPaint), static_cast<uint32_t>(OBJECT_TYPE_PAINT));
}

// ---- Binding -----------------------------------------------------------------------------------

class BindingTest : public EngineGlobalsTest {
protected:
    void SetUp() override {
        // The engine has to be running first, since contexts and surfaces cannot be created before
        // EngineInit.
        EngineGlobalsTest::SetUp();
        context = EngineContextCreate(nullptr);
        surface = EngineSurfaceCreate(8, 8, VG_FALSE, VG_FALSE, VG_FALSE);
        ASSERT_NE(context, nullptr);
        ASSERT_NE(surface, nullptr);
    }
    EngineContext* context = nullptr;
    DrawingSurface* surface = nullptr;
};

TEST_F(BindingTest, UnbindWithoutBindingTakesNoEntry) {
    // Unbinding with nothing bound succeeds but must not use up one of the limited thread entries.
    // An id of 0 marks a free entry.
    EXPECT_EQ(EngineMakeCurrent(nullptr, nullptr), VG_TRUE);
    EXPECT_EQ(OwnBinding(), nullptr);
    for (const ThreadBinding& binding : globals()->bindings) EXPECT_EQ(binding.threadId, 0u);
}

TEST_F(BindingTest, HalfPairsAreRefusedAndChangeNothing) {
    ASSERT_EQ(EngineMakeCurrent(context, surface), VG_TRUE);
    DrawingSurface* other = EngineSurfaceCreate(2, 2, VG_FALSE, VG_FALSE, VG_FALSE);
    // A context and a surface are bound together or not at all. Passing just one is an error and
    // not a way to unbind, so the earlier pair stays current.
    EXPECT_EQ(EngineMakeCurrent(context, nullptr), VG_FALSE);
    EXPECT_EQ(EngineMakeCurrent(nullptr, other), VG_FALSE);
    EngineContext* boundContext = nullptr;
    DrawingSurface* boundSurface = nullptr;
    EXPECT_TRUE(CurrentContext(&boundContext, &boundSurface, true));
    EXPECT_EQ(boundContext, context);
    EXPECT_EQ(boundSurface, surface);
    EXPECT_EQ(context->refCount, 2u);
    EXPECT_EQ(surface->refCount, 2u);
    // The refused surface has only its creator's reference, so the failed call left none behind.
    EXPECT_EQ(other->refCount, 1u);
}

TEST_F(BindingTest, CurrentContextFollowsTheBinding) {
    EngineContext* c = reinterpret_cast<EngineContext*>(1);
    DrawingSurface* s = reinterpret_cast<DrawingSurface*>(1);
    EXPECT_FALSE(CurrentContext(&c, &s, true));
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(s, nullptr);
    ASSERT_EQ(EngineMakeCurrent(context, surface), VG_TRUE);
    EXPECT_TRUE(CurrentContext(&c, &s, true));
    EXPECT_EQ(c, context);
    EXPECT_EQ(s, surface);
    EXPECT_TRUE(CurrentContext(&c, &s, false));
    EXPECT_EQ(c, context);
    // Another thread sees nothing.
    bool otherBound = true;
    // A binding belongs to the thread that made it. The flag starts true, so the check below
    // passes only if the new thread really ran and found nothing.
    std::thread([&] {
        EngineContext* oc = nullptr;
        DrawingSurface* os = nullptr;
        otherBound = CurrentContext(&oc, &os, true) || oc != nullptr || os != nullptr;
    }).join();
    EXPECT_FALSE(otherBound);
    ASSERT_EQ(EngineMakeCurrent(nullptr, nullptr), VG_TRUE);
    EXPECT_FALSE(CurrentContext(&c, &s, true));
    EXPECT_EQ(c, nullptr);
    // The entry stays the thread's after unbinding.
    ASSERT_NE(OwnBinding(), nullptr);
    // The thread keeps its entry with both pointers cleared, so binding again later needs no free
    // one.
    EXPECT_EQ(OwnBinding()->context, nullptr);
    EXPECT_EQ(OwnBinding()->surface, nullptr);
}

TEST_F(BindingTest, RebindingTheSamePairKeepsCountsAndClearsScissorFlags) {
    ASSERT_EQ(EngineMakeCurrent(context, surface), VG_TRUE);
    EXPECT_EQ(context->refCount, 2u);
    EXPECT_EQ(surface->refCount, 2u);
    surface->scissorListValid = 1;
    surface->scissorBandsValid = 1;
    // Binding the same pair again is not a plain no-op: the references stay at 2, for creator and
    // binding, but the scissor flags raised above have to be cleared.
    ASSERT_EQ(EngineMakeCurrent(context, surface), VG_TRUE);
    EXPECT_EQ(context->refCount, 2u);
    EXPECT_EQ(surface->refCount, 2u);
    EXPECT_EQ(surface->scissorListValid, 0u);
    EXPECT_EQ(surface->scissorBandsValid, 0u);
    ASSERT_EQ(EngineMakeCurrent(nullptr, nullptr), VG_TRUE);
    EXPECT_EQ(context->refCount, 1u);
    EXPECT_EQ(surface->refCount, 1u);
}

TEST_F(BindingTest, UnregisteredPointersAreRefused) {
    EngineContext fakeContext = {};
    // The tags are correct on purpose, so that only the lookup among registered objects can refuse
    // them.
    fakeContext.tag = ENGINE_CONTEXT_TAG;
    DrawingSurface fakeSurface = {};
    fakeSurface.tag = SURFACE_TAG;
    EXPECT_EQ(EngineMakeCurrent(&fakeContext, surface), VG_FALSE);
    EXPECT_EQ(EngineMakeCurrent(context, &fakeSurface), VG_FALSE);
    // Nothing is bound here, so the surface is freed at once and the next call receives a dangling
    // pointer that it may compare but not read.
    EngineSurfaceDestroy(surface);
    EXPECT_EQ(EngineMakeCurrent(context, surface), VG_FALSE);  // freed: no longer listed
    surface = nullptr;
}

TEST_F(BindingTest, DestroyingABoundContextDefersItsRelease) {
    ASSERT_EQ(EngineMakeCurrent(context, surface), VG_TRUE);
    EngineContextDestroy(context);
    // Reading the context after destroying it works only because the binding still holds it.
    EXPECT_EQ(context->tag, 0u);
    EXPECT_EQ(context->refCount, 1u);
    EXPECT_EQ(globals()->contextCount, 1u);  // keeps its slot while bound
    EngineContext* c = nullptr;
    DrawingSurface* s = nullptr;
    EXPECT_TRUE(CurrentContext(&c, &s, true));
    EXPECT_EQ(c, context);
    // A second destroy must not count, or it would take the binding's reference and free the
    // current context.
    EngineContextDestroy(context);  // ignored
    EXPECT_EQ(context->refCount, 1u);
    // Rebinding a destroyed context is refused; the current pair stays.
    EXPECT_EQ(EngineMakeCurrent(context, surface), VG_FALSE);
    EXPECT_TRUE(CurrentContext(&c, &s, true));
    EXPECT_EQ(c, context);
    // The next make-current releases it.
    EngineContext* next = EngineContextCreate(nullptr);
    ASSERT_NE(next, nullptr);
    // The destroyed context still occupies slot 0, so the new one gets slot 1.
    EXPECT_EQ(next->slot, 1u);
    // This drops the old context's last reference and frees its slot. The surface passes from one
    // binding to the next without being released.
    ASSERT_EQ(EngineMakeCurrent(next, surface), VG_TRUE);
    EXPECT_EQ(globals()->contextCount, 1u);
    EXPECT_EQ(globals()->contexts[0], nullptr);
    context = nullptr;
}

TEST_F(BindingTest, PairsBoundByAnotherThreadAreRefusedUntilReleased) {
    EngineContext* otherContext = EngineContextCreate(nullptr);
    DrawingSurface* otherSurface = EngineSurfaceCreate(4, 4, VG_FALSE, VG_FALSE, VG_FALSE);
    ASSERT_NE(otherContext, nullptr);
    ASSERT_NE(otherSurface, nullptr);
    // The two threads take turns through this value: 1 means the holder has bound the pair, 2 that
    // the checks here are done, and 3 that the holder has released it.
    std::atomic<int> stage{0};
    // From here to the join use EXPECT and not ASSERT: leaving the test early would destroy a
    // thread that is still joinable, which ends the process.
    std::thread holder([&] {
        EXPECT_EQ(EngineMakeCurrent(context, surface), VG_TRUE);
        stage = 1;
        while (stage.load() != 2) std::this_thread::yield();
        // The holder has to unbind by itself, since a call from the main thread would affect only
        // that thread's own entry.
        EXPECT_EQ(EngineMakeCurrent(nullptr, nullptr), VG_TRUE);
        stage = 3;
    });
    while (stage.load() != 1) std::this_thread::yield();
    // One busy half is enough to refuse a pair. The next call tries the other half, and the resize
    // shows that a bound surface may not change size from another thread.
    EXPECT_EQ(EngineMakeCurrent(context, otherSurface), VG_FALSE);
    EXPECT_EQ(EngineMakeCurrent(otherContext, surface), VG_FALSE);
    EXPECT_EQ(EngineSurfaceResize(surface, 9, 9), VG_FALSE);
    // Two threads can each have a pair bound as long as the pairs have nothing in common.
    EXPECT_EQ(EngineMakeCurrent(otherContext, otherSurface), VG_TRUE);
    stage = 2;
    while (stage.load() != 3) std::this_thread::yield();
    holder.join();
    // Binding the released pair also gives up the pair bound before it, which puts otherContext
    // back to its creator's reference.
    EXPECT_EQ(EngineMakeCurrent(context, surface), VG_TRUE);
    EXPECT_EQ(otherContext->refCount, 1u);
    EXPECT_EQ(context->refCount, 2u);
}

TEST_F(BindingTest, AtMostThirtyTwoDistinctThreadsEverBind) {
    // The main thread has not bound anything in this test, so the 32 threads use exactly the
    // available entries. Each one is joined before the next starts, so the pair is free again
    // every time.
    for (int i = 0; i < ENGINE_MAX_THREADS; ++i) {
        VGboolean bound = VG_FALSE, unbound = VG_FALSE;
        // The count holds only if EngineThreadSelf gives each thread an id of its own; a repeated
        // id would find the old entry and leave one free.
        std::thread([&] {
            bound = EngineMakeCurrent(context, surface);
            unbound = EngineMakeCurrent(nullptr, nullptr);
        }).join();
        ASSERT_EQ(bound, VG_TRUE) << i;
        ASSERT_EQ(unbound, VG_TRUE) << i;
    }
    // The entries stay with threads that have even exited; a 33rd distinct thread is refused.
    VGboolean bound = VG_TRUE;
    VGboolean unbind = VG_FALSE;
    std::thread([&] {
        bound = EngineMakeCurrent(context, surface);
        unbind = EngineMakeCurrent(nullptr, nullptr);  // never bound: succeeds, takes nothing
    }).join();
    EXPECT_EQ(bound, VG_FALSE);
    EXPECT_EQ(unbind, VG_TRUE);
    // The refused thread must leave no reference on the context or on the surface.
    EXPECT_EQ(context->refCount, 1u);
    EXPECT_EQ(surface->refCount, 1u);
    // A new engine session starts with free entries again.
    EngineDone();
    // Restarting the engine is what frees the thread entries; ending the threads does not.
    ASSERT_EQ(EngineInit(), VG_TRUE);
    for (const ThreadBinding& binding : globals()->bindings) EXPECT_EQ(binding.threadId, 0u);
    // The stop has freed both objects, so the fixture's pointers are cleared to prevent their use.
    context = nullptr;
    surface = nullptr;
}

TEST_F(BindingTest, EngineDoneReleasesBoundPairs) {
    ASSERT_EQ(EngineMakeCurrent(context, surface), VG_TRUE);
    // With both creators' references gone, only the binding keeps the pair, so the shutdown has to
    // drop the bindings in order to free them.
    EngineContextDestroy(context);
    EngineSurfaceDestroy(surface);
    EngineDone();  // frees both (LeakSanitizer checks)
    // The globals themselves stay readable after the stop, with the surface list emptied and its
    // storage released.
    EXPECT_EQ(globals()->initialised, 0u);
    EXPECT_EQ(globals()->surfaces.count, 0u);
    EXPECT_EQ(globals()->surfaces.elements, nullptr);
    EXPECT_EQ(globals()->contextCount, 0u);
    context = nullptr;
    surface = nullptr;
}

}  // namespace
