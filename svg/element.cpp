// Element base: construction, the `style` attribute, attribute access, messages, and the draw
// traversal with its opacity layers and viewport clip rectangles.
#include "svg/element.h"

#include <float.h>
#include <math.h>
#include <stdio.h>

#include "svg/attributes.h"
#include "svg/clip_path.h"
#include "svg/document.h"
#include "svg/presentation_attributes.h"
#include "svg/string_map.h"
#include "svg/svg_alloc.h"
#include "svg/svg_host.h"

namespace {

const char* const kElementTagNames[ELEMENT_TYPE_COUNT] = {
    "<a>",
    "<circle>",
    "<clipPath>",
    "<defs>",
    "<desc>",
    "<ellipse>",
    "<filter>",
    "<feBlend>",
    "<feColorMatrix>",
    "<feComponentTransfer>",
    "<feComposite>",
    "<feConvolveMatrix>",
    "<feDiffuseLighting>",
    "<feDisplacementMap>",
    "<feDistantLight>",
    "<feFlood>",
    "<feGaussianBlur>",
    "<feImage>",
    "<feMerge>",
    "<feMergeNode>",
    "<feMorphology>",
    "<feOffset>",
    "<fePointLight>",
    "<feSpecularLighting>",
    "<feSpotLight>",
    "<feTile>",
    "<feTurbulence>",
    "<g>",
    "<image>",
    "<line>",
    "<linearGradient>",
    "<marker>",
    "<mask>",
    "<path>",
    "<pattern>",
    "<polygon>",
    "<polyline>",
    "<radialGradient>",
    "<rect>",
    "<solidColor>",
    "<stop>",
    "<svg>",
    "<symbol>",
    "<text>",
    "<tspan>",
    "<textPath>",
    "<title>",
    "<use>",
};

bool IsDeclarationNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Declarations beyond this many look their attribute up through a table instead of walking the
// node's attribute list, so that a hostile style attribute cannot make the fold quadratic.
const uint32_t kLinearLookupDeclarations = 32;

// The node's attribute of that name, through the index when there is one.
pugi::xml_attribute FindAttribute(pugi::xml_node node, const StringMap* index, const char* name) {
    if (index == nullptr) return node.attribute(name);
    void* found = nullptr;
    if (!index->Find(name, &found)) return pugi::xml_attribute();
    return pugi::xml_attribute(static_cast<pugi::xml_attribute_struct*>(found));
}

// Indexes the node's attributes by name (the first of equal names wins, as for lookups).
bool IndexAttributes(pugi::xml_node node, StringMap* index) {
    if (index->Reserve(64) != 0) return false;
    for (pugi::xml_attribute attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute()) {
        void* existing = nullptr;
        if (index->Find(attribute.name(), &existing)) continue;
        if (index->Insert(attribute.name(), attribute.internal_object()) != 0) return false;
    }
    return true;
}

// Folds the declarations of a `style` attribute into the node's attributes, editing the
// attribute text in place: a declaration replaces an attribute of its name or is appended,
// so it wins over the plain attribute.
void ParseStyleAttribute(pugi::xml_node node, char* text) {
    StringMap table;
    StringMap* index = nullptr;
    uint32_t declarations = 0;
    char* p = text;
    while (*p != '\0') {
        while (IsSpaceChar(*p)) p++;
        char* name = p;
        while (IsDeclarationNameChar(*p)) p++;
        char* nameEnd = p;
        while (IsSpaceChar(*p)) p++;
        if (*p != ':') {
            while (*p != '\0' && *p != ';') p++;
            if (*p == ';') p++;
            continue;
        }
        p++;
        while (IsSpaceChar(*p)) p++;
        char* value = p;
        while (*p != '\0' && *p != ';') p++;
        bool more = *p == ';';
        *p = '\0';
        *nameEnd = '\0';
        // A declaration named "style" would replace the text being read; it means nothing to
        // the dispatcher either, so it is left out.
        if (name[0] != '\0' && value[0] != '\0' && SysStrcmp(name, "style") != 0) {
            // Without memory for the table the lookups stay linear: slower, still correct.
            if (++declarations == kLinearLookupDeclarations && index == nullptr) {
                if (IndexAttributes(node, &table)) {
                    index = &table;
                } else {
                    table.Destroy();
                }
            }
            pugi::xml_attribute attribute = FindAttribute(node, index, name);
            if (!attribute) {
                attribute = node.append_attribute(name);
                if (attribute && index != nullptr && index->Insert(attribute.name(), attribute.internal_object()) != 0) {
                    table.Destroy();
                    index = nullptr;
                }
            }
            if (attribute) attribute.set_value(value);
        }
        if (!more) break;
        p++;
    }
    table.Destroy();
}

// Per-element record of an opacity layer.
struct LayerState {
    uint32_t skip;
    uint32_t opened;
    LayerBinding binding;
    float scale;
    uint64_t pixels;    // of the layer, counted in the document's layer budget while open
    uint32_t refused;   // the layer did not fit in the budget
};

// Opens the offscreen layer that carries a group's opacity, sized to its drawn content.
uint32_t BeginOpacityLayer(Element* element, LayerState* layer, const AffineMatrix& current,
                           const StyleRecord& computed) {
    SvgHost* context = element->OwnerContext();
    const float w = static_cast<float>(context->BoundWidth());
    const float h = static_cast<float>(context->BoundHeight());

    BoundsState state;
    state.matrix = current;
    state.style = computed;
    state.clipBox.minX = 0.0f;
    state.clipBox.minY = 0.0f;
    state.clipBox.maxX = w;
    state.clipBox.maxY = h;
    state.clipEmpty = 0;
    state.transformApplied = nullptr;
    Box box = EmptyBox();
    uint32_t error = element->DrawnContentBounds(&box, state);
    if (error != 0) return error;
    if (box.IsEmpty()) {
        layer->skip = 1;
        return 0;
    }

    int32_t rect[4] = {ClampedPixelCoordinate(floorf(box.minX)), ClampedPixelCoordinate(floorf(box.minY)),
                       ClampedPixelCoordinate(ceilf(box.maxX)), ClampedPixelCoordinate(ceilf(box.maxY))};
    layer->scale = context->FitToMaxDimension(rect);
    const int64_t width = static_cast<int64_t>(rect[2]) - rect[0];
    const int64_t height = static_cast<int64_t>(rect[3]) - rect[1];
    if (width <= 0 || height <= 0) {
        layer->skip = 1;
        return 0;
    }

    // The memory of the layers open at once is what nesting costs; the first layer sets the
    // budget from the surface the draw started on.
    Document* document = element->OwnerDocument();
    uint64_t* inUse = document->LayerPixels();
    uint64_t* budget = document->LayerPixelBudget();
    if (*inUse == 0) {
        *budget = static_cast<uint64_t>(kLayerPixelBudgetFactor) * context->BoundWidth() * context->BoundHeight();
    }
    const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    if (*inUse + pixels > *budget) {
        document->WarnLayersTooDeep();
        layer->refused = 1;
        ++*document->RefusedLayers();
        return 0;
    }

    Surface* surface =
        context->CreateLayerSurface(context->BoundFormat(), static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    if (surface == nullptr) return QUOR_ERR_OUT_OF_MEMORY;
    const int32_t origin[2] = {rect[0], rect[1]};
    error = context->BindForLayer(&layer->binding, surface, origin, &current);
    if (error != 0) {
        context->ReleaseSurface(surface);
        return error;
    }
    layer->opened = 1;
    layer->pixels = pixels;
    *inUse += pixels;
    return 0;
}

// Composites the layer onto the surface bound before it, its alpha scaled by the opacity.
uint32_t EndOpacityLayer(Element* element, LayerState* layer, float opacity) {
    SvgHost* context = element->OwnerContext();
    context->RestoreLayer(&layer->binding);
    VGPaint paint = element->FillPaint();
    vgSetPaint(paint, VG_FILL_PATH);
    const VGfloat color[4] = {1.0f, 1.0f, 1.0f, opacity};
    vgSetParameterfv(paint, VG_PAINT_COLOR, 4, color);
    vgSeti(VG_COLOR_TRANSFORM, VG_FALSE);
    vgSeti(VG_IMAGE_MODE, VG_DRAW_IMAGE_MULTIPLY);
    vgSeti(VG_MATRIX_MODE, VG_MATRIX_IMAGE_USER_TO_SURFACE);
    vgLoadIdentity();
    vgTranslate(static_cast<VGfloat>(layer->binding.x0), static_cast<VGfloat>(layer->binding.y0));
    if (CountsAsOne(layer->scale)) {
        vgSeti(VG_IMAGE_QUALITY, VG_IMAGE_QUALITY_NONANTIALIASED);
    } else {
        vgScale(1.0f / layer->scale, 1.0f / layer->scale);
        vgSeti(VG_IMAGE_QUALITY, VG_IMAGE_QUALITY_BETTER);
    }
    vgDrawImage(context->SurfaceImage(layer->binding.layer));
    context->ReleaseSurface(layer->binding.layer);
    layer->opened = 0;
    return VgErrorToResult(vgGetError());
}

// Keeps the document's draw depth for the lifetime of one element draw.
class DrawDepthGuard {
public:
    explicit DrawDepthGuard(uint32_t* depth) : depth_(depth) { ++*depth_; }
    ~DrawDepthGuard() { --*depth_; }
    DrawDepthGuard(const DrawDepthGuard&) = delete;
    DrawDepthGuard& operator=(const DrawDepthGuard&) = delete;

private:
    uint32_t* depth_;
};

}  // namespace

const char* ElementTagName(uint8_t type) {
    return type < ELEMENT_TYPE_COUNT ? kElementTagNames[type] : nullptr;
}

bool CountsAsOne(float value) {
    float difference = fabsf(value - 1.0f);
    if (difference < FLT_MIN) return true;
    return value != 0.0f && difference / (fabsf(value) + 1.0f) < FLT_EPSILON;
}

// ---- Construction --------------------------------------------------------------------------------

Element::Element(Document* document, pugi::xml_node node, uint8_t type)
    : requiredFeatures(nullptr),
      requiredExtensions(nullptr),
      systemLanguage(nullptr),
      node_(node),
      type_(type),
      document_(document),
      transform_(),
      style_(false) {}

Element::~Element() {
    SysFree(style_.dashArray.entries);
    style_.dashArray.entries = nullptr;
    style_.dashArray.count = 0;
    style_.dashArray.capacity = 0;
}

uint32_t Element::Parse() {
    uint32_t childCount = 0;
    for (pugi::xml_node child = node_.first_child(); child; child = child.next_sibling()) childCount++;
    uint32_t error = Init(childCount);
    if (error != 0) return error;
    pugi::xml_attribute styleAttribute = node_.attribute("style");
    if (styleAttribute && styleAttribute.value()[0] != '\0') {
        // The value lives in the parsed document's own buffer (or in pugixml's heap), so it may
        // be cut in place.
        ParseStyleAttribute(node_, const_cast<char*>(styleAttribute.value()));
    }
    return ParseAttributes();
}

uint32_t Element::ParseAttributes() {
    for (pugi::xml_attribute attribute = node_.first_attribute(); attribute; attribute = attribute.next_attribute()) {
        uint32_t error =
            ParsePresentationAttribute(this, attribute.name(), const_cast<char*>(attribute.value()));
        if (error != 0) return error;
    }
    return 0;
}

const char* Element::Id() const {
    pugi::xml_attribute attribute = node_.attribute("id");
    if (!attribute) attribute = node_.attribute("xml:id");
    return attribute ? attribute.value() : nullptr;
}

bool Element::AcceptsText() const {
    return type_ == ELEMENT_A || type_ == ELEMENT_TEXT || type_ == ELEMENT_TSPAN || type_ == ELEMENT_TEXT_PATH;
}

const char* Element::Attribute(const char* name) const {
    pugi::xml_attribute attribute = node_.attribute(name);
    return attribute ? attribute.value() : nullptr;
}

const char* Element::Href() const {
    uint32_t length = 0;
    const char* prefix = document_->XlinkPrefix(&length);
    if (prefix != nullptr && length != 0) {
        static const char kSuffix[] = ":href";
        const uint64_t total = static_cast<uint64_t>(length) + sizeof(kSuffix);  // with the NUL
        char local[128];
        char* name = nullptr;
        if (total <= sizeof(local)) {
            name = local;
        } else {
            GrowArray<uint8_t>* buffer = document_->ByteScratch();
            buffer->count = 0;
            if (total <= 0xFFFFFFFFull && buffer->Reserve(total)) {
                name = reinterpret_cast<char*>(buffer->data);
            } else {
                buffer->TakeError();
            }
        }
        if (name != nullptr) {
            SysMemcpy(name, prefix, length);
            SysMemcpy(name + length, kSuffix, sizeof(kSuffix));
            const char* value = Attribute(name);
            if (value != nullptr) return value;
        }
    }
    return Attribute("href");
}

void Element::Log(const char* text, uint32_t level) const {
    char tag[72];
    const char* tagName = ElementTagName(type_);
    if (tagName == nullptr) {
        // Generic elements have no entry in the names table: their own XML name is used.
        snprintf(tag, sizeof(tag), "<%.64s>", node_.name());
        tagName = tag;
    }
    char message[1024];
    const char* id = Id();
    if (id != nullptr) {
        snprintf(message, sizeof(message), "%s \"%s\" %s", tagName, id, text);
    } else {
        snprintf(message, sizeof(message), "%s %s", tagName, text);
    }
    document_->Log(message, level, true);
}

// ---- Document services ---------------------------------------------------------------------------

SvgHost* Element::OwnerContext() const {
    return document_->Context();
}

const EngineCapabilities* Element::Capabilities() const {
    return document_->Capabilities();
}

uint32_t* Element::ClipDepth() const {
    return document_->ClipDepth();
}

GrowArray<float>* Element::PathScratch() const {
    return document_->NumberScratch();
}

GrowArray<uint8_t>* Element::HrefBuffer() const {
    return document_->ByteScratch();
}

PathTokenizer* Element::Tokenizer() const {
    return document_->Tokenizer();
}

VGPaint Element::FillPaint() const {
    return document_->FillPaint();
}

VGPaint Element::StrokePaint() const {
    return document_->StrokePaint();
}

// ---- Draw traversal ------------------------------------------------------------------------------

bool Element::NeedsOpacityLayer(const StyleRecord&, uint32_t* skip) {
    *skip = 0;
    return false;
}

uint32_t Element::DrawSelf(const AffineMatrix&, const StyleRecord&) {
    return 0;
}

uint32_t Element::Draw(const AffineMatrix& matrix, const StyleRecord& parentStyle) {
    if (style_.IsSet(STYLE_DISPLAY) && style_.Display() == DISPLAY_NONE) return 0;
    if (type_ == ELEMENT_GENERIC) return 0;
    if (!ConditionsPass()) return 0;
    // Whatever entry starts a draw, its outermost element gives it a fresh budget of uses.
    if (*document_->DrawDepth() == 0) *document_->UseInstantiations() = 0;
    if (*document_->DrawDepth() >= kMaxElementDepth) {
        document_->WarnTooDeep();
        return 0;
    }
    DrawDepthGuard depthGuard(document_->DrawDepth());

    StyleRecord computed = parentStyle;
    const ChangeMask mask = ResolveStyle(computed);
    if (computed.Display() == DISPLAY_NONE) return 0;

    AffineMatrix current = matrix;
    bool matrixChanged = false;
    if (!transform_.IsIdentity()) {
        current.Multiply(transform_);
        matrixChanged = true;
    }

    ClipApplyState clipState;
    clipState.clippedAway = 0;
    clipState.pushedLevels = 0;
    clipState.bounds = EmptyBox();
    bool clipPushed = false;
    uint32_t error = 0;
    if (HasClipPath() && *ClipDepth() < kMaxClipDepth) {
        error = PushClipPath(current, computed, &clipState);
        clipPushed = true;
    }

    bool strokeApplied = false;
    if (error == 0 && clipState.clippedAway == 0) {
        LayerState layer;
        layer.skip = 0;
        layer.opened = 0;
        layer.scale = 1.0f;
        layer.pixels = 0;
        layer.refused = 0;
        const bool needsLayer = NeedsOpacityLayer(computed, &layer.skip);
        // Once a group's layer does not fit, its whole subtree draws into the layer already
        // open: the groups inside it do not ask for layers (nor measure their content for one),
        // so a deep nest of groups costs no more than its outer levels.
        if (layer.skip == 0 && needsLayer && *document_->RefusedLayers() == 0) {
            error = BeginOpacityLayer(this, &layer, current, computed);
            if (error == 0 && layer.opened != 0) {
                const float x0 = static_cast<float>(layer.binding.x0);
                const float y0 = static_cast<float>(layer.binding.y0);
                if (CountsAsOne(layer.scale)) {
                    current.Translate(-x0, -y0);
                } else {
                    const float s = layer.scale;
                    AffineMatrix toLayer(s, 0.0f, -x0 * s, 0.0f, s, -y0 * s);
                    toLayer.Multiply(current);
                    current = toLayer;
                }
                matrixChanged = true;
            }
        }

        if (layer.skip == 0 && error == 0) {
            if (matrixChanged) current.LoadVGMode(VG_MATRIX_PATH_USER_TO_SURFACE);
            // Sent whatever the visibility: a visible child of a hidden element strokes with
            // the values it inherits, not with whatever a sibling left in the engine.
            if (mask != 0) {
                ApplyStrokeParameters(computed, mask);
                strokeApplied = true;
            }
            if (computed.Visibility() == VISIBILITY_VISIBLE) error = DrawSelf(current, computed);
            if (error == 0 && DrawsChildren()) {
                for (uint32_t i = 0; i < ChildCount(); i++) {
                    error = ChildElement(i)->Draw(current, computed);
                    if (error != 0) break;
                }
            }
        }

        if (layer.refused != 0) --*document_->RefusedLayers();
        if (layer.opened != 0) {
            *document_->LayerPixels() -= layer.pixels;
            if (error == 0) {
                error = EndOpacityLayer(this, &layer, computed.Opacity());
            } else {
                SvgHost* context = OwnerContext();
                context->RestoreLayer(&layer.binding);
                context->ReleaseSurface(layer.binding.layer);
            }
        }
    }

    // The innermost element whose draw failed logs the reason, before another draw call resets it.
    if (error == QUOR_ERR_OUT_OF_MEMORY) document_->LogDrawLimit();

    // Given back on errors too: a `use` turns an invalid-content error of its target into
    // success, and the siblings drawn after it must not inherit this element's clip levels,
    // stroke or matrix.
    if (clipPushed) PopClipPath(clipState);
    if (strokeApplied) ApplyStrokeParameters(parentStyle, mask);
    if (matrixChanged) matrix.LoadVGMode(VG_MATRIX_PATH_USER_TO_SURFACE);
    return error;
}

// ---- Viewport clip rectangle ---------------------------------------------------------------------

uint32_t Element::PushClipRect(const AffineMatrix& matrix, ClipRectSave* save, float x, float y, float width,
                               float height) {
    save->savedClipping = 0;
    save->pushed = 0;
    save->empty = 0;
    // A viewport without area shows nothing; it is not an error of the document.
    if (!(width > 0.0f) || !(height > 0.0f)) {
        save->empty = 1;
        return 0;
    }
    const EngineCapabilities* capabilities = Capabilities();
    if (capabilities == nullptr || capabilities->clipPath == 0 || capabilities->clipPathPush == nullptr) return 0;
    uint32_t* depth = ClipDepth();
    if (*depth >= kMaxClipDepth) return 0;

    VGPath path = vgCreatePath(VG_PATH_FORMAT_STANDARD, VG_PATH_DATATYPE_F, 1.0f, 0.0f, 5, 8, VG_PATH_CAPABILITY_ALL);
    uint32_t error = VgErrorToResult(vgGetError());
    if (error == 0 && path == VG_INVALID_HANDLE) error = QUOR_ERR_GENERIC;
    if (error == 0) {
        VGUErrorCode vguError = vguRect(path, x, y, width, height);
        error = VguErrorToResult(vguError);
    }
    if (error == 0) {
        save->savedClipping = static_cast<uint32_t>(vgGeti(VG_CLIPPING_TVX));
        error = ClipPathPush(capabilities, path, matrix, true);
        if (error == 0) {
            vgSeti(VG_CLIPPING_TVX, VG_TRUE);
            error = VgErrorToResult(vgGetError());
        }
        if (error == 0) {
            save->pushed = 1;
            ++*depth;
        }
    }
    if (path != VG_INVALID_HANDLE) vgDestroyPath(path);
    return error;
}

void Element::PopClipRect(const ClipRectSave& save) {
    if (save.pushed == 0) return;
    ClipPathPopOne(Capabilities());
    uint32_t* depth = ClipDepth();
    if (*depth > 0) --*depth;
    vgSeti(VG_CLIPPING_TVX, static_cast<VGint>(save.savedClipping));
}
