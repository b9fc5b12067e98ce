// Text drawing, bounds and clipping: the glyphs of each text content element drawn with its fill
// and stroke, the text's boxes, and text pushed as a clip path.
#include <float.h>

#include "svg/svg_host.h"
#include "svg/attributes.h"
#include "svg/clip_path.h"
#include "svg/font_face.h"
#include "svg/text_content.h"

namespace {

// Draws the element's placed glyphs with the paints already set for paintModes.
uint32_t DrawGlyphRun(TextPositioningElement* element, const AffineMatrix& matrix, const StyleRecord& style,
                      VGbitfield paintModes) {
    const float fontSize = style.FontSize()->Value();
    // The loop loads a new path matrix for each glyph; this copy puts the caller's matrix back
    // afterwards.
    const AffineMatrix savedPath = AffineMatrix::FromVG(VG_MATRIX_PATH_USER_TO_SURFACE);
    // Gradients and patterns keep their coordinates in the text's user space.
    bool fillPaintMatrix = false;
    bool strokePaintMatrix = false;
    AffineMatrix fillMatrix;
    AffineMatrix strokeMatrix;
    if (paintModes & VG_FILL_PATH) {
        const VGPaint paint = vgGetPaint(VG_FILL_PATH);
        // A plain colour is the same at every point, so its paint matrix does not matter. Any
        // other paint type has to be realigned for each glyph in the loop below.
        if (paint != VG_INVALID_HANDLE && vgGetParameteri(paint, VG_PAINT_TYPE) != VG_PAINT_TYPE_COLOR) {
            fillMatrix = AffineMatrix::FromVG(VG_MATRIX_FILL_PAINT_TO_USER);
            fillPaintMatrix = true;
        }
    }
    // Each glyph sets its own fill rule, whatever the pass: the rule is restored after both.
    const VGint savedFillRule = vgGeti(VG_FILL_RULE);
    VGfloat savedLineWidth = 0.0f;
    if (paintModes & VG_STROKE_PATH) {
        const VGPaint paint = vgGetPaint(VG_STROKE_PATH);
        if (paint != VG_INVALID_HANDLE && vgGetParameteri(paint, VG_PAINT_TYPE) != VG_PAINT_TYPE_COLOR) {
            strokeMatrix = AffineMatrix::FromVG(VG_MATRIX_STROKE_PAINT_TO_USER);
            strokePaintMatrix = true;
        }
        // With font size 16 a stroke width of 2 is set as 0.125, and the scale in the glyph matrix
        // brings it back to 2. A font size that is not positive leaves the width alone, which also
        // avoids a division by zero.
        savedLineWidth = vgGetf(VG_STROKE_LINE_WIDTH);
        // Glyph paths are in em units, scaled by the font size.
        if (fontSize > 0.0f) vgSetf(VG_STROKE_LINE_WIDTH, savedLineWidth / fontSize);
    }
    // Errors of the set-up calls are collected before the loop, so a failed set-up draws no glyph
    // but still reaches the code that restores the state.
    uint32_t error = VgErrorToResult(vgGetError());

    for (uint32_t i = 0; error == 0 && i < element->glyphs.count; i++) {
        const TextGlyph& glyph = element->glyphs.data[i];
        // The bounds and clip loops leave out glyphs by the same two tests; the three must agree,
        // or the box and the clip would not match what is drawn.
        if (glyph.onPath != 0 || glyph.face == nullptr) continue;
        // Layout requested this glyph from its face while measuring it, so a lookup is enough
        // here. A null record or an invalid path leaves nothing to draw and is no error.
        const GlyphCacheRecord* record = glyph.face->FindGlyph(glyph.glyphIndex);
        if (record == nullptr || record->path == VG_INVALID_HANDLE) continue;
        if (fillPaintMatrix) {
            // While a glyph is drawn, user space is the glyph's em space. With M for matrix, G for
            // the glyph matrix and F for the paint matrix, M * G * inverse(G) * F reduces to M *
            // F, so a gradient runs on across the glyphs instead of starting anew in each one.
            AffineMatrix paint = glyph.inverse;
            paint.Multiply(fillMatrix);
            paint.LoadVGMode(VG_MATRIX_FILL_PAINT_TO_USER);
        }
        if (strokePaintMatrix) {
            AffineMatrix paint = glyph.inverse;
            paint.Multiply(strokeMatrix);
            paint.LoadVGMode(VG_MATRIX_STROKE_PAINT_TO_USER);
        }
        // The outline goes through the glyph matrix first, from em units to the text's user space,
        // and then through the caller's matrix.
        AffineMatrix combined = matrix;
        combined.Multiply(glyph.matrix);
        combined.LoadVGMode(VG_MATRIX_PATH_USER_TO_SURFACE);
        vgSeti(VG_FILL_RULE, static_cast<VGint>(record->fillRule));
        vgDrawPath(record->path, paintModes);
        error = VgErrorToResult(vgGetError());
    }

    // Reached after a failed glyph too, so an error does not leave the last glyph's matrix, fill
    // rule or line width behind.
    savedPath.LoadVGMode(VG_MATRIX_PATH_USER_TO_SURFACE);
    vgSeti(VG_FILL_RULE, savedFillRule);
    if (paintModes & VG_STROKE_PATH) vgSetf(VG_STROKE_LINE_WIDTH, savedLineWidth);
    const uint32_t restoreError = VgErrorToResult(vgGetError());
    // The drawing error came first and wins; an error of the restoring calls is reported when
    // drawing itself succeeded.
    return error != 0 ? error : restoreError;
}

// Chooses between one pass and two for the element's glyphs. ApplyPaints reports in applied the
// modes to draw with; when that is 0 the pass is skipped without an error.
uint32_t DrawTextGlyphs(TextPositioningElement* element, const AffineMatrix& matrix, const StyleRecord& style) {
    ViewportRect objectBoundingRect;
    const AffineMatrix identity;
    uint32_t error = element->BoundsRect(&objectBoundingRect, identity, style);
    if (error != 0) return error;
    bool fillVisible = false;
    bool strokeVisible = false;
    FillStrokeVisible(style, &fillVisible, &strokeVisible);
    // Text has no non-scaling stroke: with that effect its stroke is not drawn at all.
    const bool nonScaling = style.VectorEffect() == VECTOR_EFFECT_NON_SCALING;
    VGbitfield applied = 0;
    // With equal opacities one pass paints both, glyph by glyph, so a glyph's fill can cover the
    // stroke of the one before it where they overlap. In two passes all fills lie below all
    // strokes.
    if (fillVisible && strokeVisible && style.FillOpacity() == style.StrokeOpacity() && !nonScaling) {
        error = ApplyPaints(element, style, matrix, objectBoundingRect, VG_FILL_PATH | VG_STROKE_PATH, &applied);
        if (error == 0 && applied != 0) error = DrawGlyphRun(element, matrix, style, applied);
        return error;
    }
    if (fillVisible) {
        error = ApplyPaints(element, style, matrix, objectBoundingRect, VG_FILL_PATH, &applied);
        if (error == 0 && applied != 0) error = DrawGlyphRun(element, matrix, style, applied);
        if (error != 0) return error;
    }
    if (strokeVisible) {
        error = ApplyPaints(element, style, matrix, objectBoundingRect, VG_STROKE_PATH, &applied);
        if (error == 0 && applied != 0 && !nonScaling) error = DrawGlyphRun(element, matrix, style, applied);
    }
    return error;
}

// The text element (or a part of it) and its participating children pushed into the clip level.
uint32_t PushTextAsClip(TextPositioningElement* element, const AffineMatrix& matrix, const StyleRecord& parentStyle,
                        bool* firstInLevel) {
    // The style is resolved on a copy and handed down, so children inherit from this element while
    // its siblings still start from the parent's style.
    StyleRecord resolved = parentStyle;
    element->ResolveStyle(resolved);
    uint32_t error = element->PushGlyphRunAsClip(matrix, resolved, firstInLevel);
    for (uint32_t i = 0; error == 0 && i < element->ChildCount(); i++) {
        Element* child = element->ChildElement(i);
        // The cast below relies on this test: other children, such as a nested text, are not known
        // to be text positioning elements. The matrix goes down unchanged because layout has reset
        // the transforms of the parts inside a text.
        if (!TakesPartInText(child)) continue;
        error = PushTextAsClip(static_cast<TextPositioningElement*>(child), matrix, resolved, firstInLevel);
    }
    return error;
}

// An empty box is returned as it is, so TransformBox never has to map one.
Box MappedUnlessIdentity(const Box& box, const AffineMatrix& matrix) {
    if (box.IsEmpty() || matrix.IsIdentity()) return box;
    return TransformBox(box, matrix.Data());
}

}  // namespace

// ---- Drawing -------------------------------------------------------------------------------------

uint32_t TextElement::Draw(const AffineMatrix& matrix, const StyleRecord& parentStyle) {
    if (IsNested()) return 0;
    // Layout has to come before Element::Draw, since the glyphs drawn for this element and its
    // children are made there. With an unchanged anchor the call returns the existing layout.
    uint32_t error = Layout(parentStyle);
    if (error != 0) return error;
    if (IsEmpty()) return 0;
    return Element::Draw(matrix, parentStyle);
}

uint32_t TextPositioningElement::DrawSelf(const AffineMatrix& matrix, const StyleRecord& computed) {
    // Written as a negated comparison so that a NaN font size is rejected along with zero and
    // negative ones.
    if (!(computed.FontSize()->Value() > 0.0f) || glyphs.count == 0) return 0;
    return DrawTextGlyphs(this, matrix, computed);
}

// ---- Bounds --------------------------------------------------------------------------------------

uint32_t TextElement::Bounds(Box* out, const AffineMatrix& matrix, const StyleRecord& style) {
    *out = EmptyBox();
    // The result was set to the empty box above, so the early returns for nested, failed and empty
    // text all leave a defined value.
    if (IsNested()) return 0;
    uint32_t error = Layout(style);
    if (error != 0) return error;
    if (IsEmpty()) return 0;
    *out = MappedUnlessIdentity(bounds_, matrix);
    return 0;
}

// A part of a text answers with the box of the whole text, not of its own glyphs. No layout is
// started here: the box is the one stored by the enclosing text's last successful layout.
uint32_t TextPositioningElement::Bounds(Box* out, const AffineMatrix& matrix, const StyleRecord&) {
    const TextElement* text = EnclosingTextElement(this);
    *out = text != nullptr ? MappedUnlessIdentity(text->TextBounds(), matrix) : EmptyBox();
    return 0;
}

uint32_t TextElement::DrawnBounds(Box* out, const BoundsState& state) {
    if (IsNested()) return 0;
    // The glyphs that the content bounds are built from must exist before the base class walks the
    // element.
    uint32_t error = Layout(state.style);
    if (error != 0) return error;
    if (IsEmpty()) return 0;
    return Element::DrawnBounds(out, state);
}

uint32_t TextPositioningElement::DrawnContentBounds(Box* out, const BoundsState& state) {
    Box box = EmptyBox();
    const float fontSize = state.style.FontSize()->Value();
    // Glyphs of a zero or negative font size are not drawn, so they have no box either.
    if (glyphs.count != 0 && fontSize > 0.0f) {
        // Outlines are in em units, so the stroke width is converted to them as in drawing: 2 at
        // font size 16 becomes 0.125. The copy keeps state.style unscaled for the children further
        // down.
        StyleRecord scaled = state.style;
        Length width;
        width.Set(LENGTH_UNIT_PX, state.style.StrokeWidth()->Value() / fontSize);
        scaled.strokeWidth = width;
        for (uint32_t i = 0; i < glyphs.count; i++) {
            const TextGlyph& glyph = glyphs.data[i];
            if (glyph.onPath != 0 || glyph.face == nullptr) continue;
            const GlyphCacheRecord* record = glyph.face->FindGlyph(glyph.glyphIndex);
            if (record == nullptr || record->path == VG_INVALID_HANDLE) continue;
            // The outline box goes in as the starting value and comes back as the glyph's result,
            // which is then joined to the box of the earlier glyphs.
            Box glyphBox = {record->outlineBox[0], record->outlineBox[1], record->outlineBox[2], record->outlineBox[3]};
            AffineMatrix combined = state.matrix;
            combined.Multiply(glyph.matrix);
            uint32_t error = StrokedPathBounds(&glyphBox, record->path, scaled, combined);
            if (error != 0) {
                *out = EmptyBox();
                return error;
            }
            UnionBox(&box, glyphBox);
        }
    }
    // The children report into a box of their own, so their result is added to this element's
    // glyphs instead of replacing them.
    Box children = EmptyBox();
    uint32_t error = Element::DrawnContentBounds(&children, state);
    if (error != 0) {
        *out = EmptyBox();
        return error;
    }
    UnionBox(&box, children);
    // Clipping happens once, after glyphs and children are joined; a box wholly outside the clip
    // box becomes empty.
    Box clipped;
    *out = (!box.IsEmpty() && IntersectBoxes(&clipped, box, state.clipBox)) ? clipped : EmptyBox();
    return 0;
}

// ---- Clipping ------------------------------------------------------------------------------------

uint32_t TextElement::PushAsClipPath(const AffineMatrix& matrix, const StyleRecord& style, bool firstInLevel) {
    if (IsNested()) return 0;
    uint32_t error = Layout(style);
    if (error != 0) return error;
    // The text's own transform is applied here, once for the whole subtree, because glyph
    // positions are relative to the text's user space.
    AffineMatrix combined = matrix;
    if (!Transform().IsIdentity()) combined.Multiply(Transform());
    // A local flag whose address goes through the whole recursion: whichever part pushes the first
    // glyph clears it for all later ones.
    bool first = firstInLevel;
    return PushTextAsClip(this, combined, style, &first);
}

uint32_t TextPositioningElement::PushGlyphRunAsClip(const AffineMatrix& matrix, const StyleRecord& style,
                                                    bool* firstInLevel) {
    const EngineCapabilities* capabilities = Capabilities();
    // Returning early leaves firstInLevel as it was, so an element without drawable glyphs does
    // not use up the opening of the level; the next part can still do it.
    if (!(style.FontSize()->Value() > 0.0f) || glyphs.count == 0) return 0;
    if (capabilities == nullptr || capabilities->clipPath == 0) return 0;
    for (uint32_t i = 0; i < glyphs.count; i++) {
        const TextGlyph& glyph = glyphs.data[i];
        if (glyph.onPath != 0 || glyph.face == nullptr) continue;
        const GlyphCacheRecord* record = glyph.face->FindGlyph(glyph.glyphIndex);
        if (record == nullptr || record->path == VG_INVALID_HANDLE) continue;
        AffineMatrix combined = matrix;
        combined.Multiply(glyph.matrix);
        // All glyphs of all parts of the text share the level the first one opens.
        uint32_t error = ClipPathPush(capabilities, record->path, combined, *firstInLevel);
        if (error != 0) return error;
        *firstInLevel = false;
    }
    return 0;
}
