// Fixture for the path tests: the engine fixture (engine, context and surface bound to the test
// thread) plus helpers that build paths through the OpenVG entry points and look inside them.
#ifndef KARVANE_TESTS_SUPPORT_PATH_FIXTURE_H
#define KARVANE_TESTS_SUPPORT_PATH_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/base/engine_utils.h"
#include "engine/base/openvg.h"
#include "engine/core/drawing_surface.h"
#include "engine/core/engine_globals.h"
#include "engine/core/path_data.h"
#include "engine/core/path_object.h"
#include "support/engine_fixture.h"

// A test gets a handle from MakePath or PathOf, and Segment, Coordinates and Commands resolve it
// through Object to read the path's internal arrays. Object looks the handle up in the fixture's
// context, so these readers need SetUp to have run and a live path. The constructor picks 64 x 64
// early enough for SetUp to create the surface at that size.
class PathFixture : public EngineFixture {
protected:
    PathFixture() {
        surfaceWidth = 64;
        surfaceHeight = 64;
    }

    void TearDown() override {
        // Comes before the base tear-down, so that a value left by a test does not carry into
        // engine shutdown.
        AllocFaultInjectSet(0);
        EngineFixture::TearDown();
    }

    VGPath MakePath(VGPathDatatype datatype = VG_PATH_DATATYPE_F, float scale = 1.0f, float bias = 0.0f,
                    VGbitfield capabilities = VG_PATH_CAPABILITY_ALL) {
        return vgCreatePath(VG_PATH_FORMAT_STANDARD, datatype, scale, bias, 0, 0, capabilities);
    }

    // Appends float data to a VG_PATH_DATATYPE_F path.
    static void Append(VGPath path, const std::vector<uint8_t>& commands, const std::vector<float>& values) {
        // The call passes no value count, so `values` must hold all the coordinates the commands
        // consume: a move-to needs two floats. A lone close-path needs none, and an empty vector's
        // data() may be null, which vgAppendPathData rejects, hence kDummy's address.
        vgAppendPathData(path, static_cast<VGint>(commands.size()), commands.data(),
                         values.empty() ? static_cast<const void*>(&kDummy) : values.data());
    }

    VGPath PathOf(const std::vector<uint8_t>& commands, const std::vector<float>& values) {
        VGPath path = MakePath();
        Append(path, commands, values);
        return path;
    }

    PathObject* Object(VGPath path) { return PathFromHandle(context, path); }

    // `index` is unchecked, and the reference points into the path's own array, so don't hold it
    // across path changes.
    const SegmentRecord& Segment(VGPath path, uint32_t index) {
        return DynArrayData<SegmentRecord>(&Object(path)->segments)[index];
    }

    std::vector<float> Coordinates(VGPath path) {
        PathObject* object = Object(path);
        const float* data = DynArrayData<float>(&object->coordinates);
        return std::vector<float>(data, data + object->coordinates.count);
    }

    std::vector<uint8_t> Commands(VGPath path) {
        PathObject* object = Object(path);
        const uint8_t* data = DynArrayData<uint8_t>(&object->commands);
        return std::vector<uint8_t>(data, data + object->commands.count);
    }

    static constexpr float kDummy = 0.0f;
};

#endif  // KARVANE_TESTS_SUPPORT_PATH_FIXTURE_H
