#pragma once
// The caption holder (one collection of caption items) and the slot row list (a fixed number of
// slots, a cursor, and two commands through which the interface resizes the row or adds an item),
// with the table of records from which scripts rebuild the row.
#include <cstdint>

#include "objects/core/fw_core.h"
#include "objects/view_model_base.h"
#include "ui/viewmodels/slot_items.h"

// The item-typed collections of the holder and the list; both answer the generic collection type.
class CaptionItemCollection final : public FwCollection {};
class SlotItemCollection final : public FwCollection {};

class ViewModelHolder final : public NotifyingObject {
public:
    ViewModelHolder();
    ~ViewModelHolder() override;
    static FwType* type();
    FwType* get_type() const override { return type(); }
    static constexpr const char* kCaptionItemsMember = "CaptionItems";

    FwCollection* caption_items() const { return items.get(); }
    FwObject* get_caption_items() const { return items.get(); }

    FwPtr<CaptionItemCollection> items;
};

// Up to twenty records of five integers; a record past the capacity is dropped.
struct SlotRecord {
    int32_t selector;
    int32_t spare;
    int32_t kind;
    int32_t first;
    int32_t second;
};
struct SlotRecordTable {
    static constexpr int32_t kCapacity = 20;
    int32_t count = 0;
    int32_t capacity = kCapacity;
    SlotRecord records[kCapacity] = {};

    // Returns false (and stores nothing) when the table is full.
    bool add(int32_t selector, int32_t spare, int32_t kind, int32_t first, int32_t second);
};
static_assert(sizeof(SlotRecord) == 20);
static_assert(sizeof(SlotRecordTable) == 8 + 20 * 20);

// The slot item for one record (creation reference for the caller; null when allocation fails).
SlotItem* make_slot_item_from_record(int32_t selector, int32_t spare, int32_t kind, int32_t first, int32_t second);

class ViewModelList final : public NotifyingObject {
public:
    ViewModelList();
    ~ViewModelList() override;
    static FwType* type();
    FwType* get_type() const override { return type(); }

    // The fixed texts of text items by record kind 1-4 (kind 1's is also the add command's default).
    static constexpr const char* kKindTexts[4] = {"T1", "T2", "T", "T4"};
    // The row's member bears the record's number c name, so one template binds both.
    static constexpr const char* kSlotItemsMember = "NumberC";
    static constexpr const char* kItemKindMember = "ItemKind";
    static constexpr const char* kItemNumberMember = "ItemNumber";
    static constexpr const char* kItemTextMember = "ItemText";
    static constexpr const char* kSetCountCommandMember = "SetCountCommand";
    static constexpr const char* kAddItemCommandMember = "AddItemCommand";

    // The most slots a row holds: a row of the interface shows a handful, and each slot is an
    // object of its own, so a larger count is refused by scripts and capped here.
    static constexpr int32_t kMaxSlots = 1024;
    // n fresh blank slots, cursor -1; a negative n acts as 0, one above kMaxSlots as kMaxSlots.
    void set_count(int32_t n);
    // Places one item at the cursor, taking over the caller's reference.
    void add_item(SlotItem* item);
    // One item per record, then blanks until the slot-taking items and blanks fill the row; items
    // equal to their replacement stay.
    void sync_from_table(const SlotRecordTable& table);
    void on_set_count_command(FwObject* parameter);
    void on_add_item_command(FwObject* parameter);

    void set_item_kind(int32_t v);
    void set_item_number(int32_t v);
    void set_item_text(const char* text);
    int32_t get_item_kind() const { return item_kind; }
    int32_t get_item_number() const { return item_number; }
    const char* get_item_text() const { return item_text.c_str(); }

    FwCollection* items() const { return slot_items.get(); }
    uint32_t count() const { return slot_items ? slot_items->count() : 0; }
    SlotItem* item(uint32_t index) const { return static_cast<SlotItem*>(slot_items ? slot_items->at(index) : nullptr); }

    int32_t slot_count = -1;
    int32_t cursor = -1;
    FwPtr<SlotItemCollection> slot_items;
    int32_t item_kind = 0;
    int32_t item_number = 4;
    FwString23 item_text;
    FwPtr<FwCommand> set_count_command;
    FwPtr<FwCommand> add_item_command;

private:
    void replace(uint32_t index, SlotItem* item);
    void remove(uint32_t index);
};
