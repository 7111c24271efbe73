#pragma once
// The attribute panels: the slot list (a player's seven attribute slots with their lock, level and
// progress from the career state) and the picker (the attributes a player may put into one slot).
// Both are grid lists that page their first row and keep their own columns field, which set_grid
// can only lower.
#include <cstdint>
#include <memory>
#include <vector>

#include "game/data/defs/player_data_record.h"
#include "game/data/defs/skill_table.h"
#include "script/binding/named_resource_service.h"
#include "ui/elements/grid_list.h"

class CareerDatabase;

// The attribute definitions: the 74-entry skill definition table (category byte class_a indexes
// the keyed name table, group byte class_b, icon name from byte 24).
using AttributeDefinition = SkillDefinition;

constexpr int32_t kKeyedNameCount = 4;
// The category names of the keys (categories outside the table name nothing).
extern NameHandle* kKeyedNameTable[kKeyedNameCount];
NameHandle* keyed_category_name(int32_t category);

// Four limits per role, by group 0-3; roles outside the table have every group closed.
constexpr int32_t kAttributeRoles = 6;
extern const uint8_t g_attribute_group_limits[kAttributeRoles][4];

constexpr float kAttributeTextInset = 24.0f;
constexpr float kAttributeIconScale = 0.8f;
constexpr float kAttributeIconY = 0.1f;
constexpr float kAttributeBarHeight = 0.15f;

struct UiAttributeSlot {
    UiAttributeSlot();
    virtual ~UiAttributeSlot();
    UiAttributeSlot(const UiAttributeSlot&) = delete;
    UiAttributeSlot& operator=(const UiAttributeSlot&) = delete;

    NameHandle* texts[4];
    const AttributeDefinition* definition = nullptr;
    NamedResourceHandle* texture = nullptr;  // owned
    NameHandle* title;
    NameHandle* title_text;
    NameHandle* description;
    NameHandle* level_text;
    uint8_t attribute = 0;
    int32_t level = 0;
    uint8_t locked = 0;
    uint8_t forced_lock = 0;
    uint8_t unlock_level = 0;
    float progress = 0.0f;
    NameHandle* progress_text;
};

struct UiAttributeChoice {
    UiAttributeChoice();
    virtual ~UiAttributeChoice();
    UiAttributeChoice(const UiAttributeChoice&) = delete;
    UiAttributeChoice& operator=(const UiAttributeChoice&) = delete;

    NameHandle* texts[4];
    const AttributeDefinition* definition = nullptr;
    NamedResourceHandle* picture = nullptr;  // owned
    uint8_t attribute = 0;
    NameHandle* title;
    NameHandle* level_text;
    uint8_t spare = 0;
};

// What the two attribute panels share: the columns field, paging and the list view registration.
class UiAttributeGrid : public UiGridList {
public:
    UiAttributeGrid() = default;
    UiAttributeGrid(UiEnvironment* environment, int32_t columns_field);

    int32_t grid_columns() override { return columns_field; }
    float column_width(int32_t column) override;
    // The list view's columns and visible rows, the columns field lowered to at most `columns`.
    void set_attribute_grid(int32_t columns, int32_t rows);

    uint8_t script_flag = 1;
    int32_t columns_field = 8;
};

class UiAttributeList : public UiAttributeGrid {
public:
    UiAttributeList() = default;
    explicit UiAttributeList(UiEnvironment* environment) : UiAttributeGrid(environment, 8) {}
    ~UiAttributeList() override { clear(); }

    int32_t item_count() override { return static_cast<int32_t>(slots.size()); }
    NameHandle* cell_text(int32_t row, int32_t column_id) override;
    void draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) override;

    void clear();
    void load_slots(const PlayerDataRecord& player, bool lock_first, const CareerDatabase* career);
    UiAttributeSlot* slot(int32_t index);
    UiAttributeSlot* entry_for_script(int32_t index) { return slot(index); }
    bool select_attribute(int32_t id);

    std::vector<std::unique_ptr<UiAttributeSlot>> slots;
};

class UiAttributePicker : public UiAttributeGrid {
public:
    UiAttributePicker() = default;
    explicit UiAttributePicker(UiEnvironment* environment) : UiAttributeGrid(environment, 6) {}
    ~UiAttributePicker() override { entries.clear(); }

    int32_t item_count() override { return static_cast<int32_t>(entries.size()); }
    void draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) override;

    void clear_entries();
    // Lists the attributes the player may put into slot `slot` (0-6; outside holds nothing).
    void load_slots(const PlayerDataRecord& player, int32_t slot, int32_t value, const CareerDatabase* career);
    UiAttributeChoice* entry(int32_t index);
    UiAttributeChoice* entry_for_script(int32_t index) { return entry(index); }
    bool select_attribute(int32_t id);

    std::vector<std::unique_ptr<UiAttributeChoice>> entries;
    uint8_t placeholders_pending = 0;
};

extern LuaBoundClass g_ui_attribute_slot_class;
extern LuaBoundClass g_ui_attribute_list_class;
extern LuaBoundClass g_ui_attribute_picker_class;
