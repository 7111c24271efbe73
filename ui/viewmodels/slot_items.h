#pragma once
// The items of the root view model's rows: slot items (one per slot of the slot row; the list
// places them by their answers to five queries) and caption items (a key text and a display text,
// the entries of a caption holder).
#include <cstdint>

#include "objects/core/fw_core.h"

// ---- slot items ---------------------------------------------------------------------------------

// The distinct kind codes of the slot item classes.
enum class SlotItemKind : int32_t { kPlaceholder = 0, kBlank = 1, kMarker = 2, kNumber = 3, kText = 4, kCountedText = 5 };

class SlotItem : public NotifyingObject {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }

    // The member names: the number that one template binds in number and counted text items, and
    // the display text shared with the other text items of the interface.
    static constexpr const char* kValueMember = "Value";
    static constexpr const char* kTextMember = "Text";

    // The item fills the next slot (replacing a blank there).
    virtual bool takes_slot() const { return false; }
    // Placing the item moves the row's cursor on by one.
    virtual bool advances_cursor() const { return false; }
    // The item is removed from the row when the next item is added.
    virtual bool dropped_on_add() const { return false; }
    // Called only for an item of the same kind code.
    virtual bool equals(const SlotItem* other) const {
        (void)other;
        return true;
    }
    virtual SlotItemKind kind_code() const = 0;

protected:
    ~SlotItem() override = default;
};

// Reserves a slot while the row grows; replaced by a blank at once.
class SlotPlaceholderItem final : public SlotItem {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
    SlotItemKind kind_code() const override { return SlotItemKind::kPlaceholder; }
};

// An empty slot.
class BlankSlotItem final : public SlotItem {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
    SlotItemKind kind_code() const override { return SlotItemKind::kBlank; }
};

// A transient marker after the last item: appended, and gone when the next item arrives.
class MarkerSlotItem final : public SlotItem {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
    bool dropped_on_add() const override { return true; }
    SlotItemKind kind_code() const override { return SlotItemKind::kMarker; }
};

class NumberSlotItem final : public SlotItem {
public:
    explicit NumberSlotItem(int32_t v) : value(v) {}
    static FwType* type();
    FwType* get_type() const override { return type(); }
    bool takes_slot() const override { return true; }
    bool advances_cursor() const override { return true; }
    bool equals(const SlotItem* other) const override {
        return static_cast<const NumberSlotItem*>(other)->value == value;
    }
    SlotItemKind kind_code() const override { return SlotItemKind::kNumber; }
    int32_t get_value() const { return value; }
    void set_value(int32_t v) { value = v; }

    int32_t value;
};

// A text in a slot of its own (flag true) or in an extra slot inserted before the next one
// (flag false); it advances the cursor either way.
class TextSlotItem : public SlotItem {
public:
    TextSlotItem(const char* text, bool flag);
    static FwType* type();
    FwType* get_type() const override { return type(); }
    bool takes_slot() const override { return flag; }
    bool advances_cursor() const override { return true; }
    bool equals(const SlotItem* other) const override;
    SlotItemKind kind_code() const override { return SlotItemKind::kText; }

    bool flag;
    FwString23 text;
};

class CountedTextSlotItem final : public TextSlotItem {
public:
    CountedTextSlotItem(int32_t count, const char* text, bool flag) : TextSlotItem(text, flag), count(count) {}
    static FwType* type();
    FwType* get_type() const override { return type(); }
    bool equals(const SlotItem* other) const override {
        return TextSlotItem::equals(other) && static_cast<const CountedTextSlotItem*>(other)->count == count;
    }
    SlotItemKind kind_code() const override { return SlotItemKind::kCountedText; }
    int32_t get_count() const { return count; }
    void set_count(int32_t v) { count = v; }

    int32_t count;
};

// ---- caption items ------------------------------------------------------------------------------

class CaptionItem : public NotifyingObject {
public:
    CaptionItem(const char* key, const char* text);
    static FwType* type();
    FwType* get_type() const override { return type(); }

    static constexpr const char* kTextMember = SlotItem::kTextMember;
    static constexpr const char* kKeyMember = "Key";
    static constexpr const char* kChoiceMember = "Choice";

    // Clear, append, raise (no comparison with the old text).
    void set_caption_text(const char* text);
    void set_caption_key(const char* key);
    const char* get_caption_text() const { return caption_text.c_str(); }
    const char* get_caption_key() const { return caption_key.c_str(); }

    FwString23 caption_key;
    FwString23 caption_text;
};

class CaptionItemAlt : public CaptionItem {
public:
    using CaptionItem::CaptionItem;
    static FwType* type();
    FwType* get_type() const override { return type(); }
};

// The choice is one of thirteen values; it is stored as given (no range check).
class CaptionChoiceItem final : public CaptionItemAlt {
public:
    CaptionChoiceItem(const char* key, const char* text, int32_t c) : CaptionItemAlt(key, text), choice(c) {}
    static FwType* type();
    FwType* get_type() const override { return type(); }
    void set_choice(int32_t c);
    int32_t get_choice() const { return choice; }

    int32_t choice;
};
