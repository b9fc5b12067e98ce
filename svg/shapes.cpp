// Basic shapes: attribute reading and outline building.
#include "svg/shapes.h"

#include <float.h>
#include <math.h>

#include "svg/attributes.h"
#include "svg/document.h"

namespace {

// Percentages of these lengths refer to the nearest viewport's width, height or diagonal.
enum LengthAxis : uint32_t { AXIS_WIDTH = 2, AXIS_HEIGHT = 3, AXIS_DIAGONAL = 4 };

// The attribute as a length; `fallback` when absent (and kept when it does not parse).
Length ReadLength(const Element* element, const char* name, const Length& fallback) {
    Length length = fallback;
    const char* text = element->Attribute(name);
    if (text != nullptr) length.Parse(text);
    return length;
}

// A zero that counts as set, unlike a default-constructed Length; RectElement relies on that
// difference to tell an absent radius from one given as 0.
Length ZeroPixels() {
    Length length;
    length.Set(LENGTH_UNIT_PX, 0.0f);
    return length;
}

float ReadUserLength(const Element* element, const char* name, const StyleRecord& style, uint32_t axis) {
    return element->LengthToUser(ReadLength(element, name, ZeroPixels()), *style.FontSize(), axis);
}

// Negative or NaN.
bool IsNegative(float value) {
    // Written as a negated comparison because every ordered comparison with NaN is false: value <
    // 0 would let NaN through to the path.
    return !(value >= 0.0f);
}

// vgAppendPathData returns nothing, so its outcome is read from vgGetError, which hands back the
// oldest pending error and clears it. The data length is not passed: the caller must supply as
// many floats as the segment commands consume.
uint32_t AppendSegments(VGPath path, const VGubyte* segments, uint32_t count, const VGfloat* data) {
    vgAppendPathData(path, static_cast<VGint>(count), segments, data);
    return VgErrorToResult(vgGetError());
}

}  // namespace

// Starts at the rightmost point and draws two half arcs, because a single arc whose end equals its
// start would not define an ellipse. With cx = 50 and rx = 10 the x values run 60, 40, 60.
uint32_t AppendEllipse(VGPath path, float cx, float cy, float rx, float ry) {
    const VGubyte segments[4] = {VG_MOVE_TO_ABS, VG_SCCWARC_TO_ABS, VG_SCCWARC_TO_ABS, VG_CLOSE_PATH};
    const VGfloat data[12] = {cx + rx, cy, rx, ry, 0.0f, cx - rx, cy, rx, ry, 0.0f, cx + rx, cy};
    return AppendSegments(path, segments, 4, data);
}

// Horizontal and vertical lines take one coordinate each, hence five floats for four corners. For
// x = 10, y = 20, width = 30, height = 40 the pen goes from (10, 20) to x = 40, y = 60 and x = 10,
// and the close draws the left edge.
uint32_t AppendRect(VGPath path, float x, float y, float width, float height) {
    const VGubyte segments[5] = {VG_MOVE_TO_ABS, VG_HLINE_TO_ABS, VG_VLINE_TO_ABS, VG_HLINE_TO_ABS, VG_CLOSE_PATH};
    const VGfloat data[5] = {x, y, x + width, y + height, x};
    return AppendSegments(path, segments, 5, data);
}

uint32_t AppendRoundRect(VGPath path, float x, float y, float width, float height, float rx, float ry) {
    if (fabsf(rx) < FLT_MIN || fabsf(ry) < FLT_MIN) return AppendRect(path, x, y, width, height);
    const bool horizontalEdges = 2.0f * rx < width;
    const bool verticalEdges = 2.0f * ry < height;
    // A radius is held to half its side, and the straight edges of that side then drop out. With
    // width = 20 and rx = 15, radiusX becomes 10 and horizontalEdges is false; the vertical
    // direction is decided on its own.
    const float radiusX = width <= 2.0f * rx ? width * 0.5f : rx;
    const float radiusY = height <= 2.0f * ry ? height * 0.5f : ry;

    // The largest case is a move, four lines, four arcs and a close: 10 segments, with 2 + 4 + 20
    // = 26 floats.
    VGubyte segments[10];
    VGfloat data[30];
    uint32_t segmentCount = 0;
    uint32_t dataCount = 0;
    auto move = [&](float px, float py) {
        segments[segmentCount++] = VG_MOVE_TO_ABS;
        data[dataCount++] = px;
        data[dataCount++] = py;
    };
    auto line = [&](VGubyte command, float value) {
        segments[segmentCount++] = command;
        data[dataCount++] = value;
    };
    auto arc = [&](float px, float py) {
        segments[segmentCount++] = VG_SCCWARC_TO_ABS;
        data[dataCount++] = radiusX;
        data[dataCount++] = radiusY;
        data[dataCount++] = 0.0f;
        data[dataCount++] = px;
        data[dataCount++] = py;
    };
    // Clockwise on the screen from the top edge.
    move(x + radiusX, y);
    if (horizontalEdges) line(VG_HLINE_TO_ABS, x + width - radiusX);
    arc(x + width, y + radiusY);
    if (verticalEdges) line(VG_VLINE_TO_ABS, y + height - radiusY);
    // An arc ends where the next edge begins. If that edge was dropped, the radius is half the
    // side, so the end is already the next arc's start: for width = 20, x + 20 - 10 equals x + 10.
    arc(x + width - radiusX, y + height);
    if (horizontalEdges) line(VG_HLINE_TO_ABS, x + radiusX);
    arc(x, y + height - radiusY);
    if (verticalEdges) line(VG_VLINE_TO_ABS, y + radiusY);
    arc(x + radiusX, y);
    segments[segmentCount++] = VG_CLOSE_PATH;
    return AppendSegments(path, segments, segmentCount, data);
}

uint32_t CircleElement::BuildGeometry(VGPath path, const StyleRecord& style) {
    const float cx = ReadUserLength(this, "cx", style, AXIS_WIDTH);
    const float cy = ReadUserLength(this, "cy", style, AXIS_HEIGHT);
    const float r = ReadUserLength(this, "r", style, AXIS_DIAGONAL);
    if (IsNegative(r)) {
        Log("has a negative radius", QUOR_LOG_ERROR);
        return QUOR_ERR_INVALID_SVG;
    }
    return AppendEllipse(path, cx, cy, r, r);
}

// An absent rx or ry counts as 0 here; neither is copied from the other, as RectElement does for
// its corner radii.
uint32_t EllipseElement::BuildGeometry(VGPath path, const StyleRecord& style) {
    const float cx = ReadUserLength(this, "cx", style, AXIS_WIDTH);
    const float cy = ReadUserLength(this, "cy", style, AXIS_HEIGHT);
    const float rx = ReadUserLength(this, "rx", style, AXIS_WIDTH);
    const float ry = ReadUserLength(this, "ry", style, AXIS_HEIGHT);
    if (IsNegative(rx) || IsNegative(ry)) {
        Log("has a negative radius", QUOR_LOG_ERROR);
        return QUOR_ERR_INVALID_SVG;
    }
    return AppendEllipse(path, cx, cy, rx, ry);
}

uint32_t LineElement::BuildGeometry(VGPath path, const StyleRecord& style) {
    const float x1 = ReadUserLength(this, "x1", style, AXIS_WIDTH);
    const float y1 = ReadUserLength(this, "y1", style, AXIS_HEIGHT);
    const float x2 = ReadUserLength(this, "x2", style, AXIS_WIDTH);
    const float y2 = ReadUserLength(this, "y2", style, AXIS_HEIGHT);
    // The vgu calls return their own error code, so it is mapped directly and vgGetError is not
    // consulted.
    return VguErrorToResult(vguLine(path, x1, y1, x2, y2));
}

uint32_t PathElement::BuildGeometry(VGPath path, const StyleRecord&) {
    const char* d = Attribute("d");
    if (d == nullptr) return 0;
    GrowArray<uint8_t>* segments = HrefBuffer();
    GrowArray<float>* coordinates = PathScratch();
    uint32_t error = ParsePathData(Tokenizer(), d, segments, coordinates);
    // vgAppendPathData takes a signed 32-bit count, so a larger one is refused before the cast
    // could turn it negative.
    if (error == 0 && segments->count > 0x7FFFFFFFu) error = QUOR_ERR_OUT_OF_MEMORY;
    // A path with no segments is a success with no outline; OpenVG rejects a segment count of 0.
    if (error == 0 && segments->count > 0) error = AppendSegments(path, segments->data, segments->count, coordinates->data);
    // The borrowed buffers are emptied on failure too, so no segment or coordinate of this path
    // lingers for their next user.
    segments->count = 0;
    coordinates->count = 0;
    OwnerDocument()->TrimScratch();
    return error;
}

namespace {

// The outline of a point list already parsed into numbers (count of them given).
uint32_t AppendPointList(VGPath path, const float* numbers, uint32_t count, bool tiny, VGboolean closed) {
    if ((count & 1u) != 0) {
        // Tiny documents must not be guessed at: the element gets no geometry.
        if (tiny) return 0;
        count--;
    }
    if (count == 0) return 0;
    const uint32_t pointCount = count / 2;
    if (pointCount > 0x7FFFFFFFu) return QUOR_ERR_OUT_OF_MEMORY;
    return VguErrorToResult(vguPolygon(path, numbers, static_cast<VGint>(pointCount), closed));
}

}  // namespace

uint32_t PolyElement::BuildGeometry(VGPath path, const StyleRecord&) {
    const char* points = Attribute("points");
    if (points == nullptr) return 0;
    GrowArray<float>* numbers = PathScratch();
    uint32_t error = ParseNumberList(points, ',', numbers);
    if (error == 0) {
        error = AppendPointList(path, numbers->data, numbers->count, OwnerDocument()->BaseProfile() == BASE_PROFILE_TINY,
                                Type() == ELEMENT_POLYGON ? VG_TRUE : VG_FALSE);
    }
    numbers->count = 0;
    OwnerDocument()->TrimScratch();
    return error;
}

uint32_t RectElement::BuildGeometry(VGPath path, const StyleRecord& style) {
    const Length zero = ZeroPixels();
    const Length unset;
    const Length x = ReadLength(this, "x", zero);
    const Length y = ReadLength(this, "y", zero);
    const Length width = ReadLength(this, "width", zero);
    const Length height = ReadLength(this, "height", zero);
    const Length rx = ReadLength(this, "rx", unset);
    const Length ry = ReadLength(this, "ry", unset);
    // The raw values are tested before conversion too: -2em with a negative font size would come
    // out positive and pass the later test.
    if (IsNegative(width.Value()) || IsNegative(height.Value())) {
        Log("has a negative width / height", QUOR_LOG_ERROR);
        return QUOR_ERR_INVALID_SVG;
    }
    // An absent radius takes this test as well, so it depends on an unset Length holding a value
    // that is not negative.
    if (IsNegative(rx.Value()) || IsNegative(ry.Value())) {
        Log("has a negative radius", QUOR_LOG_ERROR);
        return QUOR_ERR_INVALID_SVG;
    }
    const Length& fontSize = *style.FontSize();
    const float userX = LengthToUser(x, fontSize, AXIS_WIDTH);
    const float userY = LengthToUser(y, fontSize, AXIS_HEIGHT);
    const float userWidth = LengthToUser(width, fontSize, AXIS_WIDTH);
    const float userHeight = LengthToUser(height, fontSize, AXIS_HEIGHT);
    // A negative font size makes em and ex lengths negative after conversion: still a
    // negative size, not a rectangle drawn the other way.
    if (IsNegative(userWidth) || IsNegative(userHeight)) {
        Log("has a negative width / height", QUOR_LOG_ERROR);
        return QUOR_ERR_INVALID_SVG;
    }
    const float radiusX = rx.IsSet() ? LengthToUser(rx, fontSize, AXIS_WIDTH) : 0.0f;
    const float radiusY = ry.IsSet() ? LengthToUser(ry, fontSize, AXIS_HEIGHT) : 0.0f;
    if (IsNegative(radiusX) || IsNegative(radiusY)) {
        Log("has a negative radius", QUOR_LOG_ERROR);
        return QUOR_ERR_INVALID_SVG;
    }
    // A lone radius serves both axes in user units, so rx = 10% is resolved against the width and
    // reused vertically. With both given each keeps its own, and rx = 0 with ry = 5 ends in square
    // corners.
    if (rx.IsSet()) {
        return AppendRoundRect(path, userX, userY, userWidth, userHeight, radiusX, ry.IsSet() ? radiusY : radiusX);
    }
    if (ry.IsSet()) return AppendRoundRect(path, userX, userY, userWidth, userHeight, radiusY, radiusY);
    return AppendRect(path, userX, userY, userWidth, userHeight);
}
