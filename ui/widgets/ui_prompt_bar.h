#pragma once
// The input prompt bar: the inline icon of an input action followed by a short text, one group
// packed from the left edge and one from the right. Scripts submit the prompts they want every
// frame; new prompts fade in where they belong, moved ones slide, ones no longer submitted fade
// out and go. A click on a clickable prompt hands its action back to the script.
#include <cstdint>
#include <vector>

#include "platform/text/ui_values.h"
#include "script/binding/name_handle.h"
#include "ui/core/ui_node.h"

// Slide time and the ease-out curve's constants (c1 = 1 / T, c2 = 1 / T^2), full alpha, the text
// font slot and size, the icon height the row is centred on, the prompt text colour and the
// bar's node name.
constexpr float kPromptSlideSeconds = 0.25f;
constexpr float kPromptCurveC1 = 1.0f / kPromptSlideSeconds;
constexpr float kPromptCurveC2 = 1.0f / (kPromptSlideSeconds * kPromptSlideSeconds);
constexpr float kPromptFullAlpha = 1.0f;
constexpr int32_t kPromptFont = 22;
constexpr float kPromptTextSize = 1.0f;
constexpr float kPromptIconHeight = 32.0f;
constexpr Colour32 kPromptTextColour{255, 255, 255, 255};
constexpr const char* kPromptBarName = "PromptBar";

struct PromptRequest {
    NameHandle* text;  // one reference
    float icon_width, icon_height;
    float text_width;
    int32_t order;
    uint8_t action;
    uint8_t icon;
    uint8_t clickable;
    uint8_t flag_b;
};

struct ShownPrompt : PromptRequest {
    float target, current, start, time, alpha;
    uint8_t present, hovered, hovered_seen;
};

class UiPromptBar : public UiNode {
public:
    UiPromptBar() = default;
    explicit UiPromptBar(UiEnvironment* environment);
    ~UiPromptBar() override;

    // Order < 0 (not given): the request's index. Sorted by order after appending.
    void add_request(std::vector<PromptRequest>& requests, uint8_t action, const char* text, int32_t order,
                     bool clickable, bool flag_b);
    // Matches the shown prompts to the requests, places, slides and fades them; true on a change.
    bool sync(std::vector<ShownPrompt>& shown, const std::vector<PromptRequest>& requests, bool forward, float dt);
    void clear_shown();
    float extent(const PromptRequest& p);

    void update(float dt) override;
    float width() override;
    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;
    int32_t on_pointer(lua_State* L, const PointerEventState* state) override;

    std::vector<PromptRequest> left_requests, right_requests;
    std::vector<ShownPrompt> left_shown, right_shown;
    Colour32 text_colour{255, 255, 255, 255};
    float extra_scale = 1.0f;
    float margin = 12.0f;
    float icon_gap = 4.0f;
    float spacing = 20.0f;
    float fade_speed = 5.0f;
    uint8_t use_text_colour = 0;
    uint8_t instant_clear = 0;
    float x_offset_bar = 0.0f;  // the script's `x_offset`: moves both groups as drawn and hit

private:
    // True when the group takes the event; hovered flags follow the pointer.
    bool test_group(lua_State* L, std::vector<ShownPrompt>& shown, float base, const PointerEventState* s);
    static void release_requests(std::vector<PromptRequest>& requests);
};

extern LuaBoundClass g_ui_prompt_bar_class;
