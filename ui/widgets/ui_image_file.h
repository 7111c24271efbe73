#pragma once
// The picture node: one texture (a named texture resource, or a JPEG file read from disk and made
// into a texture named by its path), drawn whole (optionally fitted into the box) or as a row of
// frames, each a rectangle of the texture with its own size and rotation.
#include <cstdint>
#include <vector>

#include "platform/text/ui_values.h"
#include "ui/core/ui_node.h"
#include "ui/widgets/ui_widget_constants.h"

class NamedResourceHandle;
class NamedResourceService;
class VectorRenderer;
struct GraphicItem;

struct ImageFrame {
    float u_left, v_top, u_right, v_bottom;
    float width, height;  // pixels; negative: the texture's size once it is ready
    float rotation;
};

class UiImageFile : public UiNode {
public:
    UiImageFile() = default;
    explicit UiImageFile(UiEnvironment* environment);
    ~UiImageFile() override;

    // The named texture in place of the current one (not yet seen ready); no invalidation. With a
    // graphic, the render target the vector renderer draws that graphic into (made when missing)
    // instead; without a renderer, or when it has no room for another target, no texture.
    void load(const char* name, GraphicItem* graphic = nullptr);
    // Decodes the JPEG file into a new texture named by the path; a file that cannot be opened or
    // decoded keeps the current texture. True when a texture is set afterwards.
    bool load_file(const char* path);
    void release_image();
    void drop_texture();
    // Takes one reference to the handle.
    void set_image(NamedResourceHandle* handle);

    void add_frame(float width, float height, float rotation, float u_left, float v_top, float u_right, float v_bottom);
    // A frame of the node's base size and world rotation.
    void add_frame_uv(float u_left, float v_top, float u_right, float v_bottom);
    void set_frame_uv(float u_left, float v_top, float u_right, float v_bottom);
    // A spacer: the whole texture, height 0 (never drawn), only moving the frames after it.
    void add_frame_width(float width);
    void clear_frames();
    void set_colour_style(int32_t id);
    // The widths of frames first..last (0-based), clamped to the frames; 0 when first > last.
    float frames_width(int32_t first, int32_t last) const;
    bool is_ready() const;
    // A texture-pixel rectangle {x, y, w, h} as the single frame's UVs (mirrored when asked); kept
    // until the texture's size is known when it is not yet ready.
    void set_pixel_rect(const float rect[4], bool mirror);

    void update(float dt) override;
    void dispose() override;
    float width() override;
    float height() override;
    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;
    int32_t on_pointer(lua_State* L, const PointerEventState* state) override;

    std::vector<ImageFrame> frames;
    NamedResourceService* textures = nullptr;
    VectorRenderer* vector_renderer = nullptr;
    NamedResourceHandle* image = nullptr;
    Colour32 colour = kUiDefaultColour;
    int32_t blend = 0;
    uint8_t pressed = 0;
    uint8_t reverse = 0;
    uint8_t flip_v = 0;
    uint8_t fit = 0;
    uint8_t sizes_pending = 0;
    uint8_t ready_seen = 0;
    uint8_t render_flag_a = 0;
    uint8_t render_flag_b = 0;
    // A pixel rectangle waiting for the texture's size (see set_pixel_rect).
    uint8_t rect_pending = 0;
    uint8_t rect_mirror = 0;
    float pending_rect[4] = {};

private:
    void apply_ready_texture();
};

extern LuaBoundClass g_ui_image_file_class;
