// The SVG layer's growable array: growth by half its size once large, so that arrays filled
// one element at a time (path data, number lists, dash arrays, children) are not reallocated
// every 64 elements; and the shrink that gives back what one huge attribute grew.
#include "svg/grow_array.h"

#include <gtest/gtest.h>
#include <stdint.h>

#include <string>

#include "engine/base/engine_utils.h"
#include "support/document_fixture.h"

namespace {

TEST(GrowArrayTest, AppendingOneAtATimeGrowsGeometrically) {
    GrowArray<float> array;
    array.Init();
    const uint32_t total = 1u << 20;
    uint32_t growths = 0;
    uint32_t capacity = 0;
    for (uint32_t i = 0; i < total; i++) {
        ASSERT_TRUE(array.Append(static_cast<float>(i)));
        if (array.capacity != capacity) {
            growths++;
            capacity = array.capacity;
        }
    }
    // 64-element steps took 16,384 reallocations; half-size steps take a few dozen.
    EXPECT_LE(growths, 40u);
    EXPECT_LE(array.capacity, total + total / 2);
    for (uint32_t i = 0; i < total; i += 4099) ASSERT_EQ(array.data[i], static_cast<float>(i));
    array.Free();
}

TEST(GrowArrayTest, NextCapacityStepsAndCaps) {
    EXPECT_EQ(GrowArray<uint8_t>::NextCapacity(0), 64u);
    EXPECT_EQ(GrowArray<uint8_t>::NextCapacity(64), 128u);
    EXPECT_EQ(GrowArray<uint8_t>::NextCapacity(1000), 1500u);
    EXPECT_EQ(GrowArray<uint8_t>::NextCapacity(0xF0000000ull), 0xFFFFFFFFull);
}

TEST(GrowArrayTest, ShrinkToKeepsTheElementsAndFailsSafely) {
    GrowArray<uint32_t> array;
    array.Init();
    ASSERT_TRUE(array.Reserve(100000));
    for (uint32_t i = 0; i < 10; i++) array.Append(i);
    array.ShrinkTo(5);  // holds more than that: kept
    EXPECT_EQ(array.capacity, 100000u);
    array.ShrinkTo(16);
    EXPECT_EQ(array.capacity, 16u);
    for (uint32_t i = 0; i < 10; i++) EXPECT_EQ(array.data[i], i);
    array.count = 0;
    ASSERT_TRUE(array.Reserve(1000));
    AllocFaultInjectSet(1);
    array.ShrinkTo(16);  // the shrink cannot be had: the larger block stays usable
    AllocFaultInjectSet(0);
    EXPECT_EQ(array.capacity, 1000u);
    EXPECT_EQ(array.error, 0u);
    array.ShrinkTo(0);
    EXPECT_EQ(array.capacity, 0u);
    EXPECT_EQ(array.data, nullptr);
    array.Free();
}

class ScratchTrimTest : public DocumentFixture {};

// The numbers of a long path or point list are handed to the engine path and then given back:
// the document does not hold them beside that path for its lifetime.
TEST_F(ScratchTrimTest, LongPathDataIsNotKeptAfterThePathIsBuilt) {
    // 300,000 segments (past the size below which the scratch keeps its block) along one
    // line, almost all of it beyond the surface, so the draw itself stays cheap.
    std::string d = "M0 0";
    for (int i = 0; i < 300000; i++) d += "h1";
    d += "v1H0z";
    std::string points = "0,0";
    for (int i = 1; i <= 150000; i++) points += " " + std::to_string(i) + ",0";
    const char* bodies[] = {"<path d='", "<polyline points='"};
    const std::string* data[] = {&d, &points};
    for (int k = 0; k < 2; k++) {
        const uint32_t handle =
            Create(Svg(std::string(bodies[k]) + *data[k] + "' fill='#000'/>", 4, 4));
        ASSERT_NE(handle, 0u);
        const uint32_t surface = NewSurface(4, 4);
        ASSERT_EQ(quorDocDraw(handle, surface, 2), 0u);
        Document* document = DocumentOf(handle);
        EXPECT_EQ(document->NumberScratch()->capacity, 256u) << bodies[k];
        EXPECT_EQ(document->ByteScratch()->capacity, 128u) << bodies[k];
        quorSurfaceDestroy(surface);
        quorDocDestroy(handle);
    }
}

}  // namespace
