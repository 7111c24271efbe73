#pragma once
// A node whose subtree is drawn into a texture instead of the screen: each frame its children
// render through the node's own draw buffer into the target texture, with an orthographic view
// over the texture's pixel size held in an immutable constant buffer. The node itself draws
// nothing, and without a target it draws nothing at all.
#include <cstdint>

#include "platform/render/render_target_binding.h"
#include "render/render_device.h"
#include "ui/core/ui_node.h"

class TextureResource;
struct RenderStateBlock;

// Block size of the canvas's draw buffer and byte size of its view constants.
constexpr int32_t kCanvasDrawBlock = 8192;
constexpr uint32_t kCanvasViewBytes = 240;
// Constant-buffer flags of the view: a GPU buffer with initial data and no CPU access.
constexpr uint32_t kCanvasViewFlags = 4;

class UiTextureCanvas : public UiNode {
public:
    UiTextureCanvas() = default;
    explicit UiTextureCanvas(UiEnvironment* environment);
    ~UiTextureCanvas() override;

    // Replaces the target (one reference held) and builds its view; upright false flips the
    // picture top to bottom. False, with no target kept, when the texture is missing or has no
    // size, or the device refuses the view's buffer.
    bool set_target(TextureResource* texture, bool upright);
    void draw(ScissorStack* scissor, DrawBuffer* buffer) override;
    // Disposed while it draws (by a child's handler), the canvas keeps its draw buffer and its
    // target until the draw returns, which then flushes nothing and releases them.
    void dispose() override;
    // True while its subtree draws through its buffer: the target cannot change meanwhile.
    bool drawing() const { return drawing_ > 0; }

    TextureResource* target = nullptr;
    RenderStateBlock* view_binding = nullptr;
    ConstantBufferHandle view_constants = kNoConstantBuffer;
    DrawBuffer* draw_buffer = nullptr;

private:
    // The target, its constant buffer and its state block released (the draw buffer stays).
    void release_target();
    RenderDevice* device() const;

    TextureImageOwner image_owner_{};
    TextureImage image_{};
    int32_t drawing_ = 0;         // draws under way (a handler may draw the canvas again)
    uint8_t dispose_pending_ = 0;  // disposed during a draw: the buffer and target go as it ends
};

extern LuaBoundClass g_ui_texture_canvas_class;
