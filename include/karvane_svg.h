/*
 * libKarvaneSVG: renders static SVG documents into 32-bit ARGB pixel surfaces on the CPU.
 *
 * Pixels are 32-bit words with alpha in the high byte, then red, green and blue; alpha is
 * straight (not premultiplied); rows are stored top-down with a stride of width * 4 bytes.
 *
 * Rules shared by every function:
 * - Functions that can fail return a result code (QuorErrorCode, 0 = success). Functions that
 *   return a value (handle, size, pointer, count) return 0, 0.0, NULL or -1 on failure and leave
 *   the reason for quorGetLastError.
 * - Every call that reaches the calling thread's context records its code (0 included) as that
 *   thread's last error; reading it does not clear it.
 * - Each calling thread gets its own context with its own handles, last error and log buffer,
 *   for up to 32 distinct threads between quorInit and quorDone. Handles are valid only in the
 *   thread that created them. A thread beyond the 32nd gets 4 (out of memory) from every call.
 * - Per-thread functions: every function except quorInit, quorDone, quorConfigSet,
 *   quorConfigGet, quorLanguageSet, quorResourceSet, quorGetString, quorMaxCurrentThreads,
 *   quorSurfaceMaxDimension and the two texture hooks. After quorInit, the first per-thread call
 *   of a thread creates its context; quorGetLastError and quorLogBufferSet count too. Each of
 *   them returns 1 (or its failure value, recording nothing) before quorInit and after
 *   quorDone, and 4 when the thread can get no context; these two codes are not repeated below.
 * - Settings freeze: once any thread has a context, quorResourceSet, quorLanguageSet and
 *   quorConfigSet(QUOR_CONFIG_CURVES_QUALITY, ...) return 0 and change nothing (the argument
 *   checks listed for them still apply first, except the curve quality's range) until quorDone.
 *   Register fonts and set languages and the curve quality before the first per-thread call.
 * - Array arguments must be non-NULL and 4-byte aligned, else 3 (illegal argument).
 * - Float arguments are sanitised: NaN becomes 0, +-infinity +-3.4028235e38 (exceptions below).
 * - Boolean arguments are u32: any non-zero value counts as true.
 */
#ifndef KARVANE_SVG_H
#define KARVANE_SVG_H

#include <stdint.h>

#if defined(__GNUC__) || defined(__clang__)
#define QUOR_API __attribute__((visibility("default")))
#else
#define QUOR_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Enumerations --------------------------------------------------------------------------- */

/* Result codes: the only codes any function returns or records. Plain 32-bit unsigned values
   (not an enumeration), so that they mix freely with the u32 results. */
typedef uint32_t QuorErrorCode;
#define QUOR_ERR_NONE 0u             /* success */
#define QUOR_ERR_NOT_INITIALISED 1u  /* quorInit not called, or quorDone called since */
#define QUOR_ERR_BAD_HANDLE 2u       /* not a live surface/document of the calling thread */
#define QUOR_ERR_ILLEGAL_ARGUMENT 3u /* argument out of range, NULL or misaligned pointer */
#define QUOR_ERR_OUT_OF_MEMORY 4u    /* allocation failed, or no context for the calling thread */
#define QUOR_ERR_XML_PARSE 5u        /* the document text is not well-formed XML */
#define QUOR_ERR_INVALID_SVG 6u      /* the document is not usable SVG */
#define QUOR_ERR_PACKING_ACTIVE 7u   /* not allowed while a packing run is under way */
#define QUOR_ERR_PACKING_INACTIVE 8u /* needs quorPackingBegin first */
#define QUOR_ERR_BAD_FONT_DATA 9u    /* unknown font signature, or font data the font engine rejects */
#define QUOR_ERR_GENERIC 10u         /* any other engine or font-engine error */

/* Configuration identifiers of quorConfigSet and quorConfigGet. */
typedef enum QuorConfig {
    QUOR_CONFIG_CURVES_QUALITY = 1,        /* curve flattening quality, 0 to 100 (default 60) */
    QUOR_CONFIG_MAX_CURRENT_THREADS = 2,   /* maximum number of calling threads (32), read-only */
    QUOR_CONFIG_MAX_SURFACE_DIMENSION = 3  /* maximum surface width and height (4096), read-only */
} QuorConfig;

/* String identifiers of quorGetString. */
typedef enum QuorStringId {
    QUOR_STRING_VENDOR = 1,                 /* "Tolvanix S.r.l." */
    QUOR_STRING_VERSION = 2,                /* "2.0.1 (Vell version)" */
    QUOR_STRING_BUILD_DEFINES = 3,          /* "SVG_VELL SVG_LITTLE_ENDIAN SVG_MULTI_THREAD " */
    QUOR_STRING_OPENVG_VERSION = 4,         /* the vector engine's version, "1.1" */
    QUOR_STRING_OPENVG_RENDERER = 5,        /* the vector engine's renderer name */
    QUOR_STRING_OPENVG_EXTENSIONS = 6,      /* the vector engine's extension list */
    QUOR_STRING_OPENVG_CONFIGURATION = 7    /* the vector engine's build configuration */
} QuorStringId;

/* Rendering quality of quorDocDraw, quorPackingDraw and quorPackingRectsDraw. */
typedef enum QuorRenderingQuality {
    QUOR_RENDERING_QUALITY_NONANTIALIASED = 0,
    QUOR_RENDERING_QUALITY_FASTER = 1,
    QUOR_RENDERING_QUALITY_BETTER = 2  /* also every accepted value other than 0 and 1 */
} QuorRenderingQuality;

/* Log levels: bits of the log mask of quorLogBufferSet, and the level of quorLogPrint. */
typedef enum QuorLogLevel {
    QUOR_LOG_ERROR = 1,   /* lines start with "[E] " */
    QUOR_LOG_WARNING = 2, /* lines start with "[W] " */
    QUOR_LOG_INFO = 4     /* lines start with "[I] " */
} QuorLogLevel;

/* Resource types of quorResourceSet. */
typedef enum QuorResourceType {
    QUOR_RESOURCE_FONT = 1,
    QUOR_RESOURCE_IMAGE = 2
} QuorResourceType;

/* Font hints of quorResourceSet: the generic font families a font may stand for. */
typedef enum QuorFontHint {
    QUOR_FONT_HINT_SERIF = 0x1,
    QUOR_FONT_HINT_SANS_SERIF = 0x2,
    QUOR_FONT_HINT_MONOSPACE = 0x4,
    QUOR_FONT_HINT_CURSIVE = 0x8,
    QUOR_FONT_HINT_FANTASY = 0x10,
    QUOR_FONT_HINT_SYSTEM_UI = 0x20,
    QUOR_FONT_HINT_UI_SERIF = 0x40,
    QUOR_FONT_HINT_UI_SANS_SERIF = 0x80,
    QUOR_FONT_HINT_UI_MONOSPACE = 0x100,
    QUOR_FONT_HINT_UI_ROUNDED = 0x200,
    QUOR_FONT_HINT_EMOJI = 0x400,
    QUOR_FONT_HINT_MATH = 0x800,
    QUOR_FONT_HINT_FANGSONG = 0x1000,
    QUOR_FONT_HINT_ALL = 0x1FFF  /* every hint; a larger hints value is rejected */
} QuorFontHint;

/* preserveAspectRatio alignment: values[0] of the document alignment functions. */
typedef enum QuorAspectRatioAlign {
    QUOR_ASPECT_RATIO_ALIGN_NONE = 0,
    QUOR_ASPECT_RATIO_ALIGN_XMINYMIN = 1,
    QUOR_ASPECT_RATIO_ALIGN_XMIDYMIN = 2,
    QUOR_ASPECT_RATIO_ALIGN_XMAXYMIN = 3,
    QUOR_ASPECT_RATIO_ALIGN_XMINYMID = 4,
    QUOR_ASPECT_RATIO_ALIGN_XMIDYMID = 5,
    QUOR_ASPECT_RATIO_ALIGN_XMAXYMID = 6,
    QUOR_ASPECT_RATIO_ALIGN_XMINYMAX = 7,
    QUOR_ASPECT_RATIO_ALIGN_XMIDYMAX = 8,
    QUOR_ASPECT_RATIO_ALIGN_XMAXYMAX = 9
} QuorAspectRatioAlign;

/* preserveAspectRatio meet or slice: values[1] of the document alignment functions. */
typedef enum QuorAspectRatioMeetOrSlice {
    QUOR_ASPECT_RATIO_MEET = 0,
    QUOR_ASPECT_RATIO_SLICE = 1
} QuorAspectRatioMeetOrSlice;

/* One packed element, as quorPackingBinRects returns it and quorPackingRectsDraw takes it:
   56 bytes, native byte order. */
typedef struct QuorPackedRect {
    const char* id;       /* the element's id text (valid while its document lives), or NULL */
    int32_t collectedX;   /* the element's position in its document's packing viewport */
    int32_t collectedY;
    int32_t x;            /* the rectangle's left and top edge in the bin */
    int32_t y;
    int32_t width;        /* the rectangle's size, without border */
    int32_t height;
    uint32_t document;    /* document handle */
    uint32_t selector;    /* 0 = whole document, else depth * 65536 + child index */
    uint32_t sequence;    /* number within the document's addition, from 0 */
    float viewportWidth;  /* viewport size used when the element was collected */
    float viewportHeight;
    uint32_t reserved;    /* padding, not written */
} QuorPackedRect;

/* Texture hooks: not used in this edition. */
typedef void (*QuorTextureCopyAndDestroyFunc)(void);

/* ---- Global set-up and shutdown --------------------------------------------------------------- */

/* Initialises the library for a screen of width x height pixels at dpi dots per inch. Returns 0
   (also when already initialised, changing nothing); 3 for a zero size or a dpi that is NaN or
   not above 0 (+infinity is taken as 3.4028235e38); 4 when the library's locks cannot be made.
   Call quorInit and quorDone while no other thread is inside the library: they are not guarded
   against other calls running at the same time. (Two quorInit calls, or two quorDone calls, at
   once are safe: one does the work, the other returns.) */
QUOR_API uint32_t quorInit(uint32_t screenWidth, uint32_t screenHeight, float dpi);
/* Releases every thread context, surface, document and resource; safe to call when not
   initialised. Also runs at process exit. No other thread may be inside the library meanwhile
   (see quorInit); handles of every thread are invalid afterwards. */
QUOR_API void quorDone(void);
/* The calling thread's last recorded code (unchanged by the call); 1 when not initialised, 4 when
   the thread can get no context. */
QUOR_API uint32_t quorGetLastError(void);

/* ---- Configuration, languages, resources (take effect only before any thread context exists;
   later changes return 0 and do nothing: see "Settings freeze" above) ------------------------------ */

/* Sets a QuorConfig value; works before quorInit. 3 for an unknown id, or for a curve quality
   outside 0..100 while no thread context exists (once one exists, every curve quality gives 0
   and changes nothing); 4 when the library lock fails; the read-only ids return 0 and change
   nothing. */
QUOR_API uint32_t quorConfigSet(uint32_t id, float value);
/* Reads a QuorConfig value; works before quorInit. 1.0 for an unknown id. */
QUOR_API float quorConfigGet(uint32_t id);
/* Sets the preferred languages for systemLanguage: up to 8 tags of at most 21 characters,
   separated by ';'; works before quorInit. 3 for NULL or empty text; 4 when the library lock
   fails; otherwise 0, also when a thread context exists and nothing changes. */
QUOR_API uint32_t quorLanguageSet(const char* languages);
/* Registers (or replaces, by id and type) a resource; the bytes are read in place and must stay
   valid until quorDone. 1 before quorInit; 3 for an empty id (at most 127 characters are kept),
   NULL data, size 0, an unknown type, hints above 0x1FFF or an image with hints; 9 for a font
   without a known signature; 4 when the lock fails or no memory is left for the record;
   otherwise 0, also when a thread context exists and nothing changes. Fonts are read only when
   text first needs one (in quorDocDraw and the packing calls): every registered font is loaded
   then, and one that the font engine cannot open is skipped with a warning. Only fonts
   registered here are read, never the system's font folders. */
QUOR_API uint32_t quorResourceSet(const char* id, const void* data, uint32_t size, uint32_t type, uint32_t hints);

/* ---- Identification and limits (no initialisation needed) ---------------------------------------- */

/* A static QuorStringId text; the empty string (never NULL) for any other id. */
QUOR_API const char* quorGetString(uint32_t id);
/* Maximum number of distinct calling threads (32). */
QUOR_API int32_t quorMaxCurrentThreads(void);
/* Maximum surface width and height (4096). */
QUOR_API int32_t quorSurfaceMaxDimension(void);

/* ---- Logging (per thread, into the caller's buffer) ------------------------------------------------ */

/* Hands the calling thread a log buffer of capacity bytes (NULL or 0 turns logging off) and the
   enabled QuorLogLevel bits; the buffer is emptied. 3 for a mask above 7 (nothing changes).
   A per-thread call: it freezes the settings (see above). Lines that continue a message (for
   example the detail of "Missing font resource") carry no "[X] " header. */
QUOR_API uint32_t quorLogBufferSet(char* buffer, uint32_t capacity, uint32_t levelMask);
/* Appends "[<letter>] message\n" when the level is enabled, cut to fit; a line that finds fewer
   than 6 free bytes is dropped. 3 for NULL message or a level other than 1, 2 or 4. */
QUOR_API uint32_t quorLogPrint(const char* message, uint32_t level);
/* info = {mask, capacity, bytes used including the NUL, 1 when full (or no buffer) else 0}.
   3 for a bad pointer. */
QUOR_API uint32_t quorLogBufferInfo(uint32_t info[4]);

/* ---- Surfaces ------------------------------------------------------------------------------------- */

/* Creates a width x height surface (each side clamped to 4096) whose pixels are undefined until
   cleared or drawn; returns its handle, 0 on failure (3 for a zero side, 4 for no memory). */
QUOR_API uint32_t quorSurfaceCreate(uint32_t width, uint32_t height);
/* Destroys a surface. 2 for a bad handle. */
QUOR_API uint32_t quorSurfaceDestroy(uint32_t surface);
/* Resizes a surface (each side clamped to 4096) and resets its viewport; the pixel pointer may
   change and the pixels are undefined afterwards. 3 for a zero side, 2 for a bad handle, 4 when
   refused (nothing changes). */
QUOR_API uint32_t quorSurfaceResize(uint32_t surface, uint32_t width, uint32_t height);
/* The surface's width; 0 for a bad handle (records 2). */
QUOR_API uint32_t quorSurfaceWidth(uint32_t surface);
/* The surface's height; 0 for a bad handle (records 2). */
QUOR_API uint32_t quorSurfaceHeight(uint32_t surface);
/* The surface's pixels, read in place (width * height words, rows top-down); NULL for a bad
   handle (records 2). */
QUOR_API const void* quorSurfacePixels(uint32_t surface);
/* Copies the pixels into destination (width * height words, rows top-down); with redBlueSwap the
   red and blue bytes are exchanged (RGBA byte order in memory on little-endian machines); with
   dilateEdges each transparent pixel takes the average colour of its non-transparent neighbours
   (alpha stays 0; surfaces of at least 3 x 3, border pixels unchanged). 3 for a NULL or
   misaligned destination, 2 for a bad handle, 4 when the working copy that a destination
   overlapping the pixels (or an in-place dilation) needs cannot be allocated. */
QUOR_API uint32_t quorSurfaceCopy(uint32_t surface, void* destination, uint32_t redBlueSwap, uint32_t dilateEdges);
/* Texture hook: does nothing in this edition, returns 0. */
QUOR_API uint32_t quorSurfaceTexturePtrSet(uint32_t surface, void* texturePointer);
/* Texture hook: returns NULL in this edition. */
QUOR_API QuorTextureCopyAndDestroyFunc quorSurfaceTextureCopyAndDestroyFuncGet(void);
/* viewport = {x, y, width, height}: the area documents are fitted into. 3 for a bad pointer, 2 for
   a bad handle. */
QUOR_API uint32_t quorSurfaceViewportGet(uint32_t surface, float viewport[4]);
/* Sets the viewport {x, y, width, height} (negative sizes become 0). 3 for a bad pointer or an
   empty viewport, 2 for a bad handle. */
QUOR_API uint32_t quorSurfaceViewportSet(uint32_t surface, const float viewport[4]);
/* Fills the whole surface (whatever its viewport) with the colour, each component clamped to
   0..1. 2 for a bad handle, 3 when the engine cannot bind the surface, or the engine's error
   mapped to 3, 4 or 10. */
QUOR_API uint32_t quorSurfaceClear(uint32_t surface, float red, float green, float blue, float alpha);

/* ---- Documents ------------------------------------------------------------------------------------ */

/* Parses SVG text: UTF-8 read up to its terminating NUL (a NUL inside the data ends the
   document there; other encodings are not converted). The text may be freed afterwards. Returns
   a document handle, 0 on failure: 3 for NULL, 4 no memory, 5 not well-formed XML (logged as
   three error lines: the reason, "Error offset: N" with the byte offset into the text, and
   "Error at: " with the text from there), 6 when the outermost element is not svg. */
QUOR_API uint32_t quorDocCreate(const char* text);
/* Destroys a document. 2 for a bad handle. */
QUOR_API uint32_t quorDocDestroy(uint32_t document);
/* The outermost svg element's width in pixels; 0.0 for a bad handle (records 2); -1.0 when it is
   missing or relative (records 6 and logs a warning): the viewport then gives the size. */
QUOR_API float quorDocWidth(uint32_t document);
/* The outermost svg element's height in pixels; 0.0 for a bad handle (records 2); -1.0 when it
   is missing or relative (records 6 and logs a warning): the viewport then gives the size. */
QUOR_API float quorDocHeight(uint32_t document);
/* viewport = the document's viewport {x, y, width, height} in its user space. 3 for a bad
   pointer, 2 for a bad handle. */
QUOR_API uint32_t quorDocViewportGet(uint32_t document, float viewport[4]);
/* Sets the document's viewport. 3 for a bad pointer or an empty viewport, 2 for a bad handle. */
QUOR_API uint32_t quorDocViewportSet(uint32_t document, const float viewport[4]);
/* values = {QuorAspectRatioAlign, QuorAspectRatioMeetOrSlice}. 3 for a bad pointer, 2 for a bad
   handle. */
QUOR_API uint32_t quorDocViewportAlignmentGet(uint32_t document, uint32_t values[2]);
/* Sets the alignment. 3 for a bad pointer, values[0] above 9 or values[1] above 1; 2 for a bad
   handle. */
QUOR_API uint32_t quorDocViewportAlignmentSet(uint32_t document, const uint32_t values[2]);
/* Draws the document fitted into the surface's viewport, over what the surface holds, at a
   QuorRenderingQuality. The quality is read as a signed number: 0, 1 and 2, and every value
   with the top bit set (0x80000000 to 0xFFFFFFFF, negative when signed), are accepted, the
   latter drawing at QUOR_RENDERING_QUALITY_BETTER; 3 to 0x7FFFFFFF give 3. Also 3 when the
   engine cannot bind the surface, 2 for bad handles. The first error met while drawing stops
   the draw and is returned: 6 for an element in error (for example a paint IRI naming a
   missing element, or objectBoundingBox units on an element whose bounding box has no area,
   such as a line), 4 for no memory
   or a work limit, 10 for another engine or font-engine error; each is logged as an error. In
   all three cases the surface keeps everything drawn before the element where the draw
   stopped, as a document in error is rendered up to that element. Text whose font-family no
   registered font serves is left out with the warning "Missing font resource" and is no
   error. A document whose viewport is empty draws nothing and gives 0. */
QUOR_API uint32_t quorDocDraw(uint32_t document, uint32_t surface, uint32_t quality);
/* Maps the point (x, y) of the document's user space to surface pixels, as quorDocDraw places
   it; destination = {x, y}, written only on success. 3 for a bad pointer, 2 for bad handles, 6
   when the document's viewport is empty or does not map onto the surface's. */
QUOR_API uint32_t quorPointMap(uint32_t document, uint32_t surface, float x, float y, float destination[2]);

/* ---- Packing (texture atlases) ----------------------------------------------------------------------- */

/* Starts a packing run (texture atlases of the calling thread; each thread has its own run):
   bins of at most maxDimension on a side (clamped to 4096; must be a power of two when pow2Bins,
   and bin sizes are then rounded up to powers of two), border pixels between rectangles and
   around each bin's edges, and a scale applied to every document added. Drops the previous
   result. 3 for maxDimension 0, a border of half the bin or more, or a scale that is NaN,
   -infinity or not above 0 (+infinity counts as the largest float), or when the engine cannot
   bind the thread's internal surface; 7 when a run is active. */
QUOR_API uint32_t quorPackingBegin(uint32_t maxDimension, uint32_t border, uint32_t pow2Bins, float scale);
/* Adds a document: its whole drawing as one rectangle, or with explodeGroups one rectangle per
   drawn child of its outermost svg, measured at its width and height times both scales (a
   document without an absolute width or height is measured in a square of the largest side a
   rectangle may have). info = {rectangles collected, rectangles accepted}; rectangles larger than
   maxDimension - 2 * border on a side are left out. A zero-sized document adds nothing and gives
   0 with info {0, 0}. 3 for a bad pointer or scale, 8 without a run, 2 for a bad handle, 4 for
   no memory (the document is then not added at all), or the first error met while measuring
   the document's elements (4, 6 or 10; nothing is added). Keep added documents alive until
   their rectangles are drawn. */
QUOR_API uint32_t quorPackingAdd(uint32_t document, uint32_t explodeGroups, float scale, uint32_t info[2]);
/* Ends the run: with performPacking packs the rectangles with three sorting heuristics and keeps
   the result of smallest total bin area (then fewest bins); without it cancels, leaving no
   result. 8 without a run; 4 for no memory, in which case the run stays active with every
   rectangle kept, so a later quorPackingEnd may try again. */
QUOR_API uint32_t quorPackingEnd(uint32_t performPacking);
/* Number of bins of the last packing (0 without a result); -1 while a run is active (records
   7). No bin is ever empty. */
QUOR_API int32_t quorPackingBinsCount(void);
/* info = {bin width, bin height, rectangle count}. 3 for a bad pointer, no result or a bin not
   below the count; 7 while a run is active. */
QUOR_API uint32_t quorPackingBinInfo(uint32_t bin, uint32_t info[3]);
/* The bin's rectangles, sorted by document handle, then y, then x; each lies at least border
   pixels from the bin's edges and from the others. Owned by the library: valid until the next
   quorPackingEnd that packs, or quorDone (copy them to keep them). NULL on failure (records 7
   while a run is active, else 3). */
QUOR_API const QuorPackedRect* quorPackingBinRects(uint32_t bin);
/* Draws rectCount rectangles of a bin from firstRect into a surface of the bin's size, each at
   its place, over what the surface holds (clear it first). Count 0 gives 0 and draws nothing.
   3 for a quality from 3 to 0x7FFFFFFF (read as signed, as in quorDocDraw), no result, a bad
   bin, a range beyond the bin's rectangles or a surface the engine cannot bind; 7 while a run
   is active; 2 for a bad surface or a rectangle whose document is gone; or the first drawing
   error (4, 6 or 10, as in quorDocDraw). The rectangles before the failing one stay drawn. */
QUOR_API uint32_t quorPackingDraw(uint32_t bin, uint32_t firstRect, uint32_t rectCount, uint32_t surface,
                                  uint32_t quality);
/* Draws count packed rectangles (from quorPackingBinRects, or copies of them) into a surface,
   at any time, whatever the packing state; count 0 does nothing. 3 for a bad pointer, a
   quality from 3 to 0x7FFFFFFF (read as signed, as in quorDocDraw) or a surface the engine
   cannot bind, 2 for a bad surface or a record whose document is gone, or the first drawing
   error (4, 6 or 10, as in quorDocDraw); records before the failing one stay drawn. */
QUOR_API uint32_t quorPackingRectsDraw(const QuorPackedRect* rects, uint32_t count, uint32_t surface,
                                       uint32_t quality);

#ifdef __cplusplus
}
#endif

#endif /* KARVANE_SVG_H */
