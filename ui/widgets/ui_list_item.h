#pragma once
// One entry of an item list: not a node but a reference-counted, script-visible object with the
// entry's texts, state flags and colours, which draws itself into the list's draw list when the
// list asks. The list owns the layout; item kinds override the drawing and input operations.
#include <cstddef>
#include <cstdint>

#include "platform/text/ui_values.h"
#include "script/binding/name_handle.h"
#include "script/binding/script_bound_object.h"
#include "ui/core/ui_node.h"

class NamedResourceHandle;

// The height of a tall row in list rows.
constexpr float kTallRowFactor = 1.5f;

// What every kind's drawing receives from the list: the row rectangle, the text size, the alpha
// and the list's size hint (the kinds' text inset).
struct UiItemRow {
    UiTargetSize* target;
    DrawList2D* list;
    UiContext* context;
    float x, y, w, h;
    float scale;
    float alpha;
    float inset;
};

class UiListItem : public ScriptBoundObject {
public:
    UiListItem();
    ~UiListItem() override;
    UiListItem(const UiListItem&) = delete;
    UiListItem& operator=(const UiListItem&) = delete;
    static void* operator new(size_t size);
    static void* operator new(size_t, void* memory) { return memory; }
    static void operator delete(void* memory);

    void add_ref() { ++references_; }
    void release();
    int32_t references() const { return references_; }
    void on_script_released() override;
    void adopt_script_reference() { script_owned = 1; }

    // --- operations the list calls
    virtual void release_resources() {}
    virtual bool has_marker() { return false; }
    virtual int32_t rows(bool selected) {
        (void)selected;
        return 1;
    }
    virtual void background_hint() {}
    // True when the row's drawing is final (the list caches only then).
    virtual bool draw(const UiItemRow& row, bool highlighted) {
        (void)row;
        (void)highlighted;
        return true;
    }
    virtual void draw_overlay(const UiItemRow& row, float offset_a, float offset_b, bool highlighted) {
        (void)row;
        (void)offset_a;
        (void)offset_b;
        (void)highlighted;
    }
    virtual void draw_selected_overlay(const UiItemRow& row, float offset_a, float offset_b) {
        (void)row;
        (void)offset_a;
        (void)offset_b;
    }
    // The number of values left on the script stack.
    virtual int32_t handle_input(lua_State* L, const PointerEventState* event, uint8_t* custom_pointer, bool over_this,
                                 const UiItemRow& row);

    // The colour rule of every kind's text.
    Colour32 text_colour(const UiContext* context, bool highlighted) const;

    NameHandle* name;
    NameHandle* detail;
    uint8_t enabled = 1;
    uint8_t offers_action = 0;
    uint8_t shows_arrows = 0;
    uint8_t spare_flag = 0;
    NamedResourceHandle* list_texture_a = nullptr;  // not owned
    NamedResourceHandle* list_texture_b = nullptr;
    uint8_t item_code = 23;
    uint8_t double_height = 0;
    uint8_t tall_row = 0;
    uint8_t dimmed = 0;
    Colour32 custom_colour{255, 255, 255, 255};
    int32_t normal_style = 110;
    int32_t highlight_style = 111;
    int32_t font = 5;
    uint8_t use_custom_colour = 0;
    uint8_t use_own_styles = 0;
    uint8_t script_owned = 0;

private:
    int32_t references_ = 1;
};

// Pushes the item's script value as its most-derived class (nil for null).
void ui_list_item_push(lua_State* L, UiListItem* item);
int ui_list_item_push_callback(lua_State* L, LuaClassDescriptor* d, const void* object);

extern LuaBoundClass g_ui_list_item_class;
