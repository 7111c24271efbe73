/*
 * Builds the framework type records for the slot and caption items, and holds the item methods
 * that their header leaves undefined. A macro writes one type() per class: the record is cached in
 * a static, names its base type and lists the members the framework can reach by name.
 * Registration objects at the end hand each type() to the framework. Caption setters change the
 * string or number first and then raise the change under the same member name that was registered.
 */
#include "ui/viewmodels/slot_items.h"

#include <cstring>

#include "ui/viewmodels/list_items.h"
#include "ui/viewmodels/section_models.h"

// The body argument runs inside the lambda, so it must call the context c, and it stays empty for
// classes that add no members. Commas in it must sit inside parentheses, otherwise the
// preprocessor takes them as separators between macro arguments. Each expansion has its own
// s_type, so every class caches its own record.
#define SLOT_ITEM_TYPE(Class, Name, Base, body)                                                  \
    FwType* Class::type() {                                                                      \
        static FwType* s_type;                                                                   \
        return fw_type_cached(s_type, Name, fw_type_factory_class, [](FwTypeInitContext* c) {   \
            c->set_base(Base::type());                                                           \
            body                                                                                 \
        });                                                                                      \
    }

// The registered name is not always the class name: the placeholder, blank and marker items go by
// SlotItemTypeA, B and C. Accessor records go through a getter and setter, while field records
// give the offset of the string inside the object, so moving such a field is fine but changing its
// type is not.
SLOT_ITEM_TYPE(SlotItem, "SlotItem", NotifyingObject, )
SLOT_ITEM_TYPE(SlotPlaceholderItem, "SlotItemTypeA", SlotItem, )
SLOT_ITEM_TYPE(BlankSlotItem, "SlotItemTypeB", SlotItem, )
SLOT_ITEM_TYPE(MarkerSlotItem, "SlotItemTypeC", SlotItem, )
SLOT_ITEM_TYPE(NumberSlotItem, "NumberSlotItem", SlotItem,
               FwMemberRecord::add_accessor(c, FwMemberKind::kIntAccessor, kValueMember,
                                            fw_getter<&NumberSlotItem::get_value>(),
                                            fw_setter<&NumberSlotItem::set_value>());)
SLOT_ITEM_TYPE(TextSlotItem, "TextSlotItem", SlotItem,
               FwMemberRecord::add_field(c, FwMemberKind::kStringField, kTextMember,
                                         fw_field_offset(&TextSlotItem::text));)
SLOT_ITEM_TYPE(CountedTextSlotItem, "CountedTextSlotItem", SlotItem,
               FwMemberRecord::add_accessor(c, FwMemberKind::kIntAccessor, kValueMember,
                                            fw_getter<&CountedTextSlotItem::get_count>(),
                                            fw_setter<&CountedTextSlotItem::set_count>());
               FwMemberRecord::add_field(c, FwMemberKind::kStringField, kTextMember,
                                         fw_field_offset(&CountedTextSlotItem::text));)

TextSlotItem::TextSlotItem(const char* t, bool f) : flag(f) { list_item_set_text(&text, t); }

// The cast is unchecked, which is why callers must compare kind codes first.
// CountedTextSlotItem::equals runs this comparison before it looks at the count.
bool TextSlotItem::equals(const SlotItem* other) const {
    const TextSlotItem* o = static_cast<const TextSlotItem*>(other);
    // Equal lengths are required before memcmp, so the compare stays inside both strings: "12"
    // against "123" ends here with 2 != 3.
    if (o->text.length != text.length) return false;
    // Two items with the same text still differ when one takes a slot of its own and the other is
    // inserted as an extra slot.
    return std::memcmp(o->text.data(), text.data(), text.length) == 0 && o->flag == flag;
}

// ---- caption items ------------------------------------------------------------------------------

SLOT_ITEM_TYPE(CaptionItem, "CaptionItem", NotifyingObject,
               FwMemberRecord::add_accessor(c, FwMemberKind::kStringAccessor, kTextMember,
                                            fw_getter<&CaptionItem::get_caption_text>(),
                                            fw_setter<&CaptionItem::set_caption_text>());
               FwMemberRecord::add_accessor(c, FwMemberKind::kStringAccessor, kKeyMember,
                                            fw_getter<&CaptionItem::get_caption_key>(),
                                            fw_setter<&CaptionItem::set_caption_key>());)
SLOT_ITEM_TYPE(CaptionItemAlt, "CaptionItemAlt", CaptionItem, )
SLOT_ITEM_TYPE(CaptionChoiceItem, "CaptionChoiceItem", CaptionItemAlt,
               FwMemberRecord::add_accessor(c, FwMemberKind::kIntAccessor, kChoiceMember,
                                            fw_getter<&CaptionChoiceItem::get_choice>(),
                                            fw_setter<&CaptionChoiceItem::set_choice>(),
                                            reflected_enum_type(kThirteenValueEnum));)
#undef SLOT_ITEM_TYPE

CaptionItem::CaptionItem(const char* key, const char* text) {
    // Fills the strings without passing the item itself, unlike the setters below, which need it
    // to raise a change.
    list_item_set_text(&caption_key, key);
    list_item_set_text(&caption_text, text);
}

// The member name passed here has to be the one the type record registers for this string, since
// listeners are told of the change by that name.
void CaptionItem::set_caption_text(const char* t) { view_model_assign_text(this, &caption_text, t, kTextMember); }
void CaptionItem::set_caption_key(const char* k) { view_model_assign_text(this, &caption_key, k, kKeyMember); }

// Stores before notifying, so a listener that reads the choice back gets the new value. Setting
// the same value again notifies again.
void CaptionChoiceItem::set_choice(int32_t c) {
    choice = c;
    fw_notify_property_changed(this, kChoiceMember);
}

namespace {
// The class name is pasted into the object's name, giving each registration a distinct static such
// as s_SlotItem_type.
#define SLOT_ITEM_REGISTRATION(Class) const FwTypeRegistration s_##Class##_type([] { Class::type(); });
// The order of these lines does not have to follow inheritance, because each type's init callback
// asks for its base's type() itself.
SLOT_ITEM_REGISTRATION(SlotItem)
SLOT_ITEM_REGISTRATION(SlotPlaceholderItem)
SLOT_ITEM_REGISTRATION(BlankSlotItem)
SLOT_ITEM_REGISTRATION(MarkerSlotItem)
SLOT_ITEM_REGISTRATION(NumberSlotItem)
SLOT_ITEM_REGISTRATION(TextSlotItem)
SLOT_ITEM_REGISTRATION(CountedTextSlotItem)
SLOT_ITEM_REGISTRATION(CaptionItem)
SLOT_ITEM_REGISTRATION(CaptionItemAlt)
SLOT_ITEM_REGISTRATION(CaptionChoiceItem)
#undef SLOT_ITEM_REGISTRATION
}  // namespace
