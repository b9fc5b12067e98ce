// Fuzz target: the engine's own entry points on a decoded byte stream: path segments and
// coordinates, stroke parameters (width, caps, joins, miter limit, dash pattern and phase),
// matrices, fill rule, quality, blend mode, scissor rectangles, colour and gradient paints, and
// images of every format drawn through the image matrix, onto a 64 x 64 engine surface.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "engine/api/engine_contexts.h"
#include "engine/base/openvg.h"
#include "engine/core/drawing_surface.h"
#include "engine/core/engine_globals.h"
#include "engine/core/image.h"
#include "engine/core/objects.h"
#include "fuzz/fuzz_support.h"

namespace {

// The one context and surface that all inputs share. Nothing here destroys them, so a setting that
// an input leaves alone keeps the value an earlier input gave it.
struct EngineRig {
    EngineContext* context;
    DrawingSurface* surface;
};

// Builds the rig on the first call and returns the same one afterwards. The context must be made
// current before any vg call, because those calls carry no context argument.
EngineRig* Rig() {
    static EngineRig rig = {nullptr, nullptr};
    if (rig.context == nullptr) {
        EngineInit();
        rig.context = EngineContextCreate(nullptr);
        rig.surface = EngineSurfaceCreate(64, 64, VG_FALSE, VG_FALSE, VG_TRUE);
        EngineMakeCurrent(rig.context, rig.surface);
    }
    return &rig;
}

// Sixteen commands mixing absolute and relative forms. DrawPath picks one by a byte modulo the
// table size, so each is equally likely.
const VGubyte kSegments[] = {VG_CLOSE_PATH, VG_MOVE_TO_ABS, VG_MOVE_TO_REL, VG_LINE_TO_ABS, VG_LINE_TO_REL,
                             VG_HLINE_TO_ABS, VG_VLINE_TO_REL, VG_QUAD_TO_ABS, VG_CUBIC_TO_REL, VG_SQUAD_TO_ABS,
                             VG_SCUBIC_TO_REL, VG_SCCWARC_TO_ABS, VG_SCWARC_TO_REL, VG_LCCWARC_TO_ABS,
                             VG_LCWARC_TO_REL, VG_CUBIC_TO_ABS};

// Coordinates per segment command (the command without its relative bit).
uint32_t CoordinateCount(VGubyte segment) {
    // Clearing the low bit folds the relative form onto the absolute one: VG_LINE_TO_REL is 5, and
    // 5 & 0x1E gives 4, which is VG_LINE_TO.
    switch (segment & 0x1E) {
        case VG_MOVE_TO:
        case VG_LINE_TO:
        case VG_SQUAD_TO:
            return 2;
        case VG_HLINE_TO:
        case VG_VLINE_TO:
            return 1;
        case VG_QUAD_TO:
        case VG_SCUBIC_TO:
            return 4;
        case VG_CUBIC_TO:
            return 6;
        case VG_SCCWARC_TO:
        case VG_SCWARC_TO:
        case VG_LCCWARC_TO:
        case VG_LCWARC_TO:
            return 5;
        // VG_CLOSE_PATH ends up here, as it takes no coordinates.
        default:
            return 0;
    }
}

void SetStroke(FuzzReader* in) {
    vgSetf(VG_STROKE_LINE_WIDTH, in->Float());
    static const VGint kCaps[] = {VG_CAP_BUTT, VG_CAP_ROUND, VG_CAP_SQUARE};
    static const VGint kJoins[] = {VG_JOIN_MITER, VG_JOIN_ROUND, VG_JOIN_BEVEL};
    vgSeti(VG_STROKE_CAP_STYLE, kCaps[in->Byte() % 3]);
    vgSeti(VG_STROKE_JOIN_STYLE, kJoins[in->Byte() % 3]);
    vgSetf(VG_STROKE_MITER_LIMIT, in->Float());
    uint32_t dashCount = in->Byte() % 24;
    // Holds at least one element so that data() is not null for an empty pattern; the count passed
    // below is still 0, which turns dashing off.
    std::vector<VGfloat> dashes(dashCount > 0 ? dashCount : 1);
    for (uint32_t i = 0; i < dashCount; ++i) dashes[i] = in->Float();
    vgSetfv(VG_STROKE_DASH_PATTERN, static_cast<VGint>(dashCount), dashes.data());
    vgSetf(VG_STROKE_DASH_PHASE, in->Float());
    vgSeti(VG_STROKE_DASH_PHASE_RESET, in->Byte() & 1);
}

void SetMatrix(FuzzReader* in, VGint mode) {
    // vgLoadMatrix writes to whichever matrix the mode selects, so the mode has to be set first.
    // It stays selected after the return.
    vgSeti(VG_MATRIX_MODE, mode);
    VGfloat m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    uint8_t kind = in->Byte();
    // Column order: sx, shy, w0, shx, sy, w1, tx, ty, w2.
    if (kind & 1) {
        static const int kAffine[6] = {0, 1, 3, 4, 6, 7};
        for (int i : kAffine) m[i] = in->Float();
    }
    // The projective row is read only for the image matrix and only when both bits are set. Kind 7
    // there fills all nine entries, kind 6 only these three, and in other modes the row stays 0,
    // 0, 1.
    if ((kind & 6) == 6 && mode == VG_MATRIX_IMAGE_USER_TO_SURFACE) {
        m[2] = in->Float();
        m[5] = in->Float();
        m[8] = in->Float();
    }
    vgLoadMatrix(m);
}

// Fills in the paint and attaches it for the given modes. Kinds 0 and 1 give a solid colour, 2 a
// linear gradient and 3 a radial one; gradients also load the matching paint matrix, so they use
// more input.
void SetPaint(FuzzReader* in, VGPaint paint, VGbitfield modes) {
    uint8_t kind = in->Byte() % 4;
    // The colour bytes are consumed even when a gradient follows; a braced list reads them in
    // order from left to right.
    VGfloat color[4] = {in->Byte() / 255.0f, in->Byte() / 255.0f, in->Byte() / 255.0f, in->Byte() / 255.0f};
    if (kind < 2) {
        vgSetParameteri(paint, VG_PAINT_TYPE, VG_PAINT_TYPE_COLOR);
        vgSetParameterfv(paint, VG_PAINT_COLOR, 4, color);
    } else {
        vgSetParameteri(paint, VG_PAINT_TYPE, kind == 2 ? VG_PAINT_TYPE_LINEAR_GRADIENT : VG_PAINT_TYPE_RADIAL_GRADIENT);
        // Five values are read for both gradient kinds, though the linear one passes on only the
        // first four.
        VGfloat geometry[5] = {in->Float(), in->Float(), in->Float(), in->Float(), in->Float()};
        vgSetParameterfv(paint, kind == 2 ? VG_PAINT_LINEAR_GRADIENT : VG_PAINT_RADIAL_GRADIENT, kind == 2 ? 4 : 5,
                         geometry);
        // Zero to three stops of five floats each, so at most 15 of the 20 slots are used. In each
        // group the first float is the offset, which may be any value, and the other four are
        // colour channels from 0 to 1.
        uint32_t stops = (in->Byte() % 4) * 5;
        VGfloat stopValues[20];
        for (uint32_t i = 0; i < stops; ++i) stopValues[i] = (i % 5 == 0) ? in->Float() : in->Byte() / 255.0f;
        vgSetParameterfv(paint, VG_PAINT_COLOR_RAMP_STOPS, static_cast<VGint>(stops), stopValues);
        vgSetParameteri(paint, VG_PAINT_COLOR_RAMP_SPREAD_MODE, VG_COLOR_RAMP_SPREAD_PAD + in->Byte() % 3);
        SetMatrix(in, modes == VG_FILL_PATH ? VG_MATRIX_FILL_PAINT_TO_USER : VG_MATRIX_STROKE_PAINT_TO_USER);
    }
    vgSetPaint(paint, modes);
}

// Builds a path from the input, sets stroke, matrix, fill rule and paints, then draws and queries
// it. The order of the helper calls fixes which bytes feed which setting, so changing it alters
// the meaning of saved inputs.
void DrawPath(FuzzReader* in) {
    VGPath path = vgCreatePath(VG_PATH_FORMAT_STANDARD, VG_PATH_DATATYPE_F, 1.0f, 0.0f, 0, 0, VG_PATH_CAPABILITY_ALL);
    uint32_t segmentCount = in->Byte();
    std::vector<VGubyte> segments;
    std::vector<VGfloat> coordinates;
    // Stops early when the input runs out. A segment begun just before the end still gets its full
    // set of coordinates, the absent ones as zeros, so both arrays stay in step.
    for (uint32_t i = 0; i < segmentCount && !in->Empty(); ++i) {
        VGubyte segment = kSegments[in->Byte() % (sizeof(kSegments) / sizeof(kSegments[0]))];
        segments.push_back(segment);
        for (uint32_t c = 0; c < CoordinateCount(segment); ++c) coordinates.push_back(in->Float());
    }
    if (!segments.empty()) {
        vgAppendPathData(path, static_cast<VGint>(segments.size()), segments.data(),
                         coordinates.empty() ? nullptr : coordinates.data());
    }
    SetStroke(in);
    SetMatrix(in, VG_MATRIX_PATH_USER_TO_SURFACE);
    vgSeti(VG_FILL_RULE, (in->Byte() & 1) ? VG_NON_ZERO : VG_EVEN_ODD);
    VGPaint fill = vgCreatePaint();
    VGPaint stroke = vgCreatePaint();
    SetPaint(in, fill, VG_FILL_PATH);
    SetPaint(in, stroke, VG_STROKE_PATH);
    // 0 asks for neither stroke nor fill, 1 is stroke, 2 is fill and 3 is both.
    uint8_t modes = in->Byte() % 4;
    // Drawn twice: the second draw goes through the path's caches.
    vgDrawPath(path, modes);
    vgDrawPath(path, modes);
    vgPathLength(path, 0, static_cast<VGint>(segments.size()));
    VGfloat box[4];
    vgPathBounds(path, &box[0], &box[1], &box[2], &box[3]);
    vgDestroyPaint(fill);
    vgDestroyPaint(stroke);
    vgDestroyPath(path);
}

void DrawImage(FuzzReader* in) {
    static const VGImageFormat kFormats[] = {VG_sRGBX_8888, VG_sRGBA_8888,     VG_sRGBA_8888_PRE, VG_sRGB_565,
                                             VG_sRGBA_5551, VG_sRGBA_4444,     VG_sL_8,           VG_lRGBA_8888,
                                             VG_lL_8,       VG_A_8,            VG_BW_1,           VG_A_1,
                                             VG_A_4,        VG_sARGB_8888_PRE, VG_lABGR_8888,     VG_sBGRA_5551};
    VGImageFormat format = kFormats[in->Byte() % (sizeof(kFormats) / sizeof(kFormats[0]))];
    VGint width = 1 + in->Byte() % 24;
    VGint height = 1 + in->Byte() % 24;
    // The three quality flags are consecutive bits, so shifting the first by 0, 1 or 2 yields each
    // of them.
    VGImage image = vgCreateImage(format, width, height, VG_IMAGE_QUALITY_NONANTIALIASED << (in->Byte() % 3));
    if (image == VG_INVALID_HANDLE) return;
    // The fuzzer's bytes become the stored pixels as they are, whatever the format.
    ImageObject* object = static_cast<ImageObject*>(HandleObject(Rig()->context, image));
    if (object != nullptr && object->pixels != nullptr) {
        size_t got = 0;
        // Widened before the multiplication so that the product is computed in size_t. Bytes may
        // return fewer than asked: if 96 are wanted and 10 are left, got is 10 and the remaining
        // pixels keep their earlier contents.
        const uint8_t* pixels = in->Bytes(static_cast<size_t>(object->stride) * object->height, &got);
        memcpy(object->pixels, pixels, got);
    }
    // When the pixels have used up the input, everything from here reads as zero: the identity
    // matrix, normal image mode and the non-antialiased quality.
    SetMatrix(in, VG_MATRIX_IMAGE_USER_TO_SURFACE);
    static const VGint kModes[] = {VG_DRAW_IMAGE_NORMAL, VG_DRAW_IMAGE_MULTIPLY, VG_DRAW_IMAGE_STENCIL};
    vgSeti(VG_IMAGE_MODE, kModes[in->Byte() % 3]);
    // Chosen independently of the quality allowed at creation, so the two may differ.
    vgSeti(VG_IMAGE_QUALITY, VG_IMAGE_QUALITY_NONANTIALIASED << (in->Byte() % 3));
    vgDrawImage(image);
    vgDestroyImage(image);
}

}  // namespace

// Reads the settings shared by the whole input first, then up to four operations, each led by a
// byte whose low bit selects an image or a path.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Rig();
    FuzzReader in(data, size);
    static const VGint kQualities[] = {VG_RENDERING_QUALITY_NONANTIALIASED, VG_RENDERING_QUALITY_FASTER,
                                       VG_RENDERING_QUALITY_BETTER};
    vgSeti(VG_RENDERING_QUALITY, kQualities[in.Byte() % 3]);
    vgSeti(VG_BLEND_MODE, VG_BLEND_SRC + in.Byte() % 9);
    uint8_t flags = in.Byte();
    vgSeti(VG_SCISSORING, flags & 1);
    if (flags & 2) {
        VGint rects[8];
        // Two rectangles of x, y, width and height. Each value is even and lies between -256 and
        // 254, so they can miss the surface or have negative sizes: byte 0xF0 is -16 and becomes
        // -32.
        for (VGint& r : rects) r = static_cast<int8_t>(in.Byte()) * 2;
        vgSetiv(VG_SCISSOR_RECTS, 8, rects);
    }
    vgSeti(VG_MASKING, (flags >> 2) & 1);
    // A few operations, each a path or an image draw.
    for (int op = 0; op < 4 && !in.Empty(); ++op) {
        if (in.Byte() & 1) {
            DrawImage(&in);
        } else {
            DrawPath(&in);
        }
    }
    // Reading the error also resets it, so one left by this input is not carried into the next.
    vgGetError();
    return 0;
}
