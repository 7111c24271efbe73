#pragma once
// The fill rectangle: fills the node's box with a named image repeated at its pixel size, an atlas
// sprite stretched over it, or a solid colour (style or own) in one of the quad shapes.
#include <cstdint>

#include "platform/text/ui_values.h"
#include "ui/core/ui_node.h"
#include "ui/widgets/ui_widget_constants.h"

class NamedResourceHandle;
class NamedResourceService;

class UiFillRect : public UiNode {
public:
    UiFillRect() = default;
    explicit UiFillRect(UiEnvironment* environment);
    ~UiFillRect() override;

    // Finds the named image through the resource service and keeps it in place of the previous
    // one; neither invalidates nor forgets that an earlier image was ready.
    void set_image(const char* name);
    bool is_loaded() const;
    void set_colour(int32_t id) { colour = id; }
    void clear_colour() { colour = kUiNoStyle; }
    void set_pivot(float x, float y) {
        pivot[0] = x;
        pivot[1] = y;
    }
    // Ten steps of the random state, each adding 20 to one of the three low bytes of the own
    // colour (state mod 3), each byte wrapping on its own; alpha never changes.
    void randomise_colour();
    // The sprite to stretch over the box (kUiNoSprite: none). Scripts set it through `sprite_ref`.
    void set_sprite(int32_t id) { sprite = id; }

    void update(float dt) override;
    void dispose() override;
    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;

    float pivot[2] = {kUiCentring, kUiCentring};
    NamedResourceHandle* image = nullptr;
    NamedResourceService* resources = nullptr;
    int32_t random_state = 0;
    // The script's sprite value this fill reads at draw time: a registry reference keeps it alive
    // (-2: none), `sprite_value` points at its number while the reference is held.
    int32_t sprite_ref = -2;
    lua_State* sprite_ref_state = nullptr;
    const int32_t* sprite_value = nullptr;
    int32_t sprite = kUiNoSprite;  // the native-set sprite, used without a script value
    Colour32 custom_colour{255, 255, 255, 255};
    float corner_cut = 0;
    int32_t colour = kUiNoStyle;
    int32_t shape = 0;
    uint8_t image_ready = 0;
    uint8_t separate_batch = 0;

private:
    void drop_sprite_ref();
};

extern LuaBoundClass g_ui_fill_rect_class;
// Pushes the class table of UiFillRect and returns its descriptor (other widgets convert through it).
LuaClassDescriptor* ui_fill_rect_push_class(lua_State* L);
