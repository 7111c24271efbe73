#pragma once
// A button hint list: the view model a screen binds to show which controller buttons do what.
// Items (label, button code, optional script handler) stay ordered by the code's position in a
// fixed order table. Activating an item calls its script handler (through the protected-call
// helper: a script error is reported, not fatal) or, without one, feeds the button's press and
// release into the screen manager's input, so that clicking a hint behaves like pressing it.
#include <cstdint>

#include "objects/core/fw_collection.h"
#include "objects/core/fw_string.h"
#include "objects/view_model_base.h"
#include "script/binding/lua_class.h"
#include "script/binding/script_bound_object.h"

class UiScreenManager;

constexpr int32_t kButtonHintOrderCount = 53;
// The order position of a code (53 when it is not in the table).
int32_t button_hint_order(uint8_t code);
// The framework key a code's activation feeds, or 0 when it has none.
uint32_t button_hint_key(uint8_t code);

class ButtonHintItem final : public FwObject {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
    ~ButtonHintItem() override;
    NameHandle* label = nullptr;
    uint8_t code = 0;
    // 1 while its list's script value keeps the item's handler (under the item's address), else -1.
    int32_t handler = -1;
};

class ButtonHintList final : public ViewModelBase {
public:
    ButtonHintList();
    ~ButtonHintList() override;
    static FwType* type();
    FwType* get_type() const override { return type(); }

    // Inserted before the first item whose code's position is not below the new one's.
    ButtonHintItem* add(const char* label, uint8_t code);
    void clear() { if (items && items->count()) items->clear(); }
    bool is_empty() const { return !items || items->count() == 0; }
    uint32_t count() const { return items ? items->count() : 0; }
    ButtonHintItem* item_at(uint32_t i) const;

    // Notifies (property changed) only when the text changes, unless forced since.
    void set_title(const char* text);
    void set_subtitle(const char* text);
    void set_flag_a(bool v);
    void set_flag_b(bool v);
    void force() { force_flag = 1; }

    // Runs the item's handler, or feeds its key into the input target.
    void activate(lua_State* L, const ButtonHintItem* item);

    FwString23 title;
    FwString23 subtitle;
    uint8_t flag_a = 0;
    uint8_t flag_b = 0;
    uint8_t force_flag = 0;
    FwPtr<FwCollection> items;
    // How many times each notification was raised (for listeners and tests).
    int32_t title_notifications = 0;
    int32_t subtitle_notifications = 0;
};

// The screen manager every hint list feeds (set from scripts).
extern UiScreenManager* g_button_hint_input_target;

extern LuaBoundClass g_button_hint_list_class;
