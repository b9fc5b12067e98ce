// OpenVG 1.1 and VGU declarations with their published enumeration values, plus the engine's
// TVX vendor extensions. The engine implements these with C linkage; the SVG layer and the unit
// tests drive the engine only through them.
#ifndef KARVANE_ENGINE_BASE_OPENVG_H
#define KARVANE_ENGINE_BASE_OPENVG_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Declares the C interface through which callers drive the engine: fixed-width scalars, 32-bit
// handles, enumerations and free functions. The vg calls take no context argument and most return
// nothing, so state such as paint, matrices and blend mode is set first, a draw call then uses it,
// and vgGetError reports failures afterwards. Paths, paints, images, fonts and mask layers come
// from creation calls and are released by the destroy call of their kind. The vgu helpers build
// path geometry or warp matrices and return their own error code directly.
typedef float VGfloat;
typedef int8_t VGbyte;
typedef uint8_t VGubyte;
typedef int16_t VGshort;
typedef int32_t VGint;
typedef uint32_t VGuint;
// An integer and not an enum, so a combination such as VG_STROKE_PATH | VG_FILL_PATH (3) needs no
// cast in C++.
typedef uint32_t VGbitfield;

// The 0x7FFFFFFF enumerator here and in the other enums keeps a compiler from choosing a type
// narrower than 32 bits, which would change the call interface. A C++ bool does not convert
// implicitly to this type: write condition ? VG_TRUE : VG_FALSE.
typedef enum { VG_FALSE = 0, VG_TRUE = 1, VG_BOOLEAN_FORCE_SIZE = 0x7FFFFFFF } VGboolean;

// The casts make these two constants unusable in #if conditions.
#define VG_MAXSHORT ((VGshort)0x7FFF)
#define VG_MAXINT ((VGint)0x7FFFFFFF)

// Every handle kind is the same integer type, so the compiler accepts a VGPaint where a VGPath is
// expected; such a mix-up can only show at run time, as VG_BAD_HANDLE_ERROR.
typedef VGuint VGHandle;
typedef VGHandle VGPath;
typedef VGHandle VGImage;
typedef VGHandle VGMaskLayer;
typedef VGHandle VGFont;
typedef VGHandle VGPaint;

// Creation calls return this on failure, so test their result before using it.
#define VG_INVALID_HANDLE ((VGHandle)0)
// Ordinal tags, not encoded versions: 1.1 has the value 2.
#define OPENVG_VERSION_1_0 1
#define OPENVG_VERSION_1_1 2
#define VG_PATH_FORMAT_STANDARD 0

typedef enum {
  VG_NO_ERROR = 0,
  VG_BAD_HANDLE_ERROR = 0x1000,
  VG_ILLEGAL_ARGUMENT_ERROR = 0x1001,
  VG_OUT_OF_MEMORY_ERROR = 0x1002,
  VG_PATH_CAPABILITY_ERROR = 0x1003,
  VG_UNSUPPORTED_IMAGE_FORMAT_ERROR = 0x1004,
  VG_UNSUPPORTED_PATH_FORMAT_ERROR = 0x1005,
  VG_IMAGE_IN_USE_ERROR = 0x1006,
  VG_NO_CONTEXT_ERROR = 0x1007,
  VG_ERROR_CODE_FORCE_SIZE = 0x7FFFFFFF
} VGErrorCode;

// The entries are not in numeric order (0x1170 and 0x1171 stand before 0x1110), so check a new
// value against the whole list. Callers are compiled with these numbers, so existing ones must not
// move.
typedef enum {
  VG_MATRIX_MODE = 0x1100,
  VG_FILL_RULE = 0x1101,
  VG_IMAGE_QUALITY = 0x1102,
  VG_RENDERING_QUALITY = 0x1103,
  VG_BLEND_MODE = 0x1104,
  VG_IMAGE_MODE = 0x1105,
  // A vector of four integers per rectangle: x, y, width, height. Two rectangles are set with a
  // count of 8.
  VG_SCISSOR_RECTS = 0x1106,
  VG_COLOR_TRANSFORM = 0x1170,
  VG_COLOR_TRANSFORM_VALUES = 0x1171,
  VG_STROKE_LINE_WIDTH = 0x1110,
  VG_STROKE_CAP_STYLE = 0x1111,
  VG_STROKE_JOIN_STYLE = 0x1112,
  VG_STROKE_MITER_LIMIT = 0x1113,
  // Alternating on and off lengths in user units; an empty vector turns dashing off.
  VG_STROKE_DASH_PATTERN = 0x1114,
  VG_STROKE_DASH_PHASE = 0x1115,
  VG_STROKE_DASH_PHASE_RESET = 0x1116,
  VG_TILE_FILL_COLOR = 0x1120,
  VG_CLEAR_COLOR = 0x1121,
  VG_GLYPH_ORIGIN = 0x1122,
  VG_MASKING = 0x1130,
  VG_SCISSORING = 0x1131,
  VG_PIXEL_LAYOUT = 0x1140,
  VG_SCREEN_LAYOUT = 0x1141,
  VG_FILTER_FORMAT_LINEAR = 0x1150,
  VG_FILTER_FORMAT_PREMULTIPLIED = 0x1151,
  VG_FILTER_CHANNEL_MASK = 0x1152,
  VG_MAX_SCISSOR_RECTS = 0x1160,
  VG_MAX_DASH_COUNT = 0x1161,
  VG_MAX_KERNEL_SIZE = 0x1162,
  VG_MAX_SEPARABLE_KERNEL_SIZE = 0x1163,
  VG_MAX_COLOR_RAMP_STOPS = 0x1164,
  VG_MAX_IMAGE_WIDTH = 0x1165,
  VG_MAX_IMAGE_HEIGHT = 0x1166,
  // A limit of its own: an image can respect both the width and the height limit and still have
  // too many pixels.
  VG_MAX_IMAGE_PIXELS = 0x1167,
  VG_MAX_IMAGE_BYTES = 0x1168,
  VG_MAX_FLOAT = 0x1169,
  VG_MAX_GAUSSIAN_STD_DEVIATION = 0x116A,
  // Clip-path extension parameters.
  VG_CLIP_PATH_FILL_RULE_TVX = 0x1194,
  VG_CLIPPING_TVX = 0x1195,
  VG_PARAM_TYPE_FORCE_SIZE = 0x7FFFFFFF
} VGParamType;

typedef enum {
  VG_RENDERING_QUALITY_NONANTIALIASED = 0x1200,
  VG_RENDERING_QUALITY_FASTER = 0x1201,
  VG_RENDERING_QUALITY_BETTER = 0x1202,
  VG_RENDERING_QUALITY_FORCE_SIZE = 0x7FFFFFFF
} VGRenderingQuality;

typedef enum {
  VG_PIXEL_LAYOUT_UNKNOWN = 0x1300,
  VG_PIXEL_LAYOUT_RGB_VERTICAL = 0x1301,
  VG_PIXEL_LAYOUT_BGR_VERTICAL = 0x1302,
  VG_PIXEL_LAYOUT_RGB_HORIZONTAL = 0x1303,
  VG_PIXEL_LAYOUT_BGR_HORIZONTAL = 0x1304,
  VG_PIXEL_LAYOUT_FORCE_SIZE = 0x7FFFFFFF
} VGPixelLayout;

// Selected through VG_MATRIX_MODE; the matrix calls below then act on the selected matrix alone.
// Only the image matrix may carry a perspective part, the others are affine.
typedef enum {
  VG_MATRIX_PATH_USER_TO_SURFACE = 0x1400,
  VG_MATRIX_IMAGE_USER_TO_SURFACE = 0x1401,
  VG_MATRIX_FILL_PAINT_TO_USER = 0x1402,
  VG_MATRIX_STROKE_PAINT_TO_USER = 0x1403,
  VG_MATRIX_GLYPH_USER_TO_SURFACE = 0x1404,
  // Clip-path extension: maps pushed clip paths to surface pixels.
  VG_MATRIX_CLIP_USER_TO_SURFACE_TVX = 0x1405,
  VG_MATRIX_MODE_FORCE_SIZE = 0x7FFFFFFF
} VGMatrixMode;

// With a previous mask value of 0.5 and a new one of 0.5, union gives 1 - 0.5 * 0.5 = 0.75,
// intersect 0.5 * 0.5 = 0.25 and subtract 0.5 * (1 - 0.5) = 0.25. Clear and fill do not read the
// mask operand.
typedef enum {
  VG_CLEAR_MASK = 0x1500,
  VG_FILL_MASK = 0x1501,
  VG_SET_MASK = 0x1502,
  VG_UNION_MASK = 0x1503,
  VG_INTERSECT_MASK = 0x1504,
  VG_SUBTRACT_MASK = 0x1505,
  VG_MASK_OPERATION_FORCE_SIZE = 0x7FFFFFFF
} VGMaskOperation;

// Bytes per coordinate are 1, 2, 4 and 4. Computing the size as 1 << value works for the three
// integer types only: it would give 8 for the float type.
typedef enum {
  VG_PATH_DATATYPE_S_8 = 0,
  VG_PATH_DATATYPE_S_16 = 1,
  VG_PATH_DATATYPE_S_32 = 2,
  VG_PATH_DATATYPE_F = 3,
  VG_PATH_DATATYPE_FORCE_SIZE = 0x7FFFFFFF
} VGPathDatatype;

typedef enum { VG_ABSOLUTE = 0, VG_RELATIVE = 1, VG_PATH_ABS_REL_FORCE_SIZE = 0x7FFFFFFF } VGPathAbsRel;

// The shift leaves bit 0 free for VGPathAbsRel. VG_CUBIC_TO is 6 << 1 = 12, its relative form is
// 13, and clearing bit 0 gives back the segment type. Coordinates taken per segment, in this
// order: 0, 2, 2, 1, 1, 4, 6, 2, 4, then 5 for each of the four arcs.
typedef enum {
  VG_CLOSE_PATH = (0 << 1),
  VG_MOVE_TO = (1 << 1),
  VG_LINE_TO = (2 << 1),
  VG_HLINE_TO = (3 << 1),
  VG_VLINE_TO = (4 << 1),
  VG_QUAD_TO = (5 << 1),
  VG_CUBIC_TO = (6 << 1),
  VG_SQUAD_TO = (7 << 1),
  VG_SCUBIC_TO = (8 << 1),
  VG_SCCWARC_TO = (9 << 1),
  VG_SCWARC_TO = (10 << 1),
  VG_LCCWARC_TO = (11 << 1),
  VG_LCWARC_TO = (12 << 1),
  VG_PATH_SEGMENT_FORCE_SIZE = 0x7FFFFFFF
} VGPathSegment;

// The largest command is 12 * 2 + 1 = 25, so each fits the single byte that vgAppendPathData
// reads. VG_CLOSE_PATH has no variants here because it takes no coordinates.
typedef enum {
  VG_MOVE_TO_ABS = VG_MOVE_TO | VG_ABSOLUTE,
  VG_MOVE_TO_REL = VG_MOVE_TO | VG_RELATIVE,
  VG_LINE_TO_ABS = VG_LINE_TO | VG_ABSOLUTE,
  VG_LINE_TO_REL = VG_LINE_TO | VG_RELATIVE,
  VG_HLINE_TO_ABS = VG_HLINE_TO | VG_ABSOLUTE,
  VG_HLINE_TO_REL = VG_HLINE_TO | VG_RELATIVE,
  VG_VLINE_TO_ABS = VG_VLINE_TO | VG_ABSOLUTE,
  VG_VLINE_TO_REL = VG_VLINE_TO | VG_RELATIVE,
  VG_QUAD_TO_ABS = VG_QUAD_TO | VG_ABSOLUTE,
  VG_QUAD_TO_REL = VG_QUAD_TO | VG_RELATIVE,
  VG_CUBIC_TO_ABS = VG_CUBIC_TO | VG_ABSOLUTE,
  VG_CUBIC_TO_REL = VG_CUBIC_TO | VG_RELATIVE,
  VG_SQUAD_TO_ABS = VG_SQUAD_TO | VG_ABSOLUTE,
  VG_SQUAD_TO_REL = VG_SQUAD_TO | VG_RELATIVE,
  VG_SCUBIC_TO_ABS = VG_SCUBIC_TO | VG_ABSOLUTE,
  VG_SCUBIC_TO_REL = VG_SCUBIC_TO | VG_RELATIVE,
  VG_SCCWARC_TO_ABS = VG_SCCWARC_TO | VG_ABSOLUTE,
  VG_SCCWARC_TO_REL = VG_SCCWARC_TO | VG_RELATIVE,
  VG_SCWARC_TO_ABS = VG_SCWARC_TO | VG_ABSOLUTE,
  VG_SCWARC_TO_REL = VG_SCWARC_TO | VG_RELATIVE,
  VG_LCCWARC_TO_ABS = VG_LCCWARC_TO | VG_ABSOLUTE,
  VG_LCCWARC_TO_REL = VG_LCCWARC_TO | VG_RELATIVE,
  VG_LCWARC_TO_ABS = VG_LCWARC_TO | VG_ABSOLUTE,
  VG_LCWARC_TO_REL = VG_LCWARC_TO | VG_RELATIVE,
  VG_PATH_COMMAND_FORCE_SIZE = 0x7FFFFFFF
} VGPathCommand;

typedef enum {
  VG_PATH_CAPABILITY_APPEND_FROM = (1 << 0),
  VG_PATH_CAPABILITY_APPEND_TO = (1 << 1),
  VG_PATH_CAPABILITY_MODIFY = (1 << 2),
  VG_PATH_CAPABILITY_TRANSFORM_FROM = (1 << 3),
  VG_PATH_CAPABILITY_TRANSFORM_TO = (1 << 4),
  VG_PATH_CAPABILITY_INTERPOLATE_FROM = (1 << 5),
  VG_PATH_CAPABILITY_INTERPOLATE_TO = (1 << 6),
  VG_PATH_CAPABILITY_PATH_LENGTH = (1 << 7),
  VG_PATH_CAPABILITY_POINT_ALONG_PATH = (1 << 8),
  VG_PATH_CAPABILITY_TANGENT_ALONG_PATH = (1 << 9),
  VG_PATH_CAPABILITY_PATH_BOUNDS = (1 << 10),
  VG_PATH_CAPABILITY_PATH_TRANSFORMED_BOUNDS = (1 << 11),
  // 4096 - 1 = 0xFFF, exactly bits 0 to 11 above; a further capability bit needs a larger shift
  // here.
  VG_PATH_CAPABILITY_ALL = (1 << 12) - 1,
  VG_PATH_CAPABILITIES_FORCE_SIZE = 0x7FFFFFFF
} VGPathCapabilities;

typedef enum {
  VG_PATH_FORMAT = 0x1600,
  VG_PATH_DATATYPE = 0x1601,
  VG_PATH_SCALE = 0x1602,
  VG_PATH_BIAS = 0x1603,
  VG_PATH_NUM_SEGMENTS = 0x1604,
  VG_PATH_NUM_COORDS = 0x1605,
  VG_PATH_PARAM_TYPE_FORCE_SIZE = 0x7FFFFFFF
} VGPathParamType;

typedef enum { VG_CAP_BUTT = 0x1700, VG_CAP_ROUND = 0x1701, VG_CAP_SQUARE = 0x1702, VG_CAP_STYLE_FORCE_SIZE = 0x7FFFFFFF } VGCapStyle;
// A miter whose length ratio 1 / sin(angle / 2) exceeds VG_STROKE_MITER_LIMIT is drawn as a bevel.
// A limit of 4 keeps miters down to an angle of about 29 degrees.
typedef enum { VG_JOIN_MITER = 0x1800, VG_JOIN_ROUND = 0x1801, VG_JOIN_BEVEL = 0x1802, VG_JOIN_STYLE_FORCE_SIZE = 0x7FFFFFFF } VGJoinStyle;
// For two nested squares drawn in the same direction, the inner area has winding 2: even-odd
// leaves it empty, non-zero fills it.
typedef enum { VG_EVEN_ODD = 0x1900, VG_NON_ZERO = 0x1901, VG_FILL_RULE_FORCE_SIZE = 0x7FFFFFFF } VGFillRule;
typedef enum { VG_STROKE_PATH = (1 << 0), VG_FILL_PATH = (1 << 1), VG_PAINT_MODE_FORCE_SIZE = 0x7FFFFFFF } VGPaintMode;

typedef enum {
  VG_PAINT_TYPE = 0x1A00,
  VG_PAINT_COLOR = 0x1A01,
  VG_PAINT_COLOR_RAMP_SPREAD_MODE = 0x1A02,
  VG_PAINT_COLOR_RAMP_PREMULTIPLIED = 0x1A07,
  // Five floats per stop: offset, red, green, blue, alpha. Three stops are set with a count of 15.
  VG_PAINT_COLOR_RAMP_STOPS = 0x1A03,
  VG_PAINT_LINEAR_GRADIENT = 0x1A04,
  // Five floats: centre x and y, focus x and y, radius.
  VG_PAINT_RADIAL_GRADIENT = 0x1A05,
  VG_PAINT_PATTERN_TILING_MODE = 0x1A06,
  VG_PAINT_PARAM_TYPE_FORCE_SIZE = 0x7FFFFFFF
} VGPaintParamType;

typedef enum {
  VG_PAINT_TYPE_COLOR = 0x1B00,
  VG_PAINT_TYPE_LINEAR_GRADIENT = 0x1B01,
  VG_PAINT_TYPE_RADIAL_GRADIENT = 0x1B02,
  VG_PAINT_TYPE_PATTERN = 0x1B03,
  VG_PAINT_TYPE_FORCE_SIZE = 0x7FFFFFFF
} VGPaintType;

// For a gradient position of 1.25, pad uses 1, repeat 0.25 and reflect 0.75.
typedef enum {
  VG_COLOR_RAMP_SPREAD_PAD = 0x1C00,
  VG_COLOR_RAMP_SPREAD_REPEAT = 0x1C01,
  VG_COLOR_RAMP_SPREAD_REFLECT = 0x1C02,
  VG_COLOR_RAMP_SPREAD_MODE_FORCE_SIZE = 0x7FFFFFFF
} VGColorRampSpreadMode;

// For a tile 4 pixels wide, column 5 reads column 3 with pad, 1 with repeat and 2 with reflect;
// fill uses VG_TILE_FILL_COLOR instead. The convolution and blur filters take the same modes for
// pixels beyond the source edge.
typedef enum {
  VG_TILE_FILL = 0x1D00,
  VG_TILE_PAD = 0x1D01,
  VG_TILE_REPEAT = 0x1D02,
  VG_TILE_REFLECT = 0x1D03,
  VG_TILING_MODE_FORCE_SIZE = 0x7FFFFFFF
} VGTilingMode;

// The low six bits number the basic format and bits 6 and 7 reorder its channels. An s or l prefix
// means non-linear or linear colour, and PRE means colour premultiplied by alpha. Channel letters
// run from the most significant bits of the pixel value down.
typedef enum {
  VG_sRGBX_8888 = 0,
  VG_sRGBA_8888 = 1,
  VG_sRGBA_8888_PRE = 2,
  VG_sRGB_565 = 3,
  VG_sRGBA_5551 = 4,
  VG_sRGBA_4444 = 5,
  VG_sL_8 = 6,
  VG_lRGBX_8888 = 7,
  VG_lRGBA_8888 = 8,
  VG_lRGBA_8888_PRE = 9,
  VG_lL_8 = 10,
  VG_A_8 = 11,
  VG_BW_1 = 12,
  VG_A_1 = 13,
  VG_A_4 = 14,

  // Bit 6 moves alpha or the unused channel to the top. There is no such form of format 3, as 565
  // has neither.
  VG_sXRGB_8888 = 0 | (1 << 6),
  VG_sARGB_8888 = 1 | (1 << 6),
  VG_sARGB_8888_PRE = 2 | (1 << 6),
  VG_sARGB_1555 = 4 | (1 << 6),
  VG_sARGB_4444 = 5 | (1 << 6),
  VG_lXRGB_8888 = 7 | (1 << 6),
  VG_lARGB_8888 = 8 | (1 << 6),
  VG_lARGB_8888_PRE = 9 | (1 << 6),

  VG_sBGRX_8888 = 0 | (1 << 7),
  VG_sBGRA_8888 = 1 | (1 << 7),
  VG_sBGRA_8888_PRE = 2 | (1 << 7),
  VG_sBGR_565 = 3 | (1 << 7),
  VG_sBGRA_5551 = 4 | (1 << 7),
  VG_sBGRA_4444 = 5 | (1 << 7),
  VG_lBGRX_8888 = 7 | (1 << 7),
  VG_lBGRA_8888 = 8 | (1 << 7),
  VG_lBGRA_8888_PRE = 9 | (1 << 7),

  // Both bits together: VG_sABGR_8888_PRE is 2 + 64 + 128 = 194, and 194 & 63 gives back 2. On a
  // little-endian machine the ABGR formats lie in memory as the bytes R, G, B, A.
  VG_sXBGR_8888 = 0 | (1 << 6) | (1 << 7),
  VG_sABGR_8888 = 1 | (1 << 6) | (1 << 7),
  VG_sABGR_8888_PRE = 2 | (1 << 6) | (1 << 7),
  VG_sABGR_1555 = 4 | (1 << 6) | (1 << 7),
  VG_sABGR_4444 = 5 | (1 << 6) | (1 << 7),
  VG_lXBGR_8888 = 7 | (1 << 6) | (1 << 7),
  VG_lABGR_8888 = 8 | (1 << 6) | (1 << 7),
  VG_lABGR_8888_PRE = 9 | (1 << 6) | (1 << 7),
  VG_IMAGE_FORMAT_FORCE_SIZE = 0x7FFFFFFF
} VGImageFormat;

// Separate bits, because vgCreateImage takes a set of allowed qualities; the VG_IMAGE_QUALITY
// parameter takes one of them.
typedef enum {
  VG_IMAGE_QUALITY_NONANTIALIASED = (1 << 0),
  VG_IMAGE_QUALITY_FASTER = (1 << 1),
  VG_IMAGE_QUALITY_BETTER = (1 << 2),
  VG_IMAGE_QUALITY_FORCE_SIZE = 0x7FFFFFFF
} VGImageQuality;

typedef enum {
  VG_IMAGE_FORMAT = 0x1E00,
  VG_IMAGE_WIDTH = 0x1E01,
  VG_IMAGE_HEIGHT = 0x1E02,
  VG_IMAGE_PARAM_TYPE_FORCE_SIZE = 0x7FFFFFFF
} VGImageParamType;

// Normal ignores the fill paint, multiply multiplies image and paint colours, and stencil uses the
// image channels as coverage for the paint.
typedef enum {
  VG_DRAW_IMAGE_NORMAL = 0x1F00,
  VG_DRAW_IMAGE_MULTIPLY = 0x1F01,
  VG_DRAW_IMAGE_STENCIL = 0x1F02,
  VG_IMAGE_MODE_FORCE_SIZE = 0x7FFFFFFF
} VGImageMode;

// Red is the highest bit and alpha the lowest, so colour without alpha is 8 + 4 + 2 = 14.
// VG_FILTER_CHANNEL_MASK takes a combination, vgLookupSingle a single channel.
typedef enum {
  VG_RED = (1 << 3),
  VG_GREEN = (1 << 2),
  VG_BLUE = (1 << 1),
  VG_ALPHA = (1 << 0),
  VG_IMAGE_CHANNEL_FORCE_SIZE = 0x7FFFFFFF
} VGImageChannel;

typedef enum {
  VG_BLEND_SRC = 0x2000,
  VG_BLEND_SRC_OVER = 0x2001,
  VG_BLEND_DST_OVER = 0x2002,
  VG_BLEND_SRC_IN = 0x2003,
  VG_BLEND_DST_IN = 0x2004,
  VG_BLEND_MULTIPLY = 0x2005,
  VG_BLEND_SCREEN = 0x2006,
  VG_BLEND_DARKEN = 0x2007,
  VG_BLEND_LIGHTEN = 0x2008,
  VG_BLEND_ADDITIVE = 0x2009,
  VG_BLEND_MODE_FORCE_SIZE = 0x7FFFFFFF
} VGBlendMode;

typedef enum { VG_FONT_NUM_GLYPHS = 0x2F00, VG_FONT_PARAM_TYPE_FORCE_SIZE = 0x7FFFFFFF } VGFontParamType;

typedef enum {
  VG_IMAGE_FORMAT_QUERY = 0x2100,
  VG_PATH_DATATYPE_QUERY = 0x2101,
  VG_HARDWARE_QUERY_TYPE_FORCE_SIZE = 0x7FFFFFFF
} VGHardwareQueryType;

typedef enum {
  VG_HARDWARE_ACCELERATED = 0x2200,
  VG_HARDWARE_UNACCELERATED = 0x2201,
  VG_HARDWARE_QUERY_RESULT_FORCE_SIZE = 0x7FFFFFFF
} VGHardwareQueryResult;

typedef enum {
  VG_VENDOR = 0x2300,
  VG_RENDERER = 0x2301,
  VG_VERSION = 0x2302,
  VG_EXTENSIONS = 0x2303,
  VG_STRING_ID_FORCE_SIZE = 0x7FFFFFFF
} VGStringID;

// Light types of the lighting filter extension.
#define VG_LIGHT_DISTANT_TVX 0x2401
#define VG_LIGHT_POINT_TVX 0x2402
#define VG_LIGHT_SPOT_TVX 0x2403

// Operators of the composite filter extension.
#define VG_COMPOSITE_OVER_TVX 0x2501
#define VG_COMPOSITE_MULTIPLY_TVX 0x2502
#define VG_COMPOSITE_SCREEN_TVX 0x2503
#define VG_COMPOSITE_DARKEN_TVX 0x2504
#define VG_COMPOSITE_LIGHTEN_TVX 0x2505
#define VG_COMPOSITE_IN_TVX 0x2506
#define VG_COMPOSITE_OUT_TVX 0x2507
#define VG_COMPOSITE_ATOP_TVX 0x2508
#define VG_COMPOSITE_XOR_TVX 0x2509
#define VG_COMPOSITE_ARITHMETIC_TVX 0x250A

// Engine configuration identifiers (EngineConfigSet / EngineConfigGet).
#define VG_CONFIG_MAX_CURRENT_THREADS_TVX 0x5300
#define VG_CONFIG_MAX_SURFACE_DIMENSION_TVX 0x5301
#define VG_CONFIG_FLATTENING_QUALITY_TVX 0x5302
#define VG_CONFIG_CALLS_BEFORE_MEMORY_RECOVERY_TVX 0x5305
#define VG_CONFIG_GAUSSIAN_KERNEL_EXTENT_TVX 0x531A

// Returns the oldest error recorded since the last call and resets it to VG_NO_ERROR. Errors after
// the first are dropped until it is read, so clear it before the call you want to check.
VGErrorCode vgGetError(void);
void vgFlush(void);
// Waits until earlier drawing is complete, whereas vgFlush only ensures that it will complete in
// finite time.
void vgFinish(void);

void vgSetf(VGParamType type, VGfloat value);
void vgSeti(VGParamType type, VGint value);
// The count is in elements, not bytes.
void vgSetfv(VGParamType type, VGint count, const VGfloat* values);
void vgSetiv(VGParamType type, VGint count, const VGint* values);
VGfloat vgGetf(VGParamType type);
VGint vgGeti(VGParamType type);
// Gives the element count to allocate before calling vgGetfv or vgGetiv.
VGint vgGetVectorSize(VGParamType type);
void vgGetfv(VGParamType type, VGint count, VGfloat* values);
void vgGetiv(VGParamType type, VGint count, VGint* values);

// paramType is a plain VGint because its enum depends on the kind of object: path, paint, image or
// font parameters.
void vgSetParameterf(VGHandle object, VGint paramType, VGfloat value);
void vgSetParameteri(VGHandle object, VGint paramType, VGint value);
void vgSetParameterfv(VGHandle object, VGint paramType, VGint count, const VGfloat* values);
void vgSetParameteriv(VGHandle object, VGint paramType, VGint count, const VGint* values);
VGfloat vgGetParameterf(VGHandle object, VGint paramType);
VGint vgGetParameteri(VGHandle object, VGint paramType);
VGint vgGetParameterVectorSize(VGHandle object, VGint paramType);
void vgGetParameterfv(VGHandle object, VGint paramType, VGint count, VGfloat* values);
void vgGetParameteriv(VGHandle object, VGint paramType, VGint count, VGint* values);

void vgLoadIdentity(void);
// Nine floats, column by column. A translation by (10, 20) is 1, 0, 0, 0, 1, 0, 10, 20, 1.
void vgLoadMatrix(const VGfloat* m);
void vgGetMatrix(VGfloat* m);
// Multiplies on the right, as do the four calls below, so the last transform given is applied to
// points first. Translating by 10 and then scaling by 2 maps x = 3 to 3 * 2 + 10 = 16; the
// opposite call order gives (3 + 10) * 2 = 26.
void vgMultMatrix(const VGfloat* m);
void vgTranslate(VGfloat tx, VGfloat ty);
void vgScale(VGfloat sx, VGfloat sy);
void vgShear(VGfloat shx, VGfloat shy);
// The angle is in degrees.
void vgRotate(VGfloat angle);

// The mask operand is a plain VGHandle because it may be an image or a mask layer.
void vgMask(VGHandle mask, VGMaskOperation operation, VGint x, VGint y, VGint width, VGint height);
void vgRenderToMask(VGPath path, VGbitfield paintModes, VGMaskOperation operation);
VGMaskLayer vgCreateMaskLayer(VGint width, VGint height);
void vgDestroyMaskLayer(VGMaskLayer maskLayer);
void vgFillMaskLayer(VGMaskLayer maskLayer, VGint x, VGint y, VGint width, VGint height, VGfloat value);
// Copies from the surface mask into the layer: sx and sy are surface positions, dx and dy layer
// positions.
void vgCopyMask(VGMaskLayer maskLayer, VGint dx, VGint dy, VGint sx, VGint sy, VGint width, VGint height);
void vgClear(VGint x, VGint y, VGint width, VGint height);

// A coordinate is stored value * scale + bias: 40 stored with scale 1/16 and bias 0 means 2.5. The
// two capacity arguments are hints and do not limit the path.
VGPath vgCreatePath(VGint pathFormat, VGPathDatatype datatype, VGfloat scale, VGfloat bias,
                    VGint segmentCapacityHint, VGint coordCapacityHint, VGbitfield capabilities);
// Empties the path but keeps its handle, datatype, scale and bias. It also replaces the
// capabilities, so it can restore ones that vgRemovePathCapabilities took away.
void vgClearPath(VGPath path, VGbitfield capabilities);
void vgDestroyPath(VGPath path);
void vgRemovePathCapabilities(VGPath path, VGbitfield capabilities);
VGbitfield vgGetPathCapabilities(VGPath path);
void vgAppendPath(VGPath dstPath, VGPath srcPath);
// No coordinate count is passed: it follows from the segments. Move, cubic and close read 2 + 6 +
// 0 = 8 values, so pathData must hold that many, in the path's own datatype.
void vgAppendPathData(VGPath dstPath, VGint numSegments, const VGubyte* pathSegments, const void* pathData);
// startIndex counts segments, not coordinates; the commands stay as they are and only their
// coordinates are replaced.
void vgModifyPathCoords(VGPath dstPath, VGint startIndex, VGint numSegments, const void* pathData);
void vgTransformPath(VGPath dstPath, VGPath srcPath);
// Returns VG_FALSE when the segments of the two paths do not correspond. An amount of 0 gives the
// start path, 1 the end path.
VGboolean vgInterpolatePath(VGPath dstPath, VGPath startPath, VGPath endPath, VGfloat amount);
VGfloat vgPathLength(VGPath path, VGint startSegment, VGint numSegments);
void vgPointAlongPath(VGPath path, VGint startSegment, VGint numSegments, VGfloat distance,
                      VGfloat* x, VGfloat* y, VGfloat* tangentX, VGfloat* tangentY);
// Reports a size, not a maximum corner. An empty path gives a width and height of -1, so test for
// a negative size before using the box.
void vgPathBounds(VGPath path, VGfloat* minX, VGfloat* minY, VGfloat* width, VGfloat* height);
void vgPathTransformedBounds(VGPath path, VGfloat* minX, VGfloat* minY, VGfloat* width, VGfloat* height);
void vgDrawPath(VGPath path, VGbitfield paintModes);

VGPaint vgCreatePaint(void);
void vgDestroyPaint(VGPaint paint);
void vgSetPaint(VGPaint paint, VGbitfield paintModes);
VGPaint vgGetPaint(VGPaintMode paintMode);
// Red is in the top byte and alpha in the lowest, not premultiplied: 0xFF000080 is red at alpha
// 128/255.
void vgSetColor(VGPaint paint, VGuint rgba);
VGuint vgGetColor(VGPaint paint);
void vgPaintPattern(VGPaint paint, VGImage pattern);

VGImage vgCreateImage(VGImageFormat format, VGint width, VGint height, VGbitfield allowedQuality);
void vgDestroyImage(VGImage image);
void vgClearImage(VGImage image, VGint x, VGint y, VGint width, VGint height);
// dataStride is the byte distance between rows and may be negative. The first row is the bottom
// one, since y grows upwards, so top-down data needs a pointer to its last row and a negative
// stride.
void vgImageSubData(VGImage image, const void* data, VGint dataStride, VGImageFormat dataFormat,
                    VGint x, VGint y, VGint width, VGint height);
void vgGetImageSubData(VGImage image, void* data, VGint dataStride, VGImageFormat dataFormat,
                       VGint x, VGint y, VGint width, VGint height);
// The child shares pixels with its parent, so writing to one shows in the other.
VGImage vgChildImage(VGImage parent, VGint x, VGint y, VGint width, VGint height);
VGImage vgGetParent(VGImage image);
void vgCopyImage(VGImage dst, VGint dx, VGint dy, VGImage src, VGint sx, VGint sy,
                 VGint width, VGint height, VGboolean dither);
void vgDrawImage(VGImage image);
// Copies pixels directly: matrices, masking and blending do not apply, but scissoring does.
void vgSetPixels(VGint dx, VGint dy, VGImage src, VGint sx, VGint sy, VGint width, VGint height);
void vgWritePixels(const void* data, VGint dataStride, VGImageFormat dataFormat,
                   VGint dx, VGint dy, VGint width, VGint height);
void vgGetPixels(VGImage dst, VGint dx, VGint dy, VGint sx, VGint sy, VGint width, VGint height);
void vgReadPixels(void* data, VGint dataStride, VGImageFormat dataFormat,
                  VGint sx, VGint sy, VGint width, VGint height);
void vgCopyPixels(VGint dx, VGint dy, VGint sx, VGint sy, VGint width, VGint height);

VGFont vgCreateFont(VGint glyphCapacityHint);
void vgDestroyFont(VGFont font);
void vgSetGlyphToPath(VGFont font, VGuint glyphIndex, VGPath path, VGboolean isHinted,
                      const VGfloat glyphOrigin[2], const VGfloat escapement[2]);
void vgSetGlyphToImage(VGFont font, VGuint glyphIndex, VGImage image,
                       const VGfloat glyphOrigin[2], const VGfloat escapement[2]);
void vgClearGlyph(VGFont font, VGuint glyphIndex);
// After drawing, VG_GLYPH_ORIGIN advances by the glyph's escapement, so successive calls lay out a
// line. paintModes of 0 moves the origin without drawing.
void vgDrawGlyph(VGFont font, VGuint glyphIndex, VGbitfield paintModes, VGboolean allowAutoHinting);
// Each adjustment is added to the escapement: 10 with an adjustment of 0.5 moves the origin by
// 10.5. A null adjustment array counts as zeros.
void vgDrawGlyphs(VGFont font, VGint glyphCount, const VGuint* glyphIndices, const VGfloat* adjustmentsX,
                  const VGfloat* adjustmentsY, VGbitfield paintModes, VGboolean allowAutoHinting);

// Twenty floats in columns of four, the last column being the bias, so the red bias is at index
// 16.
void vgColorMatrix(VGImage dst, VGImage src, const VGfloat* matrix);
void vgConvolve(VGImage dst, VGImage src, VGint kernelWidth, VGint kernelHeight, VGint shiftX, VGint shiftY,
                const VGshort* kernel, VGfloat scale, VGfloat bias, VGTilingMode tilingMode);
// Takes kernelWidth + kernelHeight weights where vgConvolve takes their product: 10 against 25 for
// a 5 x 5 kernel.
void vgSeparableConvolve(VGImage dst, VGImage src, VGint kernelWidth, VGint kernelHeight, VGint shiftX,
                         VGint shiftY, const VGshort* kernelX, const VGshort* kernelY, VGfloat scale,
                         VGfloat bias, VGTilingMode tilingMode);
void vgGaussianBlur(VGImage dst, VGImage src, VGfloat stdDeviationX, VGfloat stdDeviationY, VGTilingMode tilingMode);
// Each table must have 256 entries, one per 8-bit channel value; no length is passed.
void vgLookup(VGImage dst, VGImage src, const VGubyte* redLUT, const VGubyte* greenLUT, const VGubyte* blueLUT,
              const VGubyte* alphaLUT, VGboolean outputLinear, VGboolean outputPremultiplied);
void vgLookupSingle(VGImage dst, VGImage src, const VGuint* lookupTable, VGImageChannel sourceChannel,
                    VGboolean outputLinear, VGboolean outputPremultiplied);

// The meaning of setting follows the key: a VGImageFormat or a VGPathDatatype.
VGHardwareQueryResult vgHardwareQuery(VGHardwareQueryType key, VGint setting);
const VGubyte* vgGetString(VGStringID name);

// Clip-path extension ("VG_TVX_clip_path"), reached through EngineGetProcAddress.
void vgClipPathPushTVX(VGPath path, VGboolean newLevel);
void vgClipPathPopTVX(void);
void vgClipPathClearTVX(void);
// These pointer types must keep the same signatures as the three prototypes above, since a
// looked-up address is cast to them and the compiler cannot check the match.
typedef void (*PFNVGCLIPPATHPUSHTVX)(VGPath path, VGboolean newLevel);
typedef void (*PFNVGCLIPPATHPOPTVX)(void);
typedef void (*PFNVGCLIPPATHCLEARTVX)(void);

// VGU utilities.
typedef enum {
  VGU_NO_ERROR = 0,
  // These differ from the VGErrorCode values (0xF000 against 0x1000), so results of the two
  // families cannot be compared directly.
  VGU_BAD_HANDLE_ERROR = 0xF000,
  VGU_ILLEGAL_ARGUMENT_ERROR = 0xF001,
  VGU_OUT_OF_MEMORY_ERROR = 0xF002,
  VGU_PATH_CAPABILITY_ERROR = 0xF003,
  VGU_BAD_WARP_ERROR = 0xF004,
  VGU_ERROR_CODE_FORCE_SIZE = 0x7FFFFFFF
} VGUErrorCode;

typedef enum { VGU_ARC_OPEN = 0xF100, VGU_ARC_CHORD = 0xF101, VGU_ARC_PIE = 0xF102, VGU_ARC_TYPE_FORCE_SIZE = 0x7FFFFFFF } VGUArcType;

// Appends to the path without clearing it, as do the other vgu shape calls, so the path needs
// VG_PATH_CAPABILITY_APPEND_TO.
VGUErrorCode vguLine(VGPath path, VGfloat x0, VGfloat y0, VGfloat x1, VGfloat y1);
// count is in points, so the array holds 2 * count floats.
VGUErrorCode vguPolygon(VGPath path, const VGfloat* points, VGint count, VGboolean closed);
VGUErrorCode vguRect(VGPath path, VGfloat x, VGfloat y, VGfloat width, VGfloat height);
// arcWidth and arcHeight are full ellipse diameters: 10 gives a corner radius of 5.
VGUErrorCode vguRoundRect(VGPath path, VGfloat x, VGfloat y, VGfloat width, VGfloat height,
                          VGfloat arcWidth, VGfloat arcHeight);
VGUErrorCode vguEllipse(VGPath path, VGfloat cx, VGfloat cy, VGfloat width, VGfloat height);
// x and y are the centre, width and height full diameters, and both angles are in degrees.
VGUErrorCode vguArc(VGPath path, VGfloat x, VGfloat y, VGfloat width, VGfloat height,
                    VGfloat startAngle, VGfloat angleExtent, VGUArcType arcType);
// Corners 0 to 3 map to (0,0), (1,0), (0,1) and (1,1): row by row, not around the outline. A
// quadrilateral with no valid mapping gives VGU_BAD_WARP_ERROR.
VGUErrorCode vguComputeWarpQuadToSquare(VGfloat sx0, VGfloat sy0, VGfloat sx1, VGfloat sy1, VGfloat sx2,
                                        VGfloat sy2, VGfloat sx3, VGfloat sy3, VGfloat* matrix);
VGUErrorCode vguComputeWarpSquareToQuad(VGfloat dx0, VGfloat dy0, VGfloat dx1, VGfloat dy1, VGfloat dx2,
                                        VGfloat dy2, VGfloat dx3, VGfloat dy3, VGfloat* matrix);
// The destination corners come before the source corners.
VGUErrorCode vguComputeWarpQuadToQuad(VGfloat dx0, VGfloat dy0, VGfloat dx1, VGfloat dy1, VGfloat dx2,
                                      VGfloat dy2, VGfloat dx3, VGfloat dy3, VGfloat sx0, VGfloat sy0,
                                      VGfloat sx1, VGfloat sy1, VGfloat sx2, VGfloat sy2, VGfloat sx3,
                                      VGfloat sy3, VGfloat* matrix);

#ifdef __cplusplus
}
#endif

#endif
