#pragma once
// 2-D draw lists: the coloured, textured triangle-strip elements and text runs an interface node
// draws, turned by a flush into one draw command per element in a DrawBuffer segment, clipped by
// the scissor stack the interface tree carries down while it draws.
//
// Adder coordinates are interface canvas units with y growing downward; the scissor stack turns
// canvas units into pixels of the render target.
#include <cstddef>
#include <cstdint>

#include "platform/text/ui_values.h"
#include "render/render_state.h"
#include "script/binding/dyn_array.h"

class CommandList;
class DrawBuffer;
class MaterialInstance;
class RenderDevice;
class TextRunBatch;
class TextureResource;
struct RenderSystem;
struct ServiceRegistry;

// The interface canvas the scissor stack scales from and the text batch lays out on.
constexpr float kInterfaceCanvasWidth = 1920.0f;
constexpr float kInterfaceCanvasHeight = 1080.0f;

// Nested clip rectangles in pixels of the render target; the top one clips what is drawn.
struct ScissorStack {
    struct Entry {
        int32_t x, y, width, height;
        uint8_t enabled;
    };
    static constexpr int32_t kInitialCapacity = 8;
    static constexpr int32_t kGrowStep = 8;

    // Scales canvas units to the device's size: the context's viewport override when it is on,
    // else the back buffer. Without a device the scale is 1.
    explicit ScissorStack(RenderDevice* device = nullptr);
    virtual ~ScissorStack();
    ScissorStack(const ScissorStack&) = delete;
    ScissorStack& operator=(const ScissorStack&) = delete;

    // Pushes a rectangle given in canvas units, scaled and intersected with the top entry;
    // false (nothing pushed) only when the stack cannot grow.
    bool push(int32_t x, int32_t y, int32_t width, int32_t height);
    void pop() {
        if (count) --count;
    }
    const Entry* top() const { return count ? &entries[count - 1] : nullptr; }

    Entry* entries = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    float scale_x = 1.0f;
    float scale_y = 1.0f;
};

// One interface vertex, also the vertex-buffer stride.
struct Vertex2D {
    float x, y, u, v;
    uint8_t r, g, b, a;
};
static_assert(sizeof(Vertex2D) == 20 && offsetof(Vertex2D, r) == 16);

enum QuadShape : int32_t {
    kQuadRect = 0,
    kQuadCutBottomCorners = 1,
    kQuadCutBottomLeft = 2,
    kQuadCutBottomRight = 3,
    kQuadCutBottomRightTopLeft = 4,
    kQuadCutBottomLeftTopRight = 5,
    kQuadTab = 6,
    kQuadCutTopLeft = 7,
};

struct UvRect {
    float u0, v0, u1, v1;
};

// One triangle-strip draw command of at most eight vertices.
struct DrawElement2D {
    static constexpr int32_t kMaxVertices = 8;

    TextureResource* texture;
    Vertex2D vertices[kMaxVertices];
    int32_t primitive_kind;  // always 1, triangle strip
    int32_t vertex_count;
    int32_t primitive_count;
    uint8_t alpha;  // the colour's alpha before the opacity scaled it
    int32_t blend;
    int32_t draw_flags;  // bits 0 and 2 select the interface's second sampler

    // Shape 0 with the colour bytes as given; the angle in degrees turns it about the pivot
    // (fractions of w and h).
    void set_rotated_quad(float x, float y, float w, float h, float angle, float u0, float v0, float u1, float v1,
                          uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha_byte, float pivot_x, float pivot_y);
    // The part of a w x h rectangle centred on (cx, cy) swept from start to end (degrees).
    void set_arc(float cx, float cy, float w, float h, float start, float end, const UvRect& uv, Colour32 colour);
};

// The base angle of radial wipes, in degrees, and the sweep below which start and end count as
// equal (the wipe then shows a one-degree sliver).
constexpr float kArcBaseAngle = -90.0f;
constexpr float kArcSameAngle = 0.001f;

// The interface material service of an environment: the material drawn for a blend index.
class InterfaceMaterialService {
public:
    virtual ~InterfaceMaterialService() = default;
    virtual MaterialInstance* material_for_blend(int32_t blend) = 0;
};

// The well-known names under which an environment holds what the list draws with.
constexpr const char* kDrawListRenderDeviceName = "gfx";
constexpr const char* kDrawListMaterialServiceName = "ui_materials";
constexpr const char* kDrawListTextServiceName = "textlayout";

class DrawList2D {
public:
    // Looks the render device, the material service and the text service up in the environment
    // (absent ones stay null) and makes room for `capacity` elements.
    DrawList2D(ServiceRegistry* environment, int32_t capacity, int32_t layer);
    DrawList2D(int32_t capacity, int32_t layer) : DrawList2D(nullptr, capacity, layer) {}
    ~DrawList2D();
    DrawList2D(const DrawList2D&) = delete;
    DrawList2D& operator=(const DrawList2D&) = delete;

    void reserve(int32_t n, int32_t layer);
    // Releases every element's texture, empties the list and hides the text batch's runs.
    void clear();
    // A new element at the end that draws `texture` (null for none), its other contents unset; null
    // only when the array cannot grow. The element holds a use of the texture, which clear gives
    // back as it does for every element.
    DrawElement2D* append_element(TextureResource* texture);
    // The new element's index; -1 when the array cannot grow. Shapes 0-3 and 7 are filled, any
    // other gives a 0-vertex element that the flush skips.
    int32_t add_quad(TextureResource* texture, float x, float y, float w, float h, const UvRect& uv, int32_t shape,
                     float cut, Colour32 colour, float alpha, int32_t blend, int32_t draw_flags, float pivot_x,
                     float pivot_y);
    // Shapes 4-6 with two cut sizes; other shapes give a 0-vertex element. Draw flags are 0.
    int32_t add_shaped_quad(TextureResource* texture, float x, float y, float w, float h, const UvRect& uv, int32_t shape,
                            float cut1, float cut2, Colour32 colour, float alpha, int32_t blend);
    int32_t add_arc(TextureResource* texture, float cx, float cy, float w, float h, float start, float end,
                    const UvRect& uv, Colour32 colour, float alpha, int32_t blend);
    void set_element_alpha(int32_t index, float opacity);
    // Hands one text run to the list's text batch (made on first use), clipped like the list.
    // The font is the slot's measuring record, kept with the run; the style names the face the
    // run's canvas entry lays out with (null: none).
    void add_text_glyphs(const char* text, float x, float y, float size, int32_t font_index, Colour32 colour,
                         const void* font, const char* style, const ScissorStack* scissor);
    // Appends one draw command per element (then the pre-recorded commands) to the buffer's last
    // segment, clipped by the stack's top entry. Without a free segment or text-batch slot, or
    // with an empty clip, nothing is drawn. A clip the list pushes is popped again. A list not
    // cleared since its last flush, whose elements, clip, materials, textures, base block and
    // interface sampler are as they were, copies the draws that flush recorded (`replayed`)
    // and draws them from its last upload while the upload ring still holds it. False when the
    // buffer's arena has no room for the draws (no chunk for them can be had): the flush is
    // dropped as a full buffer's is, and nothing of it stays in the buffer.
    bool flush(const char* tag, ScissorStack* scissor, DrawBuffer* buffer);
    bool flush(ScissorStack* scissor, DrawBuffer* buffer) { return flush(nullptr, scissor, buffer); }

    // A finished command record drawn after the elements by the next flush (which consumes it).
    bool add_command(const uint8_t* command) { return commands.push(command); }
    int32_t command_count() const { return commands.count; }
    int32_t element_count() const { return elements.count; }
    DrawElement2D& element(int32_t i) const { return elements.as<DrawElement2D>(i); }

    uint8_t begins_segment = 0;
    // Set by the interface services that add to the list (the list itself never clears it).
    uint8_t changed = 0;
    InterfaceMaterialService* material_service = nullptr;
    RenderDevice* render_device = nullptr;
    void* text_service = nullptr;
    TextRunBatch* text_batch = nullptr;
    uint8_t owns_text_batch = 0;  // the list made the batch and holds it (TextRunBatch::drop)
    RenderSystem* render_system;
    int32_t clip[4] = {};
    uint8_t clip_enabled = 0;
    DynArray<sizeof(DrawElement2D)> elements;
    int32_t draw_counter = 0;
    int32_t layer = 0;
    DynArray8 commands;    // const uint8_t* pre-recorded command records
    uint32_t refused = 0;  // flushes dropped for want of a segment, its memory or a text-batch slot
    uint32_t skipped = 0;  // elements not drawn: nothing to upload into, or no program
    uint32_t replayed = 0;  // flushes that drew from the commands kept from an earlier flush

private:
    // What a flush recorded, kept so that a later flush with the same elements, clip, base block,
    // materials, textures and interface globals copies the commands instead of recording them.
    struct KeptFlush;
    KeptFlush* kept_ = nullptr;
    // The recorder the flush writes its draws with, kept between flushes so that its stream
    // table is allocated once per list instead of once per frame; made on first use.
    CommandList* recorder_ = nullptr;
    CommandList& recorder(RenderDevice* device, DrawBuffer* buffer);
    int32_t append(TextureResource* texture, float alpha, int32_t blend, int32_t draw_flags, DrawElement2D** out);
};

// Writes the vertices of a quad shape (0-7) with cuts e and f; returns the vertex count (0 for
// an unknown shape). The angle turns shape 0 about the pivot.
int32_t draw2d_fill_shape(Vertex2D* out, int32_t shape, float x, float y, float w, float h, const UvRect& uv, float e,
                          float f, float angle, float pivot_x, float pivot_y);
