// One SVG document behind a document handle: the parsed XML, the element tree built by the
// element factory, the id table, the namespace prefixes of the outermost element, the scratch
// arrays the element parsers share and the two engine paints every colour is set through.
#ifndef KARVANE_SVG_DOCUMENT_H
#define KARVANE_SVG_DOCUMENT_H

#include <stdint.h>

#include <pugixml.hpp>

#include "engine/base/openvg.h"
#include "svg/attributes.h"
#include "svg/grow_array.h"
#include "svg/length.h"
#include "svg/string_map.h"

class Element;
class Surface;
struct PackingRectRecord;
struct QuorPackedRect;
class SvgHost;
struct EngineCapabilities;
struct EngineContext;
struct LibrarySettings;
struct ScreenInfo;

// A prefix bound to the SVG namespace; (null, 0) stands for the default namespace.
struct NamespacePrefix {
    const char* prefix;  // points into the attribute name inside the parsed XML
    uint32_t length;
};

// Bit per tag kind already reported by the element factory.
typedef uint32_t WarnedTags;

// baseProfile values.
enum BaseProfile : uint32_t {
    BASE_PROFILE_FULL = 0,
    BASE_PROFILE_BASIC = 1,
    BASE_PROFILE_TINY = 2,
    BASE_PROFILE_OTHER = 3,
};

class AffineMatrix;

// The transform from SVG user space (rows downwards) to device rows of a surface this high
// (rows upwards).
AffineMatrix DeviceFlip(uint32_t surfaceHeight);

// The engine's work budget of one document draw (see EngineDrawWorkBegin), from construction on
// the thread's engine context, given back (no limit) on every way out of the draw.
class DrawWorkScope {
public:
    DrawWorkScope(SvgHost* context, uint32_t width, uint32_t height);
    ~DrawWorkScope();
    DrawWorkScope(const DrawWorkScope&) = delete;
    DrawWorkScope& operator=(const DrawWorkScope&) = delete;

private:
    EngineContext* engine_;
};

class Document {
public:
    Document();
    virtual ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // Documents are allocated with SysMalloc and constructed in place.
    static void operator delete(void* pointer);

    // ---- Called by the runtime ---------------------------------------------------------------
    // Binds the document to its thread and handle and allocates the scratch arrays; 0 or 4.
    uint32_t Init(SvgHost* context, uint32_t handle);
    // Parses the text and builds the tree: 0, 3 (null text), 4, 5 (XML error) or 6 (no svg root).
    uint32_t Load(const char* text);
    // The outermost svg element's width / height in pixels, or -1 (with a warning) when missing
    // or relative.
    float Width();
    float Height();
    const ViewportRect& Viewport() const { return viewport_; }
    void SetViewport(const ViewportRect& rect) { viewport_ = rect; }
    const AspectRatio& ViewportAlignment() const { return alignment_; }
    void SetViewportAlignment(const AspectRatio& alignment) { alignment_ = alignment; }
    // Draws into the surface bound to the thread's engine context; 0 or the first error.
    uint32_t Draw(Surface* surface);
    // The point mapped from document user space into the surface's pixels (top-left origin) by
    // the transform Draw uses. 0, or 6 when the document viewport has no mapping.
    uint32_t MapPoint(Surface* surface, const float point[2], float result[2]) const;
    // Packing (packing_walk.cpp). Appends to rects one record for the whole drawing, or with
    // explodeGroups one per drawn child of the outermost svg, measured with the root's viewBox
    // fitted into (0, 0, width, height); 0, 4, or the bounds' error.
    uint32_t CollectPackingRects(GrowArray<PackingRectRecord>* rects, uint32_t explodeGroups, float width,
                                 float height);
    // Draws the record's item into the bound surface at its packed place; 0 or the first error.
    uint32_t DrawPackedElement(const QuorPackedRect* record);

    // ---- Accessors used by the elements ------------------------------------------------------
    uint32_t Handle() const { return handle_; }
    SvgHost* Context() const { return context_; }
    Element* Root() const { return root_; }
    const ViewportRect& DefaultViewport() const { return defaultViewport_; }
    uint32_t BaseProfile() const { return baseProfile_; }
    const ::ScreenInfo* ScreenInfo() const;
    const EngineCapabilities* Capabilities() const;
    const LibrarySettings* Settings() const;
    uint32_t* ClipDepth() const;
    void Log(const char* message, uint32_t level, bool withHeader) const;
    // Null for a null or empty id, or when no element has it.
    Element* FindElementById(const char* id) const;
    const char* XlinkPrefix(uint32_t* length) const {
        *length = xlinkPrefixLength_;
        return xlinkPrefix_;
    }

    GrowArray<float>* NumberScratch() { return &numberScratch_; }
    GrowArray<uint8_t>* ByteScratch() { return &byteScratch_; }
    // Hands back what one huge attribute grew the two scratch arrays to (past 256 KB they
    // return to their first reservation), so the parsed numbers are not held beside the
    // engine path.
    void TrimScratch();
    PathTokenizer* Tokenizer() { return &pathTokenizer_; }
    GrowArray<Element*>* AncestorChain() { return &ancestorChain_; }
    VGPaint FillPaint() const { return fillPaint_; }
    VGPaint StrokePaint() const { return strokePaint_; }

    // Depth of the running draw traversal, kept by Element::Draw to bound its recursion.
    uint32_t* DrawDepth() { return &drawDepth_; }
    // Logs, once per document, that elements were left out for nesting too deep.
    void WarnTooDeep();
    // Use instantiations of the running draw (or of one bounds question outside a draw), kept
    // by UseElement to bound the work a document of nested uses can ask for.
    uint32_t* UseInstantiations() { return &useInstantiations_; }
    // Logs, once per document, that use elements beyond the budget were left out.
    void WarnTooManyUses();
    // Pixels of the group-opacity layers open in the running draw, and the most they may hold
    // (set when the first one opens, from the surface the draw started on).
    uint64_t* LayerPixels() { return &layerPixels_; }
    uint64_t* LayerPixelBudget() { return &layerPixelBudget_; }
    // Groups being drawn whose layer did not fit: the groups inside them do not try for one.
    uint32_t* RefusedLayers() { return &refusedLayers_; }
    // Logs, once per document, that group opacity was dropped for layers beyond the budget.
    void WarnLayersTooDeep();
    // After a draw that failed as out of memory: logs, once per document and limit, the engine's
    // work limit that ended it; nothing when memory really ran out.
    void LogDrawLimit();
    // After a draw or a packed element's draw: logs, once per document, what the engine drew
    // differently without failing (a crossing-heavy fill finished with sixteen sample lines).
    void LogDrawNotices();

private:
    uint32_t ScanNamespaces(pugi::xml_node element);
    uint32_t CreateElement(Element** out, Element* parent, pugi::xml_node node, uint32_t depth);
    // The local name of an element node under the declared SVG prefixes, or null when the node
    // is outside the SVG namespace.
    const char* LocalName(const char* name) const;
    void LogXmlParseError(const char* text, const pugi::xml_parse_result& result) const;
    uint32_t PrepareDraw();
    float RootLength(const char* attribute, const char* relativeMessage, const char* missingMessage);
    void DeleteTree();

    uint32_t handle_;
    SvgHost* context_;
    ViewportRect defaultViewport_;
    ViewportRect viewport_;
    AspectRatio alignment_;
    uint32_t baseProfile_;
    Element* root_;
    GrowArray<NamespacePrefix> svgPrefixes_;
    const char* xlinkPrefix_;
    uint32_t xlinkPrefixLength_;
    WarnedTags warnedTags_;
    StringMap ids_;
    pugi::xml_document xml_;
    VGPaint fillPaint_;
    VGPaint strokePaint_;
    GrowArray<float> numberScratch_;
    GrowArray<uint8_t> byteScratch_;
    PathTokenizer pathTokenizer_;
    GrowArray<Element*> ancestorChain_;
    uint32_t drawDepth_;
    uint32_t warnedDepth_;
    uint64_t layerPixels_;
    uint64_t layerPixelBudget_;
    uint32_t refusedLayers_;
    uint32_t warnedLayerDepth_;
    uint32_t useInstantiations_;
    uint32_t warnedUses_;
    uint32_t warnedLimits_;  // bit per EngineLimit already logged
    uint32_t warnedNotices_;  // bit per EngineNotice already logged
};

#endif  // KARVANE_SVG_DOCUMENT_H
