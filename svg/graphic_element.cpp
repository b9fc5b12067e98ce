// Graphic and shape element base: paints, stroke-aware boxes, non-scaling strokes, and the
// shape's engine path.
#include "svg/graphic_element.h"

#include <float.h>
#include <math.h>
#include <stdio.h>

#include "svg/attributes.h"
#include "svg/clip_path.h"
#include "svg/color.h"
#include "svg/document.h"
#include "svg/style_resolve.h"
#include "svg/svg_host.h"

namespace {

// The capabilities a built shape path no longer needs: it is never appended to, modified or
// used as the target of a transform or interpolation.
const VGbitfield kRemovedPathCapabilities = VG_PATH_CAPABILITY_APPEND_TO | VG_PATH_CAPABILITY_MODIFY |
                                            VG_PATH_CAPABILITY_TRANSFORM_TO | VG_PATH_CAPABILITY_INTERPOLATE_TO;

// Float coordinates with scale 1 and bias 0 are stored as given, and the zero hints promise no
// size. The caller owns the handle. A failure can show in the handle or in vgGetError, so the
// callers here check both.
VGPath CreateShapePath() {
    return vgCreatePath(VG_PATH_FORMAT_STANDARD, VG_PATH_DATATYPE_F, 1.0f, 0.0f, 0, 0, VG_PATH_CAPABILITY_ALL);
}

// Sets a colour on the paint of the mode and makes it current for that mode.
void SetColorPaint(Element* element, bool isFill, const RgbaColor& color) {
    VGPaint paint = isFill ? element->FillPaint() : element->StrokePaint();
    vgSetColor(paint, color.Value());
    // vgSetPaint takes a bit mask; passing just one mode leaves the paint bound to the other mode
    // alone.
    vgSetPaint(paint, isFill ? VG_FILL_PATH : VG_STROKE_PATH);
}

// The color attribute is looked up and parsed on each call and nothing is cached here, so every
// draw with currentColor pays for the lookup.
void SetCurrentColorPaint(Element* element, bool isFill) {
    RgbaColor color;
    ParseColor(&color, InheritedAttributeValue(element, "color", element, element->OwnerDocument()->Root()));
    SetColorPaint(element, isFill, color);
}

// The folded alpha goes into the colour transform, which both paints share.
void ApplyPaintAlpha(float alpha) {
    // At full alpha the transform still has to be switched off, because an earlier paint may have
    // left it enabled with its own alpha.
    if (CountsAsOne(alpha)) {
        vgSeti(VG_COLOR_TRANSFORM, VG_FALSE);
        return;
    }
    // The first four values scale red, green, blue and alpha, the last four are added afterwards.
    // With alpha 0.5 a paint alpha of 0.8 becomes 0.4 and the colour itself stays as it is.
    const VGfloat values[8] = {1.0f, 1.0f, 1.0f, alpha, 0.0f, 0.0f, 0.0f, 0.0f};
    vgSetfv(VG_COLOR_TRANSFORM_VALUES, 8, values);
    vgSeti(VG_COLOR_TRANSFORM, VG_TRUE);
}

// Shared by the drawing code and StrokedPathBounds, so that a stroke that is not drawn does not
// enlarge the box either. The opacity limit is 1/256: 0.003 counts as invisible, 0.004 as visible.
bool StrokeVisible(const StyleRecord& style) {
    return style.StrokeOpacity() >= kMinVisibleOpacity && style.StrokeWidth()->Value() > 0.0f &&
           style.StrokeType() != PAINT_NONE;
}

}  // namespace

uint8_t ElementClipRule(const Element* element) {
    const StyleRecord& style = element->Style();
    return style.IsSet(STYLE_CLIP_RULE) ? style.ClipRule() : 0;
}

// The element's overall Opacity is not looked at; NeedsPaintOpacityLayer tests it separately. To
// learn whether anything shows at all, a caller has to read both outputs.
bool FillStrokeVisible(const StyleRecord& style, bool* fillVisible, bool* strokeVisible) {
    *fillVisible = style.FillOpacity() >= kMinVisibleOpacity && style.FillType() != PAINT_NONE;
    *strokeVisible = StrokeVisible(style);
    return *strokeVisible;
}

// ---- Paints --------------------------------------------------------------------------------------

bool ApplyFallbackPaint(Element* element, const StyleRecord& style, bool isFill) {
    // Just a plain colour or currentColor can stand in for a server. Any other fallback returns
    // false and leaves the bound paints untouched.
    const PaintValue& paint = isFill ? style.fill : style.stroke;
    if (paint.fallback == PAINT_COLOR) {
        SetColorPaint(element, isFill, paint.color);
        return true;
    }
    if (paint.fallback == PAINT_CURRENT_COLOR) {
        SetCurrentColorPaint(element, isFill);
        return true;
    }
    return false;
}

// Tries the referenced server first, then the fallback colour, and fails when neither gives a
// paint. Callers must test error before they read the other result fields.
PaintApplyResult ApplyPaintServer(Element* element, const StyleRecord& style, const AffineMatrix& matrix,
                                  const ViewportRect& objectBoundingRect, bool isFill) {
    PaintApplyResult result = {0, 1, 0, PAINT_FAIL_NONE};
    const PaintValue& paint = isFill ? style.fill : style.stroke;
    // Only paint-server elements are ever stored as a resolved url reference.
    PaintServerElement* server = paint.unresolved == 0 ? static_cast<PaintServerElement*>(paint.reference) : nullptr;
    if (server != nullptr) {
        uint32_t error = server->CallApplyPaint(isFill, style, matrix, element, objectBoundingRect, result);
        // A code the server has already put in the result wins over the one it returns.
        if (error != 0 && result.error == 0) result.error = error;
        // Only a result with neither an error nor the handled flag goes on to the fallback.
        if (result.error != 0 || result.handled != 0) return result;
    }
    if (ApplyFallbackPaint(element, style, isFill)) {
        result.handled = 1;
        return result;
    }
    // The message is logged through the server, so a reference that did not resolve gets the error
    // code below but no message here.
    if (server != nullptr) {
        const char* id = element->Id();
        if (id != nullptr) {
            char message[512];
            // snprintf cuts a long id to fit the buffer and still terminates the string.
            snprintf(message, sizeof(message), "with 'objectBoundingBox' applied on the element \"%s\" without a bounding box",
                     id);
            server->Log(message, QUOR_LOG_ERROR);
        } else {
            server->Log("with 'objectBoundingBox' applied on an element without a bounding box (e.g. a line or a "
                        "collapsed shape)",
                        QUOR_LOG_ERROR);
        }
    }
    // This code makes ApplyPaints return at once, and DrawSelf passes it on, so the shape's draw
    // ends with an error.
    result.error = QUOR_ERR_INVALID_SVG;
    return result;
}

// Fill and stroke share one colour transform, so after a call with both modes the alpha applied
// last is in force for both. Ask for both together only when their opacities are equal, as
// DrawSelf does; otherwise draw between two calls.
uint32_t ApplyPaints(Element* element, const StyleRecord& style, const AffineMatrix& matrix,
                     const ViewportRect& objectBoundingRect, VGbitfield modes, VGbitfield* appliedModes) {
    uint32_t skip = 0;
    const bool layerCarriesOpacity = element->NeedsOpacityLayer(style, &skip);
    *appliedModes = 0;
    const VGbitfield order[2] = {VG_FILL_PATH, VG_STROKE_PATH};
    for (VGbitfield mode : order) {
        if ((modes & mode) == 0) continue;
        const bool isFill = mode == VG_FILL_PATH;
        const PaintValue& paint = isFill ? style.fill : style.stroke;
        bool applied = false;
        switch (paint.kind) {
            case PAINT_URL: {
                PaintApplyResult result = ApplyPaintServer(element, style, matrix, objectBoundingRect, isFill);
                if (result.error != 0) return result.error;
                // A server can succeed and still ask for nothing to be painted. The mode is then
                // left out of appliedModes without an error.
                applied = result.notPainted == 0;
                break;
            }
            case PAINT_COLOR:
                SetColorPaint(element, isFill, paint.color);
                applied = true;
                break;
            case PAINT_CURRENT_COLOR:
                SetCurrentColorPaint(element, isFill);
                applied = true;
                break;
            default:
                break;
        }
        if (!applied) continue;
        *appliedModes |= mode;
        float alpha = isFill ? style.FillOpacity() : style.StrokeOpacity();
        // When a layer is used, it applies the overall opacity; multiplying it in here as well
        // would count it twice. With opacity 0.5 and fill opacity 0.8 the alpha is 0.4 without a
        // layer and 0.8 with one.
        if (!layerCarriesOpacity) alpha *= style.Opacity();
        ApplyPaintAlpha(alpha);
    }
    return 0;
}

// ---- Stroke-aware boxes --------------------------------------------------------------------------

void StrokeExpandedBox(Box* out, const Box& box, const AffineMatrix& matrix, uint8_t cap, uint8_t join, float width,
                       float miterLimit) {
    // The box grows before it is mapped, so width must be in the units of the box, not of the
    // surface. The result is a generous estimate made without looking at the segments: width 4
    // with a miter join and limit 4 adds 2 * 4 = 8 on each side.
    Box grown = box;
    if (width > 0.0f) {
        float half = width * 0.5f;
        if (join == LINEJOIN_MITER) half *= miterLimit;
        // The corner of a square cap lies half the width times the square root of 2 from the end
        // of the line.
        if (cap == LINECAP_SQUARE) half *= 1.4142135f;
        grown.minX -= half;
        grown.minY -= half;
        grown.maxX += half;
        grown.maxY += half;
    }
    TransformBoxCorners(out, grown, matrix.Data());
}

uint32_t StrokedPathBounds(Box* box, VGPath path, const StyleRecord& style, const AffineMatrix& matrix) {
    const float width = style.StrokeWidth()->Value();
    const uint8_t cap = style.StrokeLineCap();
    const uint8_t join = style.StrokeLineJoin();
    const float miterLimit = style.StrokeMiterLimit();
    // Without a visible stroke the box only has to be mapped to the surface.
    if (!StrokeVisible(style)) {
        TransformBoxCorners(box, *box, matrix.Data());
        return 0;
    }
    if (style.VectorEffect() != VECTOR_EFFECT_NON_SCALING) {
        StrokeExpandedBox(box, *box, matrix, cap, join, width, miterLimit);
        return 0;
    }
    if (matrix.IsSimilarity()) {
        // Under a similarity the root of the determinant is the uniform scale. For a doubling
        // matrix the determinant is 4 and the scale 2, so a width of 6 becomes 3 in user space and
        // maps back to 6 on the surface.
        const float scale = sqrtf(fabsf(matrix.Determinant()));
        // A matrix that collapses the shape gives no scale to divide by. The box is mapped without
        // a stroke, which matches BeginNonScalingStroke dropping the stroke in the same case.
        if (scale > FLT_EPSILON) {
            StrokeExpandedBox(box, *box, matrix, cap, join, width / scale, miterLimit);
        } else {
            TransformBoxCorners(box, *box, matrix.Data());
        }
        return 0;
    }
    // The stroke is laid out in surface units: measure the path mapped to the surface.
    VGPath temporary = CreateShapePath();
    uint32_t error = VgErrorToResult(vgGetError());
    if (error != 0 || temporary == VG_INVALID_HANDLE) {
        if (temporary != VG_INVALID_HANDLE) vgDestroyPath(temporary);
        return error != 0 ? error : QUOR_ERR_GENERIC;
    }
    // vgTransformPath maps by the current path matrix, so matrix has to be loaded before the call.
    matrix.LoadVGMode(VG_MATRIX_PATH_USER_TO_SURFACE);
    vgTransformPath(temporary, path);
    VGfloat bounds[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    vgPathBounds(temporary, &bounds[0], &bounds[1], &bounds[2], &bounds[3]);
    error = VgErrorToResult(vgGetError());
    vgDestroyPath(temporary);
    if (error != 0) return error;
    // vgPathBounds reports origin and size, while Box holds minimum and maximum corners.
    const Box surfaceBox = {bounds[0], bounds[1], bounds[0] + bounds[2], bounds[1] + bounds[3]};
    // The box is already in surface units, so it is grown by the unscaled width and must not be
    // mapped a second time.
    const AffineMatrix identity;
    StrokeExpandedBox(box, surfaceBox, identity, cap, join, width, miterLimit);
    return 0;
}

// ---- Non-scaling strokes -------------------------------------------------------------------------

uint32_t BeginNonScalingStroke(ShapeElement* shape, NonScalingStrokeState* state, VGbitfield* appliedModes,
                               const AffineMatrix& matrix) {
    // Set before any return, since DrawSelf reads this handle to choose between the mapped path
    // and the shape's own.
    state->temporaryPath = VG_INVALID_HANDLE;
    state->similarity = matrix.IsSimilarity() ? 1u : 0u;
    state->savedLineWidth = vgGetf(VG_STROKE_LINE_WIDTH);
    if (state->similarity != 0) {
        const float scale = sqrtf(fabsf(matrix.Determinant()));
        if (scale > FLT_EPSILON) {
            // The path matrix will scale the stroke up again, so dividing the width first keeps it
            // constant on the surface. No temporary path is needed for a similarity.
            vgSetf(VG_STROKE_LINE_WIDTH, state->savedLineWidth / scale);
            return VgErrorToResult(vgGetError());
        }
        *appliedModes &= ~static_cast<VGbitfield>(VG_STROKE_PATH);
        return 0;
    }
    // Both matrices are saved before either is replaced; EndNonScalingStroke loads them back.
    state->savedPathMatrix.AssignFromVG(VG_MATRIX_PATH_USER_TO_SURFACE);
    state->savedStrokePaintMatrix.AssignFromVG(VG_MATRIX_STROKE_PAINT_TO_USER);
    VGPath temporary = CreateShapePath();
    uint32_t error = VgErrorToResult(vgGetError());
    if (error != 0 || temporary == VG_INVALID_HANDLE) {
        if (temporary != VG_INVALID_HANDLE) vgDestroyPath(temporary);
        *appliedModes &= ~static_cast<VGbitfield>(VG_STROKE_PATH);
        return error != 0 ? error : QUOR_ERR_GENERIC;
    }
    VGPath path = VG_INVALID_HANDLE;
    error = shape->Path(shape->Style(), &path);
    if (error == 0) {
        state->savedPathMatrix.LoadVGMode(VG_MATRIX_PATH_USER_TO_SURFACE);
        vgTransformPath(temporary, path);
        error = VgErrorToResult(vgGetError());
    }
    if (error != 0) {
        // A path that cannot be mapped is not stroked; the draw goes on.
        vgDestroyPath(temporary);
        *appliedModes &= ~static_cast<VGbitfield>(VG_STROKE_PATH);
        return 0;
    }
    // From here the state owns the path, and EndNonScalingStroke destroys it after the draw.
    state->temporaryPath = temporary;
    const AffineMatrix identity;
    // The path now holds surface coordinates, so it is drawn under identity. The stroke is then
    // widened after the mapping and keeps an even width even when the matrix skews or stretches
    // the shape.
    identity.LoadVGMode(VG_MATRIX_PATH_USER_TO_SURFACE);
    // The stroke paint used to reach the surface through the path matrix, which is now identity.
    // Folding that matrix into the paint matrix keeps a gradient or pattern where it was.
    AffineMatrix strokePaint = state->savedPathMatrix;
    strokePaint.Multiply(state->savedStrokePaintMatrix);
    strokePaint.LoadVGMode(VG_MATRIX_STROKE_PAINT_TO_USER);
    return VgErrorToResult(vgGetError());
}

// Call it after the draw, as it destroys the path being drawn. For a similarity only the line
// width was changed, so it returns before touching the matrices.
void EndNonScalingStroke(const NonScalingStrokeState& state) {
    vgSetf(VG_STROKE_LINE_WIDTH, state.savedLineWidth);
    if (state.similarity != 0) return;
    state.savedPathMatrix.LoadVGMode(VG_MATRIX_PATH_USER_TO_SURFACE);
    state.savedStrokePaintMatrix.LoadVGMode(VG_MATRIX_STROKE_PAINT_TO_USER);
    if (state.temporaryPath != VG_INVALID_HANDLE) vgDestroyPath(state.temporaryPath);
}

// ---- Shape base ----------------------------------------------------------------------------------

namespace {

// One switch for the whole process, read by each DrawSelf call.
bool shapeBoxOnlyForServers = true;  // off only in tests: every draw measures the shape

}  // namespace

void ShapeBoxOnlyForServersSet(bool onlyForServers) {
    shapeBoxOnlyForServers = onlyForServers;
}

ShapeElement::ShapeElement(Document* document, pugi::xml_node node, uint8_t type)
    : GraphicElement(document, node, type), path_(VG_INVALID_HANDLE), bounds_() {}

ShapeElement::~ShapeElement() {
    // The shape is the sole owner of this handle. vgDestroyPath works on the current context, so
    // one that knows the path must be current here.
    if (path_ != VG_INVALID_HANDLE) vgDestroyPath(path_);
    path_ = VG_INVALID_HANDLE;
}

// Path calls this only while path_ is invalid, so no existing handle is overwritten.
uint32_t ShapeElement::BuildPath(const StyleRecord& style) {
    path_ = CreateShapePath();
    uint32_t error = VgErrorToResult(vgGetError());
    if (error == 0 && path_ == VG_INVALID_HANDLE) error = QUOR_ERR_GENERIC;
    if (error != 0) {
        if (path_ != VG_INVALID_HANDLE) vgDestroyPath(path_);
        path_ = VG_INVALID_HANDLE;
        return error;
    }
    error = BuildGeometry(path_, style);
    // A half-built path is thrown away, so the next call to Path starts afresh.
    if (error != 0) {
        vgDestroyPath(path_);
        path_ = VG_INVALID_HANDLE;
        return error;
    }
    // This has to follow BuildGeometry, which still needs the right to append segments.
    vgRemovePathCapabilities(path_, kRemovedPathCapabilities);
    VGfloat bounds[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    vgPathBounds(path_, &bounds[0], &bounds[1], &bounds[2], &bounds[3]);
    error = VgErrorToResult(vgGetError());
    if (error == 0) bounds_.Set(bounds[0], bounds[1], bounds[2], bounds[3]);
    return error;
}

// The path is kept once built, so style matters only on the call that builds it; a different style
// later returns the same geometry. The handle stays owned by the shape and callers must not
// destroy it.
uint32_t ShapeElement::Path(const StyleRecord& style, VGPath* out) {
    if (path_ == VG_INVALID_HANDLE) {
        uint32_t error = BuildPath(style);
        if (error != 0) {
            *out = VG_INVALID_HANDLE;
            return error;
        }
    }
    *out = path_;
    return 0;
}

bool NeedsPaintOpacityLayer(const StyleRecord& computed, uint32_t* skip) {
    // Written as a negated test so that a NaN opacity is skipped too.
    if (!(computed.Opacity() >= kMinVisibleOpacity)) {
        *skip = 1;
        return false;
    }
    bool fillVisible = false;
    bool strokeVisible = false;
    FillStrokeVisible(computed, &fillVisible, &strokeVisible);
    if (!fillVisible && !strokeVisible) {
        *skip = 1;
        return false;
    }
    *skip = 0;
    // At full opacity there is nothing for a layer to do. At 0.5 a shape with fill and stroke
    // needs one, or the fill would show through the inner half of the stroke.
    if (computed.Opacity() >= 1.0f) return false;
    // A single paint carries the opacity in its colour.
    return fillVisible && strokeVisible;
}

bool ShapeElement::NeedsOpacityLayer(const StyleRecord& computed, uint32_t* skip) {
    return NeedsPaintOpacityLayer(computed, skip);
}

// Measures the bare geometry without the stroke; DrawnContentBounds adds it. Path is called first
// because building the path is what fills bounds_.
uint32_t ShapeElement::Bounds(Box* out, const AffineMatrix& matrix, const StyleRecord& style) {
    VGPath path = VG_INVALID_HANDLE;
    uint32_t error = Path(style, &path);
    if (error != 0) {
        *out = EmptyBox();
        return error;
    }
    const Box box = BoxOfRect(bounds_);
    if (matrix.IsIdentity()) {
        *out = box;
    } else {
        // The result encloses the four mapped corners, so it can be larger than the shape: a unit
        // square turned by 45 degrees gives a box about 1.41 wide.
        TransformBoxCorners(out, box, matrix.Data());
    }
    return 0;
}

uint32_t ShapeElement::DrawnContentBounds(Box* out, const BoundsState& state) {
    *out = EmptyBox();
    VGPath path = VG_INVALID_HANDLE;
    uint32_t error = Path(state.style, &path);
    if (error != 0) return error;
    Box box = BoxOfRect(bounds_);
    error = StrokedPathBounds(&box, path, state.style, state.matrix);
    if (error != 0) return error;
    Box clipped;
    // When the shape lies outside the clip box, the result stays the empty box and the call still
    // succeeds.
    if (IntersectBoxes(&clipped, box, state.clipBox)) *out = clipped;
    return 0;
}

uint32_t ShapeElement::DrawSelf(const AffineMatrix& matrix, const StyleRecord& computed) {
    VGPath path = VG_INVALID_HANDLE;
    uint32_t error = Path(computed, &path);
    if (error != 0) return error;

    bool fillVisible = false;
    bool strokeVisible = false;
    FillStrokeVisible(computed, &fillVisible, &strokeVisible);
    const bool nonScaling = computed.VectorEffect() == VECTOR_EFFECT_NON_SCALING;

    // Only paint servers read the object bounding box; a shape painted with colours does not
    // measure itself (its path is built, so the measure cannot fail).
    ViewportRect objectBoundingRect;
    const bool serverPaint = (fillVisible && computed.FillType() == PAINT_URL) ||
                             (strokeVisible && computed.StrokeType() == PAINT_URL);
    if (serverPaint || !shapeBoxOnlyForServers) {
        const AffineMatrix identity;
        error = BoundsRect(&objectBoundingRect, identity, computed);
        if (error != 0) return error;
    }
    if (!fillVisible && !strokeVisible) return 0;

    VGbitfield applied = 0;
    // One draw call can carry just one colour transform, so both modes go together only at equal
    // opacity. Fill 0.5 with stroke 1 takes the two passes below, as does a non-scaling stroke,
    // which needs its own line width or matrices.
    if (fillVisible && strokeVisible && computed.FillOpacity() == computed.StrokeOpacity() && !nonScaling) {
        error = ApplyPaints(this, computed, matrix, objectBoundingRect, VG_FILL_PATH | VG_STROKE_PATH, &applied);
        if (error != 0) return error;
        if (applied != 0) vgDrawPath(path, applied);
        return VgErrorToResult(vgGetError());
    }

    if (fillVisible) {
        error = ApplyPaints(this, computed, matrix, objectBoundingRect, VG_FILL_PATH, &applied);
        if (error != 0) return error;
        if (applied != 0) vgDrawPath(path, applied);
    }
    if (strokeVisible) {
        // The paint comes first: BeginNonScalingStroke reads the stroke paint matrix that a server
        // may have set, and may clear the stroke bit written here.
        error = ApplyPaints(this, computed, matrix, objectBoundingRect, VG_STROKE_PATH, &applied);
        if (error != 0) return error;
        NonScalingStrokeState state;
        // These defaults make the draw below use the shape's own path when no non-scaling set-up
        // takes place.
        state.temporaryPath = VG_INVALID_HANDLE;
        state.similarity = 1;
        state.savedLineWidth = 0.0f;
        if (nonScaling) {
            error = BeginNonScalingStroke(this, &state, &applied, matrix);
            if (error != 0) return error;
        }
        if (applied != 0) vgDrawPath(state.temporaryPath != VG_INVALID_HANDLE ? state.temporaryPath : path, applied);
        if (nonScaling) EndNonScalingStroke(state);
    }
    return VgErrorToResult(vgGetError());
}

uint32_t ShapeElement::PushAsClipPath(const AffineMatrix& matrix, const StyleRecord& style, bool firstInLevel) {
    const EngineCapabilities* capabilities = Capabilities();
    // Without clip path support nothing is pushed and the call still reports success.
    if (capabilities == nullptr || capabilities->clipPath == 0) return 0;
    VGPath path = VG_INVALID_HANDLE;
    uint32_t error = Path(style, &path);
    if (error != 0) return error;
    AffineMatrix combined = matrix;
    // The shape's own transform is added here, so matrix must not contain it already.
    if (!Transform().IsIdentity()) combined.Multiply(Transform());
    return ClipPathPush(capabilities, path, combined, firstInLevel);
}
