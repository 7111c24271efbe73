#pragma once
// The entry list: one framed entry per row, each with a texture and four texts, filled from entry
// tables through a filter on their `filter_value`, moved a page edge at a time.
#include <cstdint>
#include <memory>
#include <vector>

#include "script/binding/named_resource_service.h"
#include "ui/elements/grid_list.h"

// Layout lengths, smallest first, and the text scales of the second and third lines.
constexpr float kEntryCellPadding = 16.0f;
constexpr float kEntryIconOffset = 20.0f;
constexpr float kEntryTextInset = 24.0f;
constexpr float kEntryTextX = 30.0f;
constexpr float kEntryNoteY = 48.0f;
constexpr float kEntryBottomInset = 60.0f;
constexpr float kEntryTextSizeB = 1.2f;
constexpr float kEntryTextSizeC = 1.3f;
constexpr float kEntryIconScale = 1.0f;

// Which entries a load takes: those whose filter value equals `filter_value`, or all for -1.
struct UiEntryFilter {
    UiEntryFilter();
    UiEntryFilter(const UiEntryFilter& other);
    UiEntryFilter& operator=(const UiEntryFilter& other);
    ~UiEntryFilter();

    NameHandle* name;
    int32_t filter_value = 0;
    uint8_t flag_a = 1, flag_b = 1;
};

struct UiEntryListItem {
    UiEntryListItem();
    ~UiEntryListItem();
    UiEntryListItem(const UiEntryListItem&) = delete;
    UiEntryListItem& operator=(const UiEntryListItem&) = delete;

    int32_t id = 0;
    NamedResourceHandle* texture = nullptr;  // owned reference
    uint8_t wants_texture = 0;               // a texture name was given
    NameHandle* line[4];
};

class UiEntryList : public UiGridList {
public:
    UiEntryList() = default;
    explicit UiEntryList(UiEnvironment* environment);
    ~UiEntryList() override;

    int32_t item_count() override { return static_cast<int32_t>(entries.size()); }
    // One entry per row, whatever columns the list view holds.
    int32_t grid_columns() override { return 1; }
    bool move_rows(int32_t delta) override;
    void dispose() override;
    void draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) override;

    void clear();
    // The texture name may be null or empty (no texture).
    UiEntryListItem* add_entry(int32_t id, const NameHandle* texture_name, NameHandle* const lines[4]);
    UiEntryListItem* entry(int32_t index);
    void finish_load();

    std::vector<std::unique_ptr<UiEntryListItem>> entries;
    uint8_t extra_flag = 0;
    NameHandle* extra_name_a = nullptr;  // owned
    NameHandle* extra_name_b = nullptr;  // owned
};

extern LuaBoundClass g_ui_entry_filter_class;
extern LuaBoundClass g_entry_list_kind_enum;
extern LuaBoundClass g_ui_entry_list_item_class;
extern LuaBoundClass g_ui_entry_list_class;
