/*
 * Builds the items of a list and registers their framework types. Text items copy their strings in
 * at construction, whereas an image item either creates its image at once from a path or holds a
 * use of a named resource and finishes in update. Two macros generate the repetitive parts: the
 * type() functions with their readable members, and the registration objects that call them. The A
 * and B kinds add no members and get theirs from the base type.
 */
#include "ui/viewmodels/list_items.h"

#include "script/binding/name_handle.h"
#include "ui/viewmodels/section_models.h"

// The text must not be null, since its length is measured first. The bound of 24 matches the
// inline room: 23 characters stay in the temporary, while 24 make it grow to the full length
// before the append. The 23 given to move_assign is the field's own inline capacity, so the field
// must be an FwString23.
void list_item_set_text(FwString* field, const char* text) {
    const uint32_t n = static_cast<uint32_t>(std::strlen(text));
    FwString23 temporary;
    if (n >= 24) temporary.grow(n);
    temporary.append(text, n);
    field->move_assign(temporary, 23);
}

namespace {
void string_field(FwTypeInitContext* c, const char* name, int32_t offset) {
    FwMemberRecord::add_field(c, FwMemberKind::kStringField, name, offset);
}
}  // namespace

// Each expansion has its own s_type, so every class caches a separate type. Commas inside the body
// must sit within parentheses, or the preprocessor would take them for further macro arguments.
#define LIST_ITEM_TYPE(Class, Base, body)                                                        \
    FwType* Class::type() {                                                                      \
        static FwType* s_type;                                                                   \
        return fw_type_cached(s_type, #Class, fw_type_factory_class, [](FwTypeInitContext* c) { \
            c->set_base(Base::type());                                                           \
            body                                                                                 \
        });                                                                                      \
    }

// The order of these lines does not matter for inheritance, because each initialiser asks for its
// base through Base::type(). An empty last argument means the type adds no members.
LIST_ITEM_TYPE(ListItem, NotifyingObject, )
LIST_ITEM_TYPE(TextItem1, ListItem, string_field(c, kTextMember, fw_field_offset(&TextItem1::text));)
LIST_ITEM_TYPE(TextItem2, ListItem, string_field(c, kFirstMember, fw_field_offset(&TextItem2::text1));
               string_field(c, kSecondMember, fw_field_offset(&TextItem2::text2));)
LIST_ITEM_TYPE(TextItem3, ListItem, string_field(c, kFirstMember, fw_field_offset(&TextItem3::text1));
               string_field(c, kSecondMember, fw_field_offset(&TextItem3::text2));
               string_field(c, kThirdMember, fw_field_offset(&TextItem3::text3));)
LIST_ITEM_TYPE(ImageItem, ListItem,
               FwMemberRecord::add_field(c, FwMemberKind::kObjectField, kImageMember,
                                         fw_field_offset(&ImageItem::image), FwImageSource::type());
               FwMemberRecord::add_field(c, FwMemberKind::kFloatField, kValueMember, fw_field_offset(&ImageItem::scale));)
LIST_ITEM_TYPE(ValueItem, ListItem,
               FwMemberRecord::add_field(c, FwMemberKind::kFloatField, kValueMember, fw_field_offset(&ValueItem::value));)
#define LIST_ITEM_KIND_TYPE(Kind, Base) LIST_ITEM_TYPE(Kind, Base, )
LIST_ITEM_KINDS(LIST_ITEM_KIND_TYPE)
#undef LIST_ITEM_KIND_TYPE
#undef LIST_ITEM_TYPE

static_assert(sizeof(FwPtr<FwImageSource>) == sizeof(FwObject*), "the image field member reads the slot as a pointer");

// No handle is stored on this path, so pending_resource stays null and update returns at once.
ImageItem::ImageItem(const char* path, float s) : scale(s) {
    FwText512 temporary(path);
    FwImageSource* created = fw_image_create_from_path(fw_mem_alloc(sizeof(FwImageSource)), temporary);
    fw_publish(image, created);
}

ImageItem::ImageItem(NamedResourceHandle* handle, float s) : pending_resource(handle), scale(s) {
    // This use keeps the handle alive while the item waits, and is given back exactly once: by
    // update after loading, or by the destructor if that never happened. A null handle is accepted
    // and leaves an item without an image.
    if (handle) handle->references += 1;
}

ImageItem::~ImageItem() {
    named_resource_release(pending_resource);
    pending_resource = nullptr;
    image.reset();
}

// Polled each frame until the resource is loaded, then does its work once, as clearing the pointer
// makes later calls return early. The handle is released only after apply_loaded_image has used
// it, and the interned name is dropped as soon as that call is over.
void ImageItem::update(float) {
    if (!pending_resource || !pending_resource->is_loaded()) return;
    NameHandle* name = StringPool::instance().intern(kImageMember);
    apply_loaded_image(this, &image, pending_resource, name);
    name_release_and_clear(name);
    named_resource_release(pending_resource);
    pending_resource = nullptr;
}

namespace {
// Pasting the class name into the variable name gives each registration object a distinct name
// within this namespace.
#define LIST_ITEM_REGISTRATION(Class) const FwTypeRegistration s_##Class##_type([] { Class::type(); });
LIST_ITEM_REGISTRATION(ListItem)
LIST_ITEM_REGISTRATION(TextItem1)
LIST_ITEM_REGISTRATION(TextItem2)
LIST_ITEM_REGISTRATION(TextItem3)
LIST_ITEM_REGISTRATION(ImageItem)
LIST_ITEM_REGISTRATION(ValueItem)
#define LIST_ITEM_KIND_REGISTRATION(Kind, Base) LIST_ITEM_REGISTRATION(Kind)
LIST_ITEM_KINDS(LIST_ITEM_KIND_REGISTRATION)
#undef LIST_ITEM_KIND_REGISTRATION
#undef LIST_ITEM_REGISTRATION
}  // namespace
