/*
 * Keeps a row of slot items that can be resized, filled one item at a time at a cursor, or rebuilt
 * from a table of records, and describes it to the interface's type system. The two commands end
 * in the same `set_count` and `add_item` that direct callers use. `set_count` puts the cursor back
 * to -1 and `add_item` moves it on; `sync_from_table` reads `slot_count` but leaves both as they
 * are. New items carry a creation reference, which `add_item` takes over and the other two release
 * themselves.
 */
#include "ui/viewmodels/holder_list.h"

#include <cstdint>

#include "objects/core/fw_assert.h"
#include "ui/viewmodels/list_items.h"
#include "ui/viewmodels/section_models.h"

namespace {
constexpr const char kListFile[] = "ui/viewmodels/holder_list.cpp";
// Passed on with a failed index check: the first by `replace` and `remove`, the second by
// `add_item` when its insert position is out of range.
constexpr int32_t kCollectionIndexLine = 52;
constexpr int32_t kCollectionInsertLine = 44;

template <typename T, typename... A>
SlotItem* new_item(A&&... args) {
    return fw_new<T>(static_cast<A&&>(args)...);
}

template <void (ViewModelList::*Handler)(FwObject*)>
void build_command(ViewModelList* list, FwPtr<FwCommand>& slot) {
    // Adopting takes over the creation reference, so no release follows.
    FwPtr<FwCommand> created = FwPtr<FwCommand>::adopt(fw_new<FwCommand>(FwCommandDelegate::member<Handler>(list)));
    slot.move_assign(created);
}
}  // namespace

// ---- holder -------------------------------------------------------------------------------------

ViewModelHolder::ViewModelHolder() { fw_publish(items, fw_new<CaptionItemCollection>()); }
ViewModelHolder::~ViewModelHolder() { items.reset(); }

FwType* ViewModelHolder::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "ViewModelHolder", fw_type_factory_class, [](FwTypeInitContext* c) {
        c->set_base(NotifyingObject::type());
        // The setter is empty, so the interface can read the collection but not put another in its
        // place.
        FwMemberRecord::add_accessor(c, FwMemberKind::kObjectAccessor, kCaptionItemsMember,
                                     fw_getter<&ViewModelHolder::get_caption_items>(), {},
                                     fw_type_generic(0, FwCollection::type()));
    });
}

// ---- record table -------------------------------------------------------------------------------

bool SlotRecordTable::add(int32_t selector, int32_t spare, int32_t kind, int32_t first, int32_t second) {
    // `count` and `capacity` are public fields, so neither is relied on alone: a negative count
    // would write before the array, and a raised capacity would write past its end.
    if (count < 0 || count >= capacity || count >= kCapacity) return false;
    records[count] = SlotRecord{selector, spare, kind, first, second};
    count += 1;
    return true;
}

// Only the low byte of `selector` and `kind` counts. Selector 0 or 1 gives a number or text item,
// and everything else a marker, so -1 (byte 255) is a marker. A kind outside 1 to 4 gives a number
// item showing `second`.
SlotItem* make_slot_item_from_record(int32_t selector, int32_t, int32_t kind, int32_t first, int32_t second) {
    if (static_cast<uint8_t>(selector) > 1) return new_item<MarkerSlotItem>();
    const uint8_t k = static_cast<uint8_t>(kind);
    if (k < 1 || k > 4) return new_item<NumberSlotItem>(second);
    // Kinds 1 and 2 count the difference, kinds 3 and 4 take `second` as it is and set the flag.
    // Kind 2 with first 3 and second 10 gives a counted item of 7 with text T2; with first 10 and
    // second 10 the count is 0, so it becomes a plain text item.
    const int32_t count = k <= 2 ? second - first : second;
    const bool flag = k >= 3;
    const char* text = ViewModelList::kKindTexts[k - 1];
    if (count > 0) return new_item<CountedTextSlotItem>(count, text, flag);
    return new_item<TextSlotItem>(text, flag);
}

// ---- list ---------------------------------------------------------------------------------------

ViewModelList::ViewModelList() {
    list_item_set_text(&item_text, kKindTexts[0]);
    fw_publish(slot_items, fw_new<SlotItemCollection>());
    build_command<&ViewModelList::on_set_count_command>(this, set_count_command);
    build_command<&ViewModelList::on_add_item_command>(this, add_item_command);
}

ViewModelList::~ViewModelList() {
    add_item_command.reset();
    set_count_command.reset();
    slot_items.reset();
}

FwType* ViewModelList::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "ViewModelList", fw_type_factory_class, [](FwTypeInitContext* c) {
        c->set_base(NotifyingObject::type());
        using L = ViewModelList;
        // The row and the two commands are registered by field offset and read straight from the
        // object. Kind, number and text go through accessors, so a write from the interface also
        // raises the change notification.
        FwMemberRecord::add_field(c, FwMemberKind::kObjectField, kSlotItemsMember, fw_field_offset(&L::slot_items),
                                  fw_type_generic(0, FwCollection::type()));
        FwMemberRecord::add_accessor(c, FwMemberKind::kIntAccessor, kItemKindMember, fw_getter<&L::get_item_kind>(),
                                     fw_setter<&L::set_item_kind>());
        FwMemberRecord::add_accessor(c, FwMemberKind::kIntAccessor, kItemNumberMember,
                                     fw_getter<&L::get_item_number>(), fw_setter<&L::set_item_number>());
        FwMemberRecord::add_accessor(c, FwMemberKind::kStringAccessor, kItemTextMember,
                                     fw_getter<&L::get_item_text>(), fw_setter<&L::set_item_text>());
        FwMemberRecord::add_field(c, FwMemberKind::kObjectField, kSetCountCommandMember,
                                  fw_field_offset(&L::set_count_command), fw_type_command_member());
        FwMemberRecord::add_field(c, FwMemberKind::kObjectField, kAddItemCommandMember,
                                  fw_field_offset(&L::add_item_command), fw_type_command_member());
    });
}

// Notifies even when the value stays the same. The kind takes effect at the next add command,
// which picks the item class by it.
void ViewModelList::set_item_kind(int32_t v) {
    item_kind = v;
    fw_notify_property_changed(this, kItemKindMember);
}
void ViewModelList::set_item_number(int32_t v) {
    item_number = v;
    fw_notify_property_changed(this, kItemNumberMember);
}
void ViewModelList::set_item_text(const char* text) { view_model_assign_text(this, &item_text, text, kItemTextMember); }

// Replacing at or beyond the count is the collection's index report; the item is not stored.
void ViewModelList::replace(uint32_t index, SlotItem* item) {
    // A null item leaves the row alone: when an allocation fails in `sync_from_table`, null
    // arrives here and the old item stays.
    if (!slot_items || !item) return;
    if (index >= slot_items->count()) {
        fw_assert_failed(kListFile, kCollectionIndexLine, 0, "index < count");
        return;
    }
    slot_items->replace_at(index, item);
}

void ViewModelList::remove(uint32_t index) {
    if (!slot_items) return;
    if (index >= slot_items->count()) {
        fw_assert_failed(kListFile, kCollectionIndexLine, 0, "index < count");
        return;
    }
    slot_items->remove_at(index);
}

// Gives every slot a new blank, kept slots included. Going from 2 items to 4 appends two
// placeholders and then replaces all four; going from 4 to 1 removes three from the end and
// replaces the one left.
void ViewModelList::set_count(int32_t n) {
    cursor = -1;
    slot_count = n;
    if (!slot_items) return;
    // A negative count empties the row (the removal stops at index 0).
    const uint32_t target = n > 0 ? static_cast<uint32_t>(n < kMaxSlots ? n : kMaxSlots) : 0;
    while (slot_items->count() < target) {
        SlotItem* placeholder = new_item<SlotPlaceholderItem>();
        if (!placeholder) return;
        slot_items->insert(slot_items->count(), placeholder);
        placeholder->release();
    }
    while (slot_items->count() > target) remove(slot_items->count() - 1);
    for (uint32_t i = 0; i < target; ++i) {
        SlotItem* blank = new_item<BlankSlotItem>();
        // A failed allocation stops here, and the slots from `i` on keep what they held.
        if (!blank) return;
        replace(i, blank);
        blank->release();
    }
}

// First drops the items that give way to any addition, then places the new one by the cursor. With
// five items left and the cursor at -1, a slot-taking item replaces index 0, one that only
// advances the cursor is inserted before index 0, and any other goes to the end. With the cursor
// on the last item, or at -1 in an empty row, the item is appended whatever its class.
void ViewModelList::add_item(SlotItem* item) {
    if (!item) return;
    if (slot_items) {
        // Backwards, so that a removal does not shift the items still to be looked at.
        for (int32_t i = static_cast<int32_t>(slot_items->count()) - 1; i >= 0; --i) {
            SlotItem* present = this->item(static_cast<uint32_t>(i));
            if (present && present->dropped_on_add()) slot_items->remove_at(static_cast<uint32_t>(i));
        }
        const int32_t c = static_cast<int32_t>(slot_items->count());
        const int32_t next = cursor + 1;
        if (cursor == c - 1) {
            slot_items->insert(slot_items->count(), item);
        } else if (item->takes_slot()) {
            replace(static_cast<uint32_t>(next), item);
        } else if (item->advances_cursor()) {
            // The cursor is not tied to the row's length: cursor 3 with 2 items left gives
            // position 4, which is reported instead of inserted.
            if (next < 0 || next > c) {
                fw_assert_failed(kListFile, kCollectionInsertLine, 0, "index <= count");
            } else {
                slot_items->insert(static_cast<uint32_t>(next), item);
            }
        } else {
            slot_items->insert(slot_items->count(), item);
        }
    }
    // Asked before the release, which may destroy an item that the row did not take.
    const bool advances = item->advances_cursor();
    item->release();
    if (advances) cursor += 1;
}

// Records come first, blanks after them. With 5 slots and three records of which two take a slot,
// three blanks follow and the row has 6 items; if it had 8 before, indices 7 and 6 are removed.
void ViewModelList::sync_from_table(const SlotRecordTable& table) {
    if (!slot_items) return;
    const uint32_t initial = slot_items->count();
    // The count is a public field, so it is brought into 0 to 20 before it bounds the reads.
    const int32_t records = table.count < 0 ? 0 : (table.count > SlotRecordTable::kCapacity ? SlotRecordTable::kCapacity : table.count);
    int32_t taken = 0;
    int32_t blanks = 0;
    for (uint32_t i = 0;; ++i) {
        SlotItem* created;
        if (static_cast<int32_t>(i) < records) {
            const SlotRecord& r = table.records[i];
            created = make_slot_item_from_record(r.selector, r.spare, r.kind, r.first, r.second);
            if (created && created->takes_slot()) taken += 1;
        } else {
            // At or above the slot count: with more slot-taking records than slots no blank is added.
            if (taken + blanks >= slot_count) break;
            created = new_item<BlankSlotItem>();
            blanks += 1;
        }
        if (i >= initial) {
            if (created) slot_items->insert(slot_items->count(), created);
        } else {
            SlotItem* present = item(i);
            // `equals` is asked only between items of the same kind code. A match keeps the object
            // already in the row, and the new one is just released.
            const bool keep = created && present && present->kind_code() == created->kind_code() &&
                              present->equals(created);
            if (!keep) replace(i, created);
        }
        if (created) created->release();
    }
    const uint32_t kept = static_cast<uint32_t>(records + blanks);
    if (initial > kept) {
        // From the end down to `kept`, so each index is still valid when its turn comes.
        for (uint32_t i = initial; i-- > kept;) remove(i);
    }
}

void ViewModelList::on_set_count_command(FwObject* parameter) {
    // The type must be exactly the boxed float; any other parameter, null included, leaves the row
    // as it is.
    if (!parameter || parameter->get_type() != fw_type_boxed_float()) return;
    const float x = static_cast<FwBoxedFloat*>(parameter)->value;
    // Rounds half away from zero once the conversion cuts off the fraction: 4.5 becomes 5.0 and
    // gives 5, 4.4 becomes 4.9 and gives 4, -0.4 becomes -0.9 and gives 0.
    const float rounded = x > 0.0f ? x + 0.5f : x - 0.5f;
    // Kept within the slot range before the conversion (a float beyond int32 has no integer).
    int32_t n = 0;
    // A NaN fails all three tests, the last because it is not equal to itself, so `n` stays 0 and
    // the row is emptied.
    if (rounded >= static_cast<float>(kMaxSlots)) n = kMaxSlots;
    else if (rounded <= static_cast<float>(INT32_MIN)) n = INT32_MIN;
    else if (rounded == rounded) n = static_cast<int32_t>(rounded);
    set_count(n);
}

void ViewModelList::on_add_item_command(FwObject*) {
    SlotItem* created = nullptr;
    // These kinds are numbered apart from the record kinds. Kind 2 with number 4 makes a counted
    // text item of 4 without the flag; with number 0 or less it makes a plain text item. An
    // unknown kind adds nothing.
    switch (item_kind) {
        case 0: created = new_item<NumberSlotItem>(item_number); break;
        case 1: created = new_item<MarkerSlotItem>(); break;
        case 2:
        case 3: {
            const bool flag = item_kind == 3;
            if (item_number > 0) created = new_item<CountedTextSlotItem>(item_number, item_text.c_str(), flag);
            else created = new_item<TextSlotItem>(item_text.c_str(), flag);
            break;
        }
        case 4: created = new_item<BlankSlotItem>(); break;
        default: return;
    }
    // No release here, as `add_item` takes the reference over; it also returns at once on null,
    // which covers a failed allocation.
    add_item(created);
}

namespace {
const FwTypeRegistration s_holder_type([] { ViewModelHolder::type(); });
const FwTypeRegistration s_list_type([] { ViewModelList::type(); });
}  // namespace
