// Text on a path: the textPath element and the path branches of glyph building and chunk placing.
#include "svg/text_path.h"

#include <float.h>
#include <math.h>
#include <stdio.h>

#include "svg/attributes.h"
#include "svg/font_face.h"

namespace {

// Lays text along a path in two steps. ResolveLengthLists finds and measures the referenced path,
// and LayoutOwnCharacters puts that path into the shared TextLayoutState, from which LayoutTree
// takes it out again. While runs are shaped, BuildPathGlyph notes for a glyph just a distance
// along the path and an offset across it. PlaceChunkOnPath turns these into points and angles
// afterwards, because the anchor shift needs the advance of the whole chunk.
const float kHalfPi = 1.5707963f;
// Half of 1/65536: minus half the advance, in em.
const float kHalfHarfBuzzEm = 7.6293945e-06f;

// The number of segments of an engine path, 0 when it cannot be read.
VGint PathSegmentCount(VGPath path) {
    // vgGetError returns the oldest recorded error and clears it, so an error left pending by an
    // earlier call also makes the count 0.
    const VGint count = vgGetParameteri(path, VG_PATH_NUM_SEGMENTS);
    if (vgGetError() != VG_NO_ERROR) return 0;
    return count > 0 ? count : 0;
}

}  // namespace

TextPathElement::TextPathElement(Document* document, const char* ownText, pugi::xml_node node)
    : TextPositioningElement(document, ownText, node, ELEMENT_TEXT_PATH),
      startOffset_(),
      href_(nullptr),
      pathElement_(nullptr),
      pathLength_(0.0f) {
    startOffset_.Set(LENGTH_UNIT_PX, 0.0f);
}

uint32_t TextPathElement::ParseAttributes() {
    const char* offset = Attribute("startOffset");
    if (offset != nullptr) {
        Length length;
        length.Parse(offset);
        startOffset_ = length;
    }
    const char* href = Href();
    if (href != nullptr) href_ = href;
    return TextPositioningElement::ParseAttributes();
}

uint32_t TextPathElement::ResolveLengthLists(const StyleRecord& style) {
    // A found path is kept, so later calls skip the lookup and the measuring; a reference that
    // failed is tried, and logged, again.
    if (href_ != nullptr && pathElement_ == nullptr) {
        const char* id = nullptr;
        // The reference text lives in the parsed XML and may be cut in place.
        Element* target = ResolveIri(const_cast<char*>(href_), &id);
        if (target != nullptr && target->Type() == ELEMENT_PATH) {
            ShapeElement* shape = static_cast<ShapeElement*>(target);
            VGPath path = VG_INVALID_HANDLE;
            uint32_t error = shape->Path(style, &path);
            // Leaves before pathElement_ is set, so a failed path build still counts as
            // unresolved.
            if (error != 0) return error;
            pathElement_ = shape;
            const VGint segments = PathSegmentCount(path);
            // vgPathLength gives -1 on failure, which the negated comparison below turns into 0
            // along with NaN.
            pathLength_ = segments > 0 ? vgPathLength(path, 0, segments) : 0.0f;
            // A path the engine cannot measure is followed over no length at all.
            if (vgGetError() != VG_NO_ERROR || !(pathLength_ >= 0.0f)) pathLength_ = 0.0f;
        } else {
            char message[1024];
            snprintf(message, sizeof(message), "has an IRI to %s element \"%s\"",
                     target == nullptr ? "missing" : "unsupported", id != nullptr ? id : "");
            Log(message, QUOR_LOG_WARNING);
        }
    }
    // Must follow the measuring above, since a percentage takes pathLength_ as its base. The
    // result is stored in px, so a second call leaves it as it is.
    if (startOffset_.Unit() == LENGTH_UNIT_UNSET) {
        startOffset_.Set(LENGTH_UNIT_PX, 0.0f);
    } else if (startOffset_.Unit() != LENGTH_UNIT_PX) {
        if (startOffset_.Unit() == LENGTH_UNIT_PERCENT) {
            Length whole;
            whole.Set(LENGTH_UNIT_PX, pathLength_);
            startOffset_.Set(LENGTH_UNIT_PX, LengthToUser(startOffset_, whole, 1));
        } else {
            startOffset_.Set(LENGTH_UNIT_PX, LengthToUser(startOffset_, *style.FontSize(), 1));
        }
    }
    return TextPositioningElement::ResolveLengthLists(style);
}

uint32_t TextPathElement::LayoutTree(TextChunkArray* chunks, TextLayoutState& state, const StyleRecord& parentStyle) {
    // A textPath inside a textPath contributes nothing.
    if (state.path != VG_INVALID_HANDLE) return 0;
    // LayoutOwnCharacters overwrites these fields. The path itself needs no saving: the check
    // above lets in just the invalid handle, which is what is put back below.
    ShapeElement* savedElement = state.pathElement;
    const float savedLength = state.pathLength;
    const float savedOffset = state.startOffset;
    const uint32_t error = TextContentElement::LayoutTree(chunks, state, parentStyle);
    // Set after a resolved path even when the layout failed; an unresolved reference leaves the
    // flag alone.
    if (pathElement_ != nullptr) state.chunkAfterPath = 1;
    state.path = VG_INVALID_HANDLE;
    state.pathElement = savedElement;
    state.pathLength = savedLength;
    state.startOffset = savedOffset;
    return error;
}

uint32_t TextPathElement::LayoutOwnCharacters(TextChunkArray* chunks, TextLayoutState& state,
                                              const StyleRecord& style) {
    if (pathElement_ == nullptr) {
        // Drops glyphs of an earlier layout; without a path the text is left out and the call
        // still succeeds.
        glyphs.count = 0;
        return 0;
    }
    VGPath path = VG_INVALID_HANDLE;
    uint32_t error = pathElement_->Path(style, &path);
    if (error != 0) return error;
    state.path = path;
    state.pathLength = pathLength_;
    state.startOffset = startOffset_.Value();
    state.pathElement = pathElement_;
    // A chunk holds a single path, length and start offset, so text on the path cannot share one
    // with the text before it.
    state.newChunkPending = 1;
    return TextPositioningElement::LayoutOwnCharacters(chunks, state, style);
}

// ---- Layout branches -----------------------------------------------------------------------------

void BuildPathGlyph(TextGlyph* glyph, const TextRun& run, const hb_glyph_position_t& position, float dx, float dy,
                    float rotation, float spacing, bool sideways, float pathPen[2]) {
    // With font size 20 and x_advance 32768, advance is 10 user units and shiftX is -0.25 em,
    // which scales to -5: the middle of the advance sits on the path point.
    const float k = run.fontSize * kHarfBuzzUnitScale;
    const float advance = static_cast<float>(position.x_advance) * k;
    const float middle = (run.font->Ascent() + run.font->Descent()) / 2.0f;
    glyph->rotation = rotation;
    if (!IsVerticalWritingMode(run.writingMode)) {
        glyph->along = pathPen[0] + dx + advance / 2.0f;
        glyph->shiftX = -static_cast<float>(position.x_advance) * kHalfHarfBuzzEm;
        glyph->shiftY = 0.0f;
        // The pens are moved before `across` is read below, so a glyph's own dy counts for itself
        // and for those after it.
        pathPen[0] += dx + advance + spacing;
        pathPen[1] += dy;
    } else if (sideways) {
        // In vertical writing the roles swap: dy moves along the path and dx across it.
        glyph->along = pathPen[0] + dy + advance / 2.0f;
        glyph->shiftX = -static_cast<float>(position.x_advance) * kHalfHarfBuzzEm;
        glyph->shiftY = middle;
        pathPen[0] += dy + advance + spacing;
        pathPen[1] += dx;
    } else {
        // HarfBuzz advances downwards with negative y_advance, hence the minus signs: -65536 at
        // size 10 puts the glyph's middle 5 units further along.
        const float verticalAdvance = static_cast<float>(position.y_advance) * k;
        glyph->along = pathPen[0] + dy - verticalAdvance / 2.0f;
        glyph->shiftX = static_cast<float>(position.x_offset) / 65536.0f;
        glyph->shiftY = middle;
        // Placing adds the angle of the tangent; where that is (0, 1), the quarter turn taken off
        // here cancels it.
        glyph->rotation = rotation - kHalfPi;
        pathPen[0] += dy - verticalAdvance - spacing;
        pathPen[1] += dx;
    }
    glyph->across = pathPen[1];
    glyph->onPath = 1;
}

uint32_t PlaceChunkOnPath(TextChunk* chunk, TextLayoutState&, Box* box, float pathPen[2], float pen[2]) {
    const AffineMatrix& m = chunk->pathElement->Transform();
    const VGint segments = PathSegmentCount(chunk->path);
    // A path without segments or length has no point to put a glyph on: nothing is laid out.
    if (segments <= 0 || !(chunk->pathLength > 0.0f)) return 0;

    // For an advance of 60 and a middle anchor the shift is -30; with startOffset 100, a glyph at
    // 5 lands at distance 75.
    const float advance = pathPen[0] - chunk->startAlong;
    float shift = 0.0f;
    if (chunk->anchor == TEXT_ANCHOR_END) {
        shift = -advance;
    } else if (chunk->anchor == TEXT_ANCHOR_MIDDLE) {
        shift = -advance / 2.0f;
    }
    for (uint32_t r = 0; r < chunk->runs.count; r++) {
        const TextRun& run = chunk->runs.data[r];
        TextGlyph* glyphs = run.owner->glyphs.data;
        for (uint32_t g = run.firstGlyph; g < run.firstGlyph + run.glyphCount; g++) {
            TextGlyph& glyph = glyphs[g];
            const float d = chunk->startOffset + shift + glyph.along;
            // A glyph whose distance falls off the path keeps onPath at 1, so it is neither drawn
            // nor measured into the box.
            if (!(d >= 0.0f && d < chunk->pathLength)) continue;
            VGfloat px = 0.0f, py = 0.0f, tx = 0.0f, ty = 0.0f;
            vgPointAlongPath(chunk->path, 0, segments, d, &px, &py, &tx, &ty);
            const Point2 point = m.TransformPoint(Point2{px, py}, true);
            // The tangent is a direction, so it is mapped with false; the transform may scale it,
            // hence the normalising.
            Point2 tangent = m.TransformPoint(Point2{tx, ty}, false);
            const float length = sqrtf(tangent.x * tangent.x + tangent.y * tangent.y);
            // A zero tangent would divide by zero; left at (0, 0), it adds no offset and no
            // rotation.
            if (length <= FLT_EPSILON) {
                tangent.x = 0.0f;
                tangent.y = 0.0f;
            } else {
                tangent.x /= length;
                tangent.y /= length;
            }
            glyph.x = point.x;
            glyph.y = point.y;
            if (glyph.across != 0.0f) {
                // The offset follows (-tangent.y, tangent.x): for tangent (1, 0) and across 3, y
                // grows by 3.
                glyph.x -= tangent.y * glyph.across;
                glyph.y += tangent.x * glyph.across;
            }
            // Added to the rotation from BuildPathGlyph, so placing must happen once per built
            // glyph.
            glyph.rotation += atan2f(tangent.y, tangent.x);
            glyph.onPath = 0;
            uint32_t error = MeasurePlacedGlyph(&glyph, run.fontSize, box);
            if (error != 0) return error;
        }
    }
    VGfloat px = 0.0f, py = 0.0f;
    // vgPointAlongPath clamps the distance to the ends of the path, so text longer than the path
    // leaves the pen at its end.
    vgPointAlongPath(chunk->path, 0, segments, shift + pathPen[0] + chunk->startOffset, &px, &py, nullptr, nullptr);
    const Point2 end = m.TransformPoint(Point2{px, py}, true);
    pen[0] = end.x;
    pen[1] = end.y;
    return VgErrorToResult(vgGetError());
}
