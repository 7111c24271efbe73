#pragma once
// The least document loader, view and renderer of the framework's element trees. No layout
// engine: elements sit where the document puts them.
//
// Layout documents are a small text form, one element per line, children indented two spaces
// deeper than their parent:
//     # a comment
//     visual name=root w=800 h=600
//       visual name=panel x=10 y=20 w=100 h=50 fill=ff0000ff clip=1
//         visual name=icon x=4 y=4 w=16 h=16 image=icons/accept
// Keys: name, x, y, w, h (numbers), fill (RRGGBBAA in hex; the tint of the element's image, which
// without a fill shows as it is), image (a name the image provider resolves: in the engine, a
// named texture of the data), clip, hidden (0 or 1), opacity (0 to 1). A `style` line is a text style of a theme
// (keys name and font, the name of its face) and holds no elements. x, y, w, h, opacity, clip,
// hidden and image (an image object) are also members of `FwVisual`'s type, for actions to write.
//
// Any other first word names a registered framework type with a creation function (a trigger, an
// action, a behaviour, a converter, a control): the object is made through the type registry and
// each key=value sets the property or member of that name on it (searched along its base types),
// the text turned into the member's value type by the type's text converter (numbers, flags,
// enumeration value names; texts and object members take the text as it is). `name` names any
// element. A line's object goes where its parent takes it: an element under an element is its
// child, a trigger or a behaviour under an element joins that element's triggers or behaviours
// (once the whole document is read, so that it is attached with its actions and a tree that holds
// the elements they name), and anything else fills the parent type's content property (a
// trigger's actions, a set-property action's converter):
//     visual name=root w=800 h=600
//       visual name=band y=300 w=800 h=100 fill=1e3a5fcc hidden=1
//       FwButtonTrigger Button=DPadRight
//         FwChangePropertyAction TargetName=band PropertyName=hidden Value=0
// Every line is checked; a document with an unknown type or member, a value its member cannot
// take (a set-property action's value too, where its target is in the document: no value for a
// member that would store a zero, or a number outside the member's bound), a child its parent does
// not hold (an action that cannot act on the element its trigger joins among them), a trigger
// whose SourceName names no element, a command action that names no command, a root that is no
// element, a jump of more than one level, more than one root or more than kFwLayoutMaxElements
// elements is refused with the line's number.
//
// A view gives the attachables of its tree its host when it takes the tree (a timer trigger's
// timer runs on it) and takes it back when it goes.
//
// The view routes keys from its focus element (the root while none of its tree has the focus; the
// focus element action moves it, fw_element_focus) as the routed key events, scrolls and pointer
// buttons as the events below, and answers whether a handler marked the event handled. The renderer turns every visible element that has a fill or an image into
// one `FwRenderBatch` (a quad of two triangles), clipping the subtrees of clip elements.
#include <cstdint>
#include <string>
#include <vector>

#include "objects/program/fw_element_model.h"
#include "objects/ui/fw_render_bridge.h"

constexpr int32_t kFwLayoutMaxElements = 4096;
constexpr int32_t kFwLayoutMaxDepth = 32;
constexpr size_t kFwLayoutMaxBytes = 1u << 20;

class FwVisual : public FwElement {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
    uint32_t fill = 0;  // RRGGBBAA, alpha 0: no fill
    FwHeldSymbol image_name;
    FwPtr<FwNamedProxy> image;
    // The image name the provider could not resolve (reported then): not asked about again.
    FwHeldSymbol image_missed;
    uint8_t clip = 0;
    uint8_t hidden = 0;
    float colour[4] = {};  // the fill as premultiplied floats, set by the renderer

    // The image member: an image object (FwImageSource) whose texture the element shows; any other
    // value, or none, leaves it without an image.
    FwObject* image_object() const { return image_source.get(); }
    void set_image_object(FwObject* value);
    FwPtr<FwObject> image_source;
};

// Builds the tree of a document; null with `error` ("line N: why") when the text is refused.
FwElement* fw_parse_layout(const char* text, size_t size, std::string* error);

// The document loader the screens read their layouts through.
class FwDocumentLoader {
public:
    virtual ~FwDocumentLoader() = default;
    // The document's text; false when there is no such document.
    virtual bool read(const char* path, std::string* text) = 0;
};
extern FwDocumentLoader* g_fw_document_loader;

// A request for a document, made when a screen is created; the screen loads once it is ready.
class FwDocumentRequest : public FwObject {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
    uint8_t ready = 1;
};
class FwDocumentService {
public:
    virtual ~FwDocumentService() = default;
    // A new request (count 1) or null.
    virtual FwDocumentRequest* request(const char* path) = 0;
};

// Resolves image names of documents to texture proxies (a new reference, or null).
using FwImageProvider = FwNamedProxy* (*)(void* user, const char* name);
extern FwImageProvider g_fw_image_provider;
extern void* g_fw_image_provider_user;

// Routed events of the view besides the key events.
struct FwScrollArgs {
    int32_t axis;  // 0 horizontal, 1 vertical
    float value;
    uint8_t handled;
};
struct FwPointerArgs {
    int32_t x, y;
    int32_t button;
    uint8_t handled;
};
extern const FwEventId g_fw_event_scroll;
extern const FwEventId g_fw_event_pointer_down;
extern const FwEventId g_fw_event_pointer_up;

class FwView;

class FwViewRenderer {
public:
    explicit FwViewRenderer(FwView* view) : view_(view) {}
    void initialise(FwRenderBridge* bridge) { bridge_ = bridge; }
    // Resolves images not yet resolved; a name that resolved to nothing is not asked again, for
    // any visual of the view.
    void update_tree();
    // Nothing is drawn off-screen by this renderer; counted for the callers' order.
    void render_offscreen() { ++offscreen_passes; }
    // Streams the quads of the visible elements and draws them through the bridge.
    void render(int32_t flag);
    void shutdown() { bridge_ = nullptr; }
    FwRenderBridge* bridge() const { return bridge_; }

    uint32_t offscreen_passes = 0;
    uint32_t last_batches = 0;
    uint32_t frames = 0;

private:
    FwView* view_;
    FwRenderBridge* bridge_ = nullptr;
    float transform_[16] = {};
    std::vector<FwHeldSymbol> missed_images_;  // image names the provider resolved to nothing
};

class FwView : public FwViewHost {
public:
    explicit FwView(FwElement* root);
    ~FwView() override;
    static FwType* type();
    FwType* get_type() const override { return type(); }

    void set_size(int32_t width, int32_t height);
    void set_quality(int32_t quality) { quality_ = quality; }
    FwViewRenderer* renderer() { return &renderer_; }
    void update(double time);

    bool key_down(int32_t key);
    bool key_up(int32_t key);
    bool scroll_horizontal(float value);
    bool scroll_vertical(float value);
    // True when the element under the pointer changed.
    bool pointer_move(int32_t x, int32_t y);
    bool button_down(int32_t x, int32_t y, int32_t button);
    bool button_up(int32_t x, int32_t y, int32_t button);

    // Moves the focus and tells the framework host (g_fw_focus_callback): the element that lost it,
    // then the one that gained it.
    void set_focus(FwElement* element) override;
    FwElement* root() const { return root_.get(); }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t quality() const { return quality_; }
    double time() const { return time_; }
    uint32_t updates() const { return updates_; }
    FwElement* hovered() const { return hovered_; }
    // The deepest visible element at (x, y) (y down from the top), or null.
    FwElement* hit_test(int32_t x, int32_t y) const;

private:
    bool route_key(const FwEventId* event, int32_t key);
    bool route_pointer(const FwEventId* event, int32_t x, int32_t y, int32_t button);
    FwElement* key_origin() const;

    FwPtr<FwElement> root_;
    FwElement* hovered_ = nullptr;
    FwViewRenderer renderer_{this};
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t quality_ = 0;
    double time_ = 0.0;
    uint32_t updates_ = 0;
};

// A view over a root (count 1), or null.
FwView* fw_view_create(FwElement* root);
