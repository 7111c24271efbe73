#pragma once
// The text block: a framed panel with a header band holding a title and a body below it that
// shows either wrapped text or an image. Its height follows the content (the body text's laid-out
// height or the image height, plus paddings), so scripts lay it out after setting the texts.
#include <cstdint>

#include "ui/core/text_line_list.h"
#include "ui/core/ui_node.h"

class NamedResourceHandle;
class NamedResourceService;

// The block's constants: the title's padding beside its text, the share of the node width the body
// wraps to, how far the frame reaches below the content (in frame margins), the gap between the
// header band and the body background, and the colour the frame and the image are drawn in.
constexpr float kTextBlockTitlePadding = 32.0f;
constexpr float kTextBlockBodyWidthFactor = 0.9f;
constexpr float kTextBlockFrameFactor = 2.0f;
constexpr float kTextBlockHeaderGap = 4.0f;
constexpr Colour32 kTextBlockFrameColour{255, 255, 255, 255};
constexpr int32_t kTextBlockTitleFont = 16;
constexpr int32_t kTextBlockBodyFont = 24;
constexpr int32_t kTextBlockTitleStyle = 41;
constexpr int32_t kTextBlockBodyStyle = 206;
// The atlas entry whose width the frame sprite width reports.
constexpr int32_t kTextBlockFrameSprite = 77;

enum UiTextBlockAlign : uint8_t { kTextBlockLeft = 0, kTextBlockRight = 1, kTextBlockCentred = 2 };
constexpr int32_t kTextBlockAlignCount = 3;

class UiTextBlock : public UiNode {
public:
    UiTextBlock();
    explicit UiTextBlock(UiEnvironment* environment);
    ~UiTextBlock() override;

    // With fit the title keeps its text and the title width grows to it; without, the text is
    // wrapped to the current title width.
    void set_title(const char* text, bool fit);
    void set_text(const char* text);
    void set_text_align(uint8_t align);
    // Each value's low byte, c0 the lowest byte of the colour word; the body then uses it.
    void set_text_colour(int32_t c0, int32_t c1, int32_t c2, int32_t c3);
    // The named image replaces the body text (null service or unknown name: no image).
    void set_body_image(const char* name, float height);
    float body_width() const;
    float height() override;
    float content_height() { return height() - outer_padding - extra_height; }
    float frame_sprite_width() const;
    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;
    void dispose() override;

    TextLineList body_lines;
    NameHandle* title = nullptr;
    NamedResourceService* resources = nullptr;
    NamedResourceHandle* image = nullptr;  // one reference
    uint32_t text_colour = 0xFFFFFFFFu;
    float body_text_height = 0.0f;
    float body_padding = 42.0f;
    float title_width = 224.0f;
    float image_height = 0.0f;
    float image_padding = 32.0f;
    float extra_height = 0.0f;
    float outer_padding = 12.0f;
    float header_height = 48.0f;
    float frame_margin = 10.0f;
    float title_offset_y = 0.0f;
    float title_band_height = 48.0f;
    float body_gap = 20.0f;
    float title_scale = 1.0f;
    int32_t image_blend = 0;
    uint8_t show_frame = 1;
    uint8_t use_text_colour = 0;
    uint8_t alignment = kTextBlockCentred;

private:
    void release_image();
};

extern LuaBoundClass g_ui_text_block_class;
extern LuaBoundClass g_ui_text_block_align_enum;
