// Document: XML parsing, the element factory, ids, namespaces, sizes, drawing and point mapping.
#include "svg/document.h"

#include <math.h>
#include <stdio.h>

#include <new>

#include "engine/api/engine_limits.h"
#include "engine/core/engine_globals.h"
#include "engine/base/engine_utils.h"
#include "engine/raster/fine_scanline.h"
#include "svg/svg_host.h"
#include "svg/clip_path.h"
#include "svg/containers.h"
#include "svg/element.h"
#include "svg/gradient.h"
#include "svg/pattern.h"
#include "svg/shapes.h"
#include "svg/svg_alloc.h"
#include "svg/text_content.h"
#include "svg/text_path.h"
#include "svg/use_element.h"

namespace {

// Namespaces are told apart by these exact strings: ScanNamespaces compares attribute values with
// SysStrcmp, so a URI that differs in case or by a trailing slash binds no prefix.
const char kSvgNamespace[] = "http://www.w3.org/2000/svg";
const char kXlinkNamespace[] = "http://www.w3.org/1999/xlink";

// The scratch arrays' first reservation, which TrimScratch keeps, and the size beyond which
// it gives the rest back (below it, keeping the block saves a reallocation per path).
const uint32_t kNumberScratchKept = 256;
const uint32_t kByteScratchKept = 128;
const uint64_t kScratchTrimBytes = 256 * 1024;

// Shrinks an array to its kept reservation only once its block has passed the trim threshold, so
// ordinary paths keep reusing the same memory.
template <typename T>
void TrimLarge(GrowArray<T>* array, uint32_t kept) {
    // The product is taken in 64 bits so that a large capacity cannot wrap where size_t is 32
    // bits. The test is strict: 65536 floats are exactly 262144 bytes and stay, 65537 are cut back
    // to 256.
    if (static_cast<uint64_t>(array->capacity) * sizeof(T) > kScratchTrimBytes) array->ShrinkTo(kept);
}

// ---- The factory's table of tags -----------------------------------------------------------------

enum ElementClass : uint8_t {
    // Tags without a class of their own and tags missing from the table both end up as a plain
    // Element, so they still parse, hold children and can be found by id.
    CLASS_GENERIC,
    CLASS_ANCHOR,
    CLASS_CIRCLE,
    CLASS_CLIP_PATH,
    CLASS_DEFS,
    CLASS_ELLIPSE,
    CLASS_GROUP,
    CLASS_LINE,
    CLASS_PATH,
    CLASS_POLYGON,
    CLASS_POLYLINE,
    CLASS_RECT,
    CLASS_SVG,
    CLASS_SWITCH,
    CLASS_SYMBOL,
    CLASS_TEXT,
    CLASS_TSPAN,
    CLASS_TEXT_PATH,
    CLASS_USE,
    CLASS_LINEAR_GRADIENT,
    CLASS_RADIAL_GRADIENT,
    CLASS_PATTERN,
    CLASS_SOLID_COLOR,
    CLASS_STOP,
};

// The kind picks the wording of the log message only. It does not stop construction:
// linearGradient, radialGradient and pattern carry a warning and still get their own classes.
enum WarningKind : uint8_t { WARN_NONE = 0, WARN_NOT_SUPPORTED = 1, WARN_NOT_IMPLEMENTED = 2 };

// Decides when an element takes its text directly instead of through child elements: not at all,
// only when the text is the sole child node, or whatever else follows it.
enum OwnTextRule : uint8_t { OWN_TEXT_NONE = 0, OWN_TEXT_SINGLE_CHILD = 1, OWN_TEXT_ALWAYS = 2 };

// One row of the factory's table. Class and type are separate because they need not match:
// "switch" builds a SwitchElement but is listed with the type of a group.
struct TagEntry {
    const char* tag;
    uint8_t elementClass;
    uint8_t type;
    uint8_t warning;
    // Each row with a warning needs its own bit below 32, since WarnedTags is a 32-bit mask. Two
    // rows sharing a bit would silence each other.
    uint8_t warnedBit;  // bit of WarnedTags, meaningful with a warning
};

// Sorted by tag in strcmp order (binary search).
const TagEntry kTags[] = {
    {"a", CLASS_ANCHOR, ELEMENT_A, WARN_NONE, 0},
    {"circle", CLASS_CIRCLE, ELEMENT_CIRCLE, WARN_NONE, 0},
    {"clipPath", CLASS_CLIP_PATH, ELEMENT_CLIP_PATH, WARN_NONE, 0},
    {"defs", CLASS_DEFS, ELEMENT_DEFS, WARN_NONE, 0},
    {"ellipse", CLASS_ELLIPSE, ELEMENT_ELLIPSE, WARN_NONE, 0},
    {"feBlend", CLASS_GENERIC, ELEMENT_GENERIC, WARN_NOT_SUPPORTED, 0},
    {"feColorMatrix", CLASS_GENERIC, ELEMENT_GENERIC, WARN_NOT_SUPPORTED, 1},
    {"feComponentTransfer", CLASS_GENERIC, ELEMENT_GENERIC, WARN_NOT_IMPLEMENTED, 22},
    {"feComposite", CLASS_GENERIC, ELEMENT_GENERIC, WARN_NOT_SUPPORTED, 2},
    {"feConvolveMatrix", CLASS_GENERIC, ELEMENT_GENERIC, WARN_NOT_IMPLEMENTED, 23},
    {"feDiffuseLighting", CLASS_GENERIC, ELEMENT_GENERIC, WARN_NOT_SUPPORTED, 3},
    {"feDisplacementMap", CLASS_GENERIC, ELEMENT_GENERIC, WARN_NOT_SUPPORTED, 4},
    {"feDistantLight", CLASS_GENERIC, ELEMENT_GENERIC, WARN_NOT_SUPPORTED, 5},
    {"feFlood", CLASS_GENERIC, ELEMENT_GENERIC, WARN_NOT_SUPPORTED, 6},
    {"feGaussianBlur", CLASS_GENERIC, ELEMENT_GENERIC, WARN_NOT_SUPPORTED, 7},
    {"feImage", CLASS_GENERIC, ELEMENT_GENERIC, WARN_NOT_IMPLEMENTED, 24},
    {"feMerge", CLASS_GENERIC, ELEMENT_GENERIC, WARN_NOT_SUPPORTED, 9},
    {"feMergeNode", CLASS_GENERIC, ELEMENT_GENERIC, WARN_NOT_SUPPORTED, 8},
    {"feMorphology", CLASS_GENERIC, ELEMENT_GENERIC, WARN_NOT_SUPPORTED, 10},
    {"feOffset", CLASS_GENERIC, ELEMENT_GENERIC, WARN_NOT_SUPPORTED, 11},
    {"fePointLight", CLASS_GENERIC, ELEMENT_GENERIC, WARN_NOT_SUPPORTED, 12},
    {"feSpecularLighting", CLASS_GENERIC, ELEMENT_GENERIC, WARN_NOT_SUPPORTED, 13},
    {"feSpotLight", CLASS_GENERIC, ELEMENT_GENERIC, WARN_NOT_SUPPORTED, 14},
    {"feTile", CLASS_GENERIC, ELEMENT_GENERIC, WARN_NOT_IMPLEMENTED, 25},
    {"feTurbulence", CLASS_GENERIC, ELEMENT_GENERIC, WARN_NOT_SUPPORTED, 15},
    {"filter", CLASS_GENERIC, ELEMENT_GENERIC, WARN_NOT_SUPPORTED, 16},
    {"g", CLASS_GROUP, ELEMENT_G, WARN_NONE, 0},
    {"image", CLASS_GENERIC, ELEMENT_GENERIC, WARN_NOT_SUPPORTED, 17},
    {"line", CLASS_LINE, ELEMENT_LINE, WARN_NONE, 0},
    {"linearGradient", CLASS_LINEAR_GRADIENT, ELEMENT_LINEAR_GRADIENT, WARN_NOT_SUPPORTED, 18},
    {"marker", CLASS_GENERIC, ELEMENT_GENERIC, WARN_NOT_IMPLEMENTED, 26},
    {"mask", CLASS_GENERIC, ELEMENT_GENERIC, WARN_NOT_SUPPORTED, 19},
    {"path", CLASS_PATH, ELEMENT_PATH, WARN_NONE, 0},
    {"pattern", CLASS_PATTERN, ELEMENT_PATTERN, WARN_NOT_SUPPORTED, 20},
    {"polygon", CLASS_POLYGON, ELEMENT_POLYGON, WARN_NONE, 0},
    {"polyline", CLASS_POLYLINE, ELEMENT_POLYLINE, WARN_NONE, 0},
    {"radialGradient", CLASS_RADIAL_GRADIENT, ELEMENT_RADIAL_GRADIENT, WARN_NOT_SUPPORTED, 21},
    {"rect", CLASS_RECT, ELEMENT_RECT, WARN_NONE, 0},
    {"solidColor", CLASS_SOLID_COLOR, ELEMENT_SOLID_COLOR, WARN_NONE, 0},
    {"stop", CLASS_STOP, ELEMENT_STOP, WARN_NONE, 0},
    {"svg", CLASS_SVG, ELEMENT_SVG, WARN_NONE, 0},
    {"switch", CLASS_SWITCH, ELEMENT_G, WARN_NONE, 0},
    {"symbol", CLASS_SYMBOL, ELEMENT_SYMBOL, WARN_NONE, 0},
    {"text", CLASS_TEXT, ELEMENT_TEXT, WARN_NONE, 0},
    {"textPath", CLASS_TEXT_PATH, ELEMENT_TEXT_PATH, WARN_NONE, 0},
    {"tref", CLASS_GENERIC, ELEMENT_GENERIC, WARN_NOT_IMPLEMENTED, 27},
    {"tspan", CLASS_TSPAN, ELEMENT_TSPAN, WARN_NONE, 0},
    {"use", CLASS_USE, ELEMENT_USE, WARN_NONE, 0},
};
// Derived from the table, so a new row needs no count to be updated, only its correct place in the
// order.
const uint32_t kTagCount = sizeof(kTags) / sizeof(kTags[0]);

// Binary search over the half-open range from low to high; null for an unknown tag. With 48 rows,
// "rect" is found at index 37 after probing 24, 36, 42, 39 and 38. The comparison is case
// sensitive, so "clippath" does not match "clipPath".
const TagEntry* FindTag(const char* name) {
    uint32_t low = 0;
    uint32_t high = kTagCount;
    while (low < high) {
        uint32_t middle = low + (high - low) / 2;
        int order = SysStrcmp(kTags[middle].tag, name);
        if (order == 0) return &kTags[middle];
        if (order < 0) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return nullptr;
}

// Allocates with SysMalloc and constructs in place, so running out of memory comes back as null
// rather than as an exception. The arguments are passed by value, which suits the pointers, node
// handles and small integers given here.
template <typename T, typename... Arguments>
Element* NewElement(Arguments... arguments) {
    void* memory = SysMalloc(sizeof(T));
    if (memory == nullptr) return nullptr;
    return new (memory) T(arguments...);
}

// Declared ahead because ConstructElement needs both before their definitions below.
const char* OwnTextOf(uint8_t rule, pugi::xml_node node);
uint8_t OwnTextRuleOf(uint8_t type);

// Turns a table row into an object without parsing attributes or adding children; CreateElement
// does both afterwards. Null means out of memory and nothing else, because an unknown tag falls
// back to a generic element.
Element* ConstructElement(const TagEntry* entry, Document* document, pugi::xml_node node) {
    if (entry == nullptr) return NewElement<Element>(document, node, static_cast<uint8_t>(ELEMENT_GENERIC));
    switch (entry->elementClass) {
        case CLASS_ANCHOR:
            // The own text is chosen by the same rule that CreateElement later applies to the
            // parent's type. If the two disagreed, a text would be held twice or lost.
            return NewElement<AnchorElement>(document, OwnTextOf(OwnTextRuleOf(ELEMENT_A), node), node);
        case CLASS_CIRCLE:
            return NewElement<CircleElement>(document, node);
        case CLASS_CLIP_PATH:
            return NewElement<ClipPathElement>(document, node);
        case CLASS_DEFS:
            return NewElement<DefsElement>(document, node);
        case CLASS_ELLIPSE:
            return NewElement<EllipseElement>(document, node);
        case CLASS_GROUP:
            return NewElement<GroupElement>(document, node);
        case CLASS_LINE:
            return NewElement<LineElement>(document, node);
        case CLASS_PATH:
            return NewElement<PathElement>(document, node);
        case CLASS_POLYGON:
            return NewElement<PolygonElement>(document, node);
        case CLASS_POLYLINE:
            return NewElement<PolylineElement>(document, node);
        case CLASS_RECT:
            return NewElement<RectElement>(document, node);
        case CLASS_SVG:
            return NewElement<SvgElement>(document, node);
        case CLASS_SWITCH:
            return NewElement<SwitchElement>(document, node);
        case CLASS_SYMBOL:
            return NewElement<SymbolElement>(document, node);
        case CLASS_TEXT:
            return NewElement<TextElement>(document, OwnTextOf(OwnTextRuleOf(ELEMENT_TEXT), node), node);
        case CLASS_TSPAN:
            return NewElement<TspanElement>(document, OwnTextOf(OwnTextRuleOf(ELEMENT_TSPAN), node), node);
        case CLASS_TEXT_PATH:
            return NewElement<TextPathElement>(document, OwnTextOf(OwnTextRuleOf(ELEMENT_TEXT_PATH), node), node);
        case CLASS_USE:
            return NewElement<UseElement>(document, node);
        case CLASS_LINEAR_GRADIENT:
            return NewElement<LinearGradientElement>(document, node);
        case CLASS_RADIAL_GRADIENT:
            return NewElement<RadialGradientElement>(document, node);
        case CLASS_PATTERN:
            return NewElement<PatternElement>(document, node);
        case CLASS_SOLID_COLOR:
            return NewElement<SolidColorElement>(document, node);
        case CLASS_STOP:
            return NewElement<StopElement>(document, node);
        default:
            return NewElement<Element>(document, node, static_cast<uint8_t>(ELEMENT_GENERIC));
    }
}

// CDATA sections count as text just like ordinary character data, so both can become own text or a
// text child.
bool IsCharacterData(pugi::xml_node node) {
    return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

// Keyed by element type, not by tag, because CreateElement asks again for a finished parent, of
// which it knows only Type().
uint8_t OwnTextRuleOf(uint8_t type) {
    switch (type) {
        case ELEMENT_A:
        case ELEMENT_TEXT:
        case ELEMENT_TSPAN:
            return OWN_TEXT_SINGLE_CHILD;
        case ELEMENT_TEXT_PATH:
            return OWN_TEXT_ALWAYS;
        default:
            return OWN_TEXT_NONE;
    }
}

// The own text of an element under its tag's rule: its first text child.
const char* OwnTextOf(uint8_t rule, pugi::xml_node node) {
    if (rule == OWN_TEXT_NONE) return nullptr;
    if (rule == OWN_TEXT_SINGLE_CHILD) {
        // "<text>Hi</text>" has one child, so "Hi" is its own text. In "<text>Hi
        // <tspan>x</tspan></text>" the first node has a sibling, so the result is null and "Hi "
        // becomes a child element, which keeps the order of the runs.
        pugi::xml_node first = node.first_child();
        if (first && first.next_sibling()) return nullptr;
    }
    // pugixml answers with an empty string when there is no text child, so empty and missing are
    // both folded into null. The pointer refers to the parsed XML and lives only as long as that
    // does.
    const char* text = node.text().get();
    return (text != nullptr && text[0] != '\0') ? text : nullptr;
}

// "xmlns" alone or "xmlns:prefix": the prefix (null for the default namespace), else false.
bool NamespaceDeclaration(const char* name, const char** prefix, uint32_t* length) {
    // Only the first five characters are compared here; the sixth decides. "xmlns:svg" gives the
    // prefix "svg" with length 3, while a name such as "xmlnsfoo" is refused because neither an
    // end nor a colon follows.
    if (SysStrncmp(name, "xmlns", 5) != 0) return false;
    if (name[5] == '\0') {
        *prefix = nullptr;
        *length = 0;
        return true;
    }
    if (name[5] != ':') return false;
    *prefix = name + 6;
    *length = static_cast<uint32_t>(SysStrlen(name + 6));
    return true;
}

// Load calls this before it parses, so that the blocks pugixml later releases through XmlFree were
// also obtained through XmlMalloc.
void InstallXmlAllocator() {
    // pugixml's hooks are process-wide; set once, under the one-time initialisation of statics.
    static const bool installed = [] {
        pugi::set_memory_management_functions(XmlMalloc, XmlFree);
        return true;
    }();
    (void)installed;
}

// A scissor coordinate as an integer, kept well inside the int32 range.
int32_t ScissorCoordinate(float value) {
    // NaN fails every comparison and would slip past both range tests; converting it to an integer
    // is undefined in C++, so it becomes 0 first.
    if (!(value == value)) return 0;
    // The bound also leaves room for later arithmetic: Draw computes surfaceHeight - y - h, which
    // with both values at -1000000000 is 2000000000 plus the height and still fits an int32 for
    // ordinary surface heights.
    if (value > 1.0e9f) return 1000000000;
    if (value < -1.0e9f) return -1000000000;
    return static_cast<int32_t>(value);
}

}  // namespace

// Device pixel rows count upwards from the bottom, SVG user space downwards from the top.
AffineMatrix DeviceFlip(uint32_t surfaceHeight) {
    // Keeps x and maps y to height - y: on a surface 480 rows high, y = 0 becomes 480 and y = 480
    // becomes 0.
    return AffineMatrix(1.0f, 0.0f, 0.0f, 0.0f, -1.0f, static_cast<float>(surfaceHeight));
}

// ---- Construction and teardown -------------------------------------------------------------------

Document::Document()
    : handle_(0),
      context_(nullptr),
      defaultViewport_(),
      viewport_(),
      alignment_(),
      baseProfile_(BASE_PROFILE_OTHER),
      root_(nullptr),
      xlinkPrefix_(nullptr),
      xlinkPrefixLength_(0),
      warnedTags_(0),
      ids_(),
      xml_(),
      fillPaint_(VG_INVALID_HANDLE),
      strokePaint_(VG_INVALID_HANDLE),
      pathTokenizer_(),
      drawDepth_(0),
      warnedDepth_(0),
      layerPixels_(0),
      layerPixelBudget_(0),
      refusedLayers_(0),
      warnedLayerDepth_(0),
      useInstantiations_(0),
      warnedUses_(0),
      warnedLimits_(0),
      warnedNotices_(0) {
    // The arrays are only made empty here. Reservations that can fail wait for Init, which has a
    // result to report them with.
    svgPrefixes_.Init();
    numberScratch_.Init();
    byteScratch_.Init();
    ancestorChain_.Init();
}

// The tree goes first, while the members and the parsed XML that its nodes point into still exist;
// xml_ itself is destroyed after this body.
Document::~Document() {
    DeleteTree();
    // Paints exist only once PrepareDraw has created them, so a document that was never drawn has
    // nothing to destroy here.
    if (fillPaint_ != VG_INVALID_HANDLE) vgDestroyPaint(fillPaint_);
    fillPaint_ = VG_INVALID_HANDLE;
    if (strokePaint_ != VG_INVALID_HANDLE) vgDestroyPaint(strokePaint_);
    strokePaint_ = VG_INVALID_HANDLE;
    svgPrefixes_.Free();
    numberScratch_.Free();
    byteScratch_.Free();
    ancestorChain_.Free();
    ids_.Destroy();
}

// Pairs with SysMalloc. Without it a delete expression would hand the block to the global heap,
// which did not allocate it.
void Document::operator delete(void* pointer) {
    SysFree(pointer);
}

// Clearing root_ matters as much as the delete: Draw and RootLength take a null root as a document
// without content, which is the state after a failed parse.
void Document::DeleteTree() {
    delete root_;
    root_ = nullptr;
}

// Must succeed before Load or Draw. Without a known screen the default viewport keeps its
// constructed value.
uint32_t Document::Init(SvgHost* context, uint32_t handle) {
    context_ = context;
    handle_ = handle;
    const ::ScreenInfo* screen = ScreenInfo();
    if (screen != nullptr) {
        defaultViewport_.Set(0.0f, 0.0f, static_cast<float>(screen->width), static_cast<float>(screen->height));
    }
    // The reservations stop at the first failure, and the test does not tell which one it was. The
    // error is therefore taken from all three arrays, so that none stays behind to be reported by
    // a later, unrelated append.
    if (!numberScratch_.Reserve(kNumberScratchKept) || !byteScratch_.Reserve(kByteScratchKept) ||
        !ancestorChain_.Reserve(32)) {
        numberScratch_.TakeError();
        byteScratch_.TakeError();
        ancestorChain_.TakeError();
        return QUOR_ERR_OUT_OF_MEMORY;
    }
    return ids_.Reserve(256);
}

// Changes capacity, not meaning, but may move the blocks, so pointers into either scratch array
// must not be kept across the call.
void Document::TrimScratch() {
    TrimLarge(&numberScratch_, kNumberScratchKept);
    TrimLarge(&byteScratch_, kByteScratchKept);
}

// ---- Loading -------------------------------------------------------------------------------------

uint32_t Document::Load(const char* text) {
    // The null test comes before anything is torn down, so a null text leaves the loaded document
    // as it was.
    if (text == nullptr) return QUOR_ERR_ILLEGAL_ARGUMENT;
    InstallXmlAllocator();
    // The old tree and ids point into the old XML, which the parse below replaces.
    DeleteTree();
    if (ids_.Count() != 0) {
        // The table is rebuilt at the size it had reached, so reloading a document of similar size
        // does not have to grow it step by step again.
        const uint32_t capacity = ids_.Capacity();
        ids_.Destroy();
        uint32_t error = ids_.Reserve(capacity);
        if (error != 0) return error;
    }

    // By default pugixml drops text nodes made only of white space. They are kept because the
    // blank in "<tspan>a</tspan> <tspan>b</tspan>" is part of the text to draw.
    const pugi::xml_parse_result result = xml_.load_string(text, pugi::parse_default | pugi::parse_ws_pcdata);
    if (result.status != pugi::status_ok) {
        LogXmlParseError(text, result);
        // Running out of memory says nothing about the text: it is reported as what it is.
        return result.status == pugi::status_out_of_memory ? QUOR_ERR_OUT_OF_MEMORY : QUOR_ERR_XML_PARSE;
    }

    // Everything derived from the previous text is reset before the new tree is built, as the
    // prefixes were pointers into the old XML. Clearing warnedTags_ lets each load report its
    // unsupported tags anew; the once-per-document flags for depth, uses and layers are left
    // alone.
    baseProfile_ = BASE_PROFILE_OTHER;
    svgPrefixes_.count = 0;
    xlinkPrefix_ = nullptr;
    xlinkPrefixLength_ = 0;
    numberScratch_.count = 0;
    byteScratch_.count = 0;
    warnedTags_ = 0;

    pugi::xml_node documentElement = xml_.document_element();
    if (documentElement) {
        // Prefixes have to be known before the first CreateElement call, because LocalName decides
        // with them whether even the outermost node counts as SVG.
        uint32_t error = ScanNamespaces(documentElement);
        if (error != 0) return error;
        error = CreateElement(&root_, nullptr, documentElement, 0);
        if (error != 0) return error;
    }

    // The root is null when the document element lies outside the SVG namespace, since
    // CreateElement skips such nodes without an error. The type test is what permits the cast
    // below.
    if (root_ == nullptr || root_->Type() != ELEMENT_SVG) {
        Log("Outermost element is not an <svg> element", QUOR_LOG_ERROR, true);
        return QUOR_ERR_INVALID_SVG;
    }
    SvgElement* svg = static_cast<SvgElement*>(root_);
    svg->ComputeIntrinsicViewport(*StyleRecord::RootDefaults());
    // Viewport and alignment are copied out of the root. SetViewport and SetViewportAlignment
    // replace the copies, which then hold until the next successful Load.
    viewport_ = svg->ViewBox();
    alignment_ = svg->PreserveAspectRatio();
    const char* profile = svg->Attribute("baseProfile");
    // A missing or unrecognised profile is not an error; the value stays at BASE_PROFILE_OTHER,
    // set above.
    if (profile != nullptr) {
        if (SysStrcmp(profile, "tiny") == 0) {
            baseProfile_ = BASE_PROFILE_TINY;
        } else if (SysStrcmp(profile, "basic") == 0) {
            baseProfile_ = BASE_PROFILE_BASIC;
        } else if (SysStrcmp(profile, "full") == 0) {
            baseProfile_ = BASE_PROFILE_FULL;
        }
    }
    return 0;
}

// Reads the outermost element only. Several prefixes may be bound to SVG and all are kept, whereas
// for XLink the last declaration wins. The stored prefixes are not terminated copies but pointers
// into attribute names, hence the separate length.
uint32_t Document::ScanNamespaces(pugi::xml_node element) {
    for (pugi::xml_attribute attribute = element.first_attribute(); attribute; attribute = attribute.next_attribute()) {
        const char* prefix = nullptr;
        uint32_t length = 0;
        if (!NamespaceDeclaration(attribute.name(), &prefix, &length)) continue;
        if (SysStrcmp(attribute.value(), kSvgNamespace) == 0) {
            const NamespacePrefix entry = {prefix, length};
            if (!svgPrefixes_.Append(entry)) return svgPrefixes_.TakeError();
        } else if (SysStrcmp(attribute.value(), kXlinkNamespace) == 0) {
            xlinkPrefix_ = prefix;
            xlinkPrefixLength_ = length;
        }
    }
    return 0;
}

const char* Document::LocalName(const char* name) const {
    // Without any declaration each name passes unchanged, so files that leave out xmlns still
    // load.
    if (svgPrefixes_.count == 0) return name;
    for (uint32_t i = 0; i < svgPrefixes_.count; i++) {
        const NamespacePrefix& entry = svgPrefixes_.data[i];
        if (entry.prefix == nullptr) {
            // A default namespace covers only names without a colon. A name with one goes on to
            // the remaining entries, as both forms may be declared together.
            if (SysStrchr(name, ':') == nullptr) return name;
        } else if (SysStrncmp(name, entry.prefix, entry.length) == 0 && name[entry.length] == ':') {
            return name + entry.length + 1;
        }
    }
    return nullptr;
}

// Builds one node and, by recursion, all below it. A node that is skipped returns 0 with a null
// result, and its subtree goes with it. On an error everything built under this call is freed and
// the result stays null.
uint32_t Document::CreateElement(Element** out, Element* parent, pugi::xml_node node, uint32_t depth) {
    *out = nullptr;
    if (IsCharacterData(node)) {
        const char* text = node.value();
        // Text is dropped without an error where it has no place, such as the line breaks between
        // shapes in a group that does not accept text.
        if (parent == nullptr || !parent->AcceptsText() || text == nullptr || text[0] == '\0') return 0;
        // The text a parent took as its own is not repeated as a child.
        const char* ownText = OwnTextOf(OwnTextRuleOf(parent->Type()), parent->Node());
        // Pointers are compared, not contents: both come from the same parsed node. A later
        // sibling with identical wording is a different node and is still added.
        if (text == ownText) return 0;
        // Loose text is wrapped in a tspan built on the text node itself, so text parents deal
        // with one kind of child.
        Element* element = NewElement<TspanElement>(this, text, node);
        if (element == nullptr) return QUOR_ERR_OUT_OF_MEMORY;
        uint32_t error = element->Parse();
        if (error != 0) {
            delete element;
            return error;
        }
        *out = element;
        return 0;
    }
    if (node.type() != pugi::node_element) return 0;

    const char* localName = LocalName(node.name());
    if (localName == nullptr) return 0;
    // The document element has depth 0, so kMaxElementDepth levels are built. The bound keeps this
    // recursion from exhausting the stack on deeply nested input; text nodes are handled above it
    // as they do not recurse.
    if (depth >= kMaxElementDepth) {
        WarnTooDeep();
        return 0;
    }

    const TagEntry* entry = FindTag(localName);
    // The bit is tested and set per tag, so a hundred "image" elements give one message in a load
    // while a "mask" among them still gets its own.
    if (entry != nullptr && entry->warning != WARN_NONE && (warnedTags_ & (1u << entry->warnedBit)) == 0) {
        warnedTags_ |= 1u << entry->warnedBit;
        char message[128];
        snprintf(message, sizeof(message),
                 entry->warning == WARN_NOT_SUPPORTED ? "<%s> elements are not supported in KarvaneSVG Vell version"
                                                      : "<%s> elements are not yet implemented",
                 localName);
        Log(message, QUOR_LOG_WARNING, true);
    }

    Element* element = ConstructElement(entry, this, node);
    if (element == nullptr) return QUOR_ERR_OUT_OF_MEMORY;
    // The element parses its own attributes before any child is created, so a child can rely on a
    // parsed parent.
    uint32_t error = element->Parse();
    if (error != 0) {
        delete element;
        return error;
    }

    for (pugi::xml_node childNode = node.first_child(); childNode; childNode = childNode.next_sibling()) {
        Element* child = nullptr;
        error = CreateElement(&child, element, childNode, depth + 1);
        // A skipped child leaves the pointer null and is simply not appended.
        if (error == 0 && child != nullptr) error = element->AppendChild(child);
        if (error != 0) {
            // The child's parent tells whether AppendChild had already taken it. If so, deleting
            // the element frees it too, and a second delete here would free it twice.
            if (child != nullptr && child->Parent() != element) delete child;
            delete element;
            return error;
        }
    }

    // An id is registered after the children, and the first one registered is kept. In a group "a"
    // that holds a rect "a", the id therefore leads to the rect.
    const char* id = element->Id();
    if (id != nullptr && id[0] != '\0') {
        void* existing = nullptr;
        if (!ids_.Find(id, &existing)) {
            error = ids_.Insert(id, element);
            if (error != 0) {
                delete element;
                return error;
            }
        }
    }
    *out = element;
    return 0;
}

void Document::LogXmlParseError(const char* text, const pugi::xml_parse_result& result) const {
    static const char* const kMessages[] = {
        "xml parsing: there was not enough memory during some allocation",
        "xml parsing: internal error, it should not occur",
        "xml parsing: could not determine tag type (e.g. a tag with either an empty name or a name which starts with "
        "incorrect character)",
        "xml parsing: incorrect document declaration/processing instruction",
        "xml parsing: error parsing comment",
        "xml parsing: error parsing CDATA section",
        "xml parsing: error parsing document type declaration",
        "xml parsing: error parsing PCDATA section",
        "xml parsing: starting tag either had no closing > symbol or contained some incorrect symbol",
        "xml parsing: incorrect attribute, such as an attribute without value or with value that is not quoted",
        "xml parsing: ending tag had incorrect syntax (i.e. extra non-whitespace symbols between tag name and >)",
        "xml parsing: a closing tag did not match the opening one or some tag was not closed at all",
        "xml parsing: unable to append nodes (root is not an element or document)",
        "xml parsing: no element nodes were discovered during parsing, this usually indicates an empty or invalid "
        "document",
    };
    char line[128];
    const int status = static_cast<int>(result.status);
    // The table starts at status_out_of_memory, so the status is shifted by that value to get the
    // index. The range test keeps codes outside the table, including those of other pugixml
    // versions, away from it.
    if (status >= pugi::status_out_of_memory && status <= pugi::status_no_document_element) {
        snprintf(line, sizeof(line), "%s", kMessages[status - pugi::status_out_of_memory]);
    } else {
        snprintf(line, sizeof(line), "xml parsing: unknown / unhandled error status %d", status);
    }
    // Only the first of the three lines carries a header, so that the offset and the excerpt read
    // as its continuation.
    Log(line, QUOR_LOG_ERROR, true);

    ptrdiff_t offset = result.offset;
    snprintf(line, sizeof(line), "Error offset: %td", offset);
    Log(line, QUOR_LOG_ERROR, false);
    // The offset counts into pugixml's copy of the text, which has the caller's length.
    const size_t length = SysStrlen(text);
    // Clamping keeps the excerpt's start inside the text or on its terminator, where it prints as
    // empty.
    if (offset < 0) offset = 0;
    if (static_cast<size_t>(offset) > length) offset = static_cast<ptrdiff_t>(length);
    // At most 64 bytes are shown, which together with the label fit the 128-byte line.
    snprintf(line, sizeof(line), "Error at: %.64s", text + offset);
    Log(line, QUOR_LOG_ERROR, false);
}

// ---- Sizes ---------------------------------------------------------------------------------------

float Document::RootLength(const char* attribute, const char* relativeMessage, const char* missingMessage) {
    const char* text = root_ != nullptr ? root_->Attribute(attribute) : nullptr;
    Length length;
    if (text != nullptr) length.Parse(text);
    // This holds only when an attribute was found and parsed, so root_ cannot be null in the
    // branch.
    if (length.IsAbsolute()) {
        return root_->LengthToUser(length, *StyleRecord::RootDefaults()->FontSize(), 0);
    }
    // A value that is not a length counts as no value at all.
    Log(length.IsSet() ? relativeMessage : missingMessage, QUOR_LOG_WARNING, true);
    // Missing and relative sizes share this result; only the logged message tells them apart.
    return -1.0f;
}

float Document::Width() {
    return RootLength("width", "Outermost <svg> element has a 'width' attribute specified in relative coordinates units",
                      "Outermost <svg> element doesn't have a 'width' attribute");
}

float Document::Height() {
    return RootLength("height",
                      "Outermost <svg> element has an 'height' attribute specified in relative coordinates units",
                      "Outermost <svg> element doesn't have an 'height' attribute");
}

// ---- Drawing -------------------------------------------------------------------------------------

uint32_t Document::PrepareDraw() {
    const EngineCapabilities* capabilities = Capabilities();
    // Clip paths left on the engine are cleared together with the depth counter, because the two
    // must agree: a counter above the real number of clips would upset the nesting of the next
    // draw.
    if (capabilities != nullptr && capabilities->clipPath != 0) {
        ClipPathsClearAll(capabilities);
        uint32_t* depth = ClipDepth();
        if (depth != nullptr) *depth = 0;
    }
    // OpenVG state belongs to the context and outlasts a draw, so each value is set again here
    // rather than assumed. The stroke values are SVG's initial ones: width 1, butt caps, miter
    // joins and a miter limit of 4.
    vgSeti(VG_FILL_RULE, VG_NON_ZERO);
    vgSeti(VG_COLOR_TRANSFORM, VG_FALSE);
    // An invalid handle selects OpenVG's default paint, so no paint of earlier drawing stays
    // bound.
    vgSetPaint(VG_INVALID_HANDLE, VG_FILL_PATH | VG_STROKE_PATH);
    vgSetf(VG_STROKE_LINE_WIDTH, 1.0f);
    vgSeti(VG_STROKE_CAP_STYLE, VG_CAP_BUTT);
    vgSeti(VG_STROKE_JOIN_STYLE, VG_JOIN_MITER);
    vgSetf(VG_STROKE_MITER_LIMIT, 4.0f);
    vgSetf(VG_STROKE_DASH_PHASE, 0.0f);
    vgSetfv(VG_STROKE_DASH_PATTERN, 0, nullptr);
    const AffineMatrix identity;
    identity.LoadVGMode(VG_MATRIX_PATH_USER_TO_SURFACE);
    identity.LoadVGMode(VG_MATRIX_IMAGE_USER_TO_SURFACE);
    identity.LoadVGMode(VG_MATRIX_FILL_PAINT_TO_USER);
    identity.LoadVGMode(VG_MATRIX_STROKE_PAINT_TO_USER);
    // OpenVG keeps the first error until it is asked for, so a single query covers all the calls
    // above.
    uint32_t error = VgErrorToResult(vgGetError());
    if (error != 0) return error;

    // Paints are created by the first draw and reused by later ones. A failed creation leaves the
    // handle invalid, so the next draw tries again.
    if (fillPaint_ == VG_INVALID_HANDLE) {
        fillPaint_ = vgCreatePaint();
        error = VgErrorToResult(vgGetError());
    }
    if (error == 0 && strokePaint_ == VG_INVALID_HANDLE) {
        strokePaint_ = vgCreatePaint();
        error = VgErrorToResult(vgGetError());
    }
    return error;
}

DrawWorkScope::DrawWorkScope(SvgHost* context, uint32_t width, uint32_t height)
    : engine_(context != nullptr ? context->engineContext : nullptr) {
    // The budget follows from the surface's size. The engine context is remembered so that the
    // destructor ends the budget on the same one it began on.
    EngineDrawWorkBegin(engine_, EngineDrawWorkBudget(width, height));
}

DrawWorkScope::~DrawWorkScope() {
    EngineDrawWorkEnd(engine_);
}

uint32_t Document::Draw(Surface* surface) {
    // Nothing to draw is a success, not an error. The test comes before the work scope and before
    // any engine state is touched.
    if (viewport_.IsEmpty() || root_ == nullptr || surface == nullptr) return 0;
    // Declared ahead of PrepareDraw so that each return below ends the budget. It needs the
    // context bound by Init.
    DrawWorkScope work(context_, context_->SurfaceWidth(surface), context_->SurfaceHeight(surface));
    uint32_t error = PrepareDraw();
    if (error != 0) return error;

    const ViewportRect* target = context_->SurfaceViewport(surface);
    const int32_t surfaceWidth = static_cast<int32_t>(context_->SurfaceWidth(surface));
    const int32_t surfaceHeight = static_cast<int32_t>(context_->SurfaceHeight(surface));
    const int32_t x = ScissorCoordinate(floorf(target->X()));
    const int32_t y = ScissorCoordinate(floorf(target->Y()));
    const int32_t w = ScissorCoordinate(ceilf(target->Width()));
    const int32_t h = ScissorCoordinate(ceilf(target->Height()));
    // A viewport covering the whole surface needs no scissor. Otherwise, with 480 rows, y = 100
    // and h = 200, the rectangle starts at row 480 - 100 - 200 = 180 from the bottom.
    if (x == 0 && y == 0 && w == surfaceWidth && h == surfaceHeight) {
        vgSeti(VG_SCISSORING, VG_FALSE);
    } else {
        // The viewport is given from the top row down; the engine counts rows from the bottom.
        const VGint rect[4] = {x, surfaceHeight - y - h, w, h};
        vgSetiv(VG_SCISSOR_RECTS, 4, rect);
        vgSeti(VG_SCISSORING, VG_TRUE);
    }
    error = VgErrorToResult(vgGetError());
    if (error != 0) return error;

    // The counters belong to one draw. Starting from 0 keeps counts left by a draw that ended
    // early, or by a bounds question asked between draws, from using up this draw's allowance.
    drawDepth_ = 0;
    layerPixels_ = 0;
    refusedLayers_ = 0;
    useInstantiations_ = 0;
    error = static_cast<SvgElement*>(root_)->DrawDocument(viewport_, *target, alignment_,
                                                          DeviceFlip(context_->SurfaceHeight(surface)));
    // Called whether or not the draw succeeded, so its notices are collected now and not credited
    // to the next draw.
    LogDrawNotices();
    return error;
}

// Uses the same viewport, target and alignment as Draw but leaves out DeviceFlip, so y counts down
// from the top. A 100 by 100 viewport shown on 200 by 200 pixels, both at the origin, maps (10,
// 20) to (20, 40). The result is written only on success.
uint32_t Document::MapPoint(Surface* surface, const float point[2], float result[2]) const {
    // Without a viewport with area there is no transform to map through.
    if (viewport_.IsEmpty() || surface == nullptr) return QUOR_ERR_INVALID_SVG;
    AffineMatrix matrix;
    if (!ViewBoxTransformFromRects(&matrix, viewport_, *context_->SurfaceViewport(surface), alignment_)) return QUOR_ERR_INVALID_SVG;
    const Point2 mapped = matrix.TransformPoint(Point2{point[0], point[1]}, true);
    result[0] = SanitizeFloat(mapped.x);
    result[1] = SanitizeFloat(mapped.y);
    return 0;
}

// ---- Services ------------------------------------------------------------------------------------

const ::ScreenInfo* Document::ScreenInfo() const {
    // Like the other lookups here, this gives null before Init has bound a context, so callers
    // have to test the pointer.
    return context_ != nullptr ? context_->ScreenInfo() : nullptr;
}

const EngineCapabilities* Document::Capabilities() const {
    return context_ != nullptr ? context_->Capabilities() : nullptr;
}

const LibrarySettings* Document::Settings() const {
    return context_ != nullptr ? context_->Settings() : nullptr;
}

uint32_t* Document::ClipDepth() const {
    if (context_ != nullptr) return context_->ClipDepth();
    // Without a thread context nothing is ever clipped; a counter of 0 keeps callers simple.
    static thread_local uint32_t detachedDepth = 0;
    // Reset at each call, so a value one caller wrote through the pointer does not reach the next.
    detachedDepth = 0;
    return &detachedDepth;
}

void Document::Log(const char* message, uint32_t level, bool withHeader) const {
    // Without a context the message is dropped, which lets the rest of the class log without
    // testing for one.
    if (context_ != nullptr) context_->LogWrite(message, level, withHeader);
}

Element* Document::FindElementById(const char* id) const {
    if (id == nullptr || id[0] == '\0') return nullptr;
    void* value = nullptr;
    if (!ids_.Find(id, &value)) return nullptr;
    // The cast is sound because CreateElement inserts nothing but Element pointers. The table does
    // not own them, and Load empties it whenever it deletes the tree.
    return static_cast<Element*>(value);
}

void Document::WarnTooDeep() {
    // The flag is set before logging and never cleared by Load, so both building and drawing too
    // deep a tree, in whatever order, give a single message.
    if (warnedDepth_ != 0) return;
    warnedDepth_ = 1;
    Log("Elements nested deeper than 256 levels are ignored", QUOR_LOG_WARNING, true);
}

void Document::WarnTooManyUses() {
    if (warnedUses_ != 0) return;
    warnedUses_ = 1;
    Log("Use elements instantiated more than 100000 times in one draw are ignored", QUOR_LOG_WARNING, true);
}

void Document::LogDrawLimit() {
    // The text around each limit's number, by EngineLimit.
    static const char* const kMessages[ENGINE_LIMIT_COUNT][2] = {
        {nullptr, nullptr},
        {"A fill needed more than ", " edge updates and was not drawn"},
        {"A dash pattern produced more than ", " dashes on the surface and was not drawn"},
        {"A stroke outline needed more than ", " points and was not drawn"},
        {"A stroke wider than the surface needed more than ", " outline polygons and was not drawn"},
        {"A path produced more than ", " edges and was not drawn"},
        {"A document draw needed more than ", " units of rasterizer work and was stopped"},
    };
    // The limit is taken from the engine before deciding whether to log it, so even one already
    // reported is collected.
    const EngineLimit limit = EngineTakeDrawLimit();
    // Checking against the count guards both the table lookup and the shift. The first row of the
    // table holds nulls and is not reached, because no limit returns here.
    if (limit == ENGINE_LIMIT_NONE || limit >= ENGINE_LIMIT_COUNT || (warnedLimits_ & (1u << limit)) != 0) return;
    warnedLimits_ |= 1u << limit;
    char message[128];
    snprintf(message, sizeof(message), "%s%llu%s", kMessages[limit][0],
             static_cast<unsigned long long>(EngineLimitValue(limit)), kMessages[limit][1]);
    Log(message, QUOR_LOG_ERROR, true);
}

void Document::LogDrawNotices() {
    const uint32_t notices = EngineTakeDrawNotices();
    // The engine's notice bit serves directly as the bit of warnedNotices_, so further notices can
    // be tracked in the same field without a second numbering.
    if ((notices & ENGINE_NOTICE_SAMPLED_FILL) == 0 || (warnedNotices_ & ENGINE_NOTICE_SAMPLED_FILL) != 0) return;
    warnedNotices_ |= ENGINE_NOTICE_SAMPLED_FILL;
    // The wording alone is longer than the 128 bytes used for the other messages, hence the larger
    // buffer.
    char message[256];
    snprintf(message, sizeof(message),
             "A fill whose edges crossed more than %u times plus once per %u rows of edge height (counted by the "
             "sweep, or beforehand between %u lines across the fill) was drawn with 16 sample lines per pixel row",
             FINE_SCAN_CROSSINGS_FREE, FINE_SCAN_ROWS_PER_CROSSING, FINE_SCAN_FORECAST_LINES + 1);
    Log(message, QUOR_LOG_INFO, true);
}

void Document::WarnLayersTooDeep() {
    // Many groups in one draw can be refused a layer; the flag reduces them to one line for the
    // document's lifetime.
    if (warnedLayerDepth_ != 0) return;
    warnedLayerDepth_ = 1;
    Log("Group opacity is ignored where its layers would hold more than 16 times the surface's pixels",
        QUOR_LOG_WARNING, true);
}
