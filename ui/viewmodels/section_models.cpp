/*
 * Implements the models behind a section of the view: graded values, the entries and detail built
 * on them, a record, and the section that owns them. Setters store a value and then raise a
 * property-changed notification under the member name that type() declares, so both must use the
 * same constant. A type is built once, base type first, and cached in a static. The section
 * creates its children and puts the detail and entries into collections. Its images arrive later:
 * handles wait as pending until poll_images finds them loaded and turns them into image sources.
 */
#include "ui/viewmodels/section_models.h"

#include <cmath>
#include <cstdio>

#include "objects/fw_script_object.h"

namespace {
// This path and the number below are passed to fw_assert_failed by both detail() and entry(), so a
// failed index check in either reports the same place.
constexpr const char kSectionFile[] = "ui/viewmodels/section_models.cpp";
constexpr int32_t kCollectionIndexLine = 52;

// These are functions rather than constants so that an enumeration type is looked up when a type()
// factory needs it, not while this file's statics are set up.
FwType* five_value_enum() { return reflected_enum_type(kFiveValueEnum); }
FwType* eight_value_enum() { return reflected_enum_type(kEightValueEnum); }
FwType* thirteen_value_enum() { return reflected_enum_type(kThirteenValueEnum); }
FwType* two_value_enum() { return reflected_enum_type(kTwoValueEnum); }

FwMemberRecord* add_text(FwTypeInitContext* c, const char* name, FwMemberFunction get, FwMemberFunction set) {
    return FwMemberRecord::add_accessor(c, FwMemberKind::kStringAccessor, name, get, set);
}
// Without a value type the member is a plain integer; the choice, code and flag members pass their
// enumeration type here.
FwMemberRecord* add_int(FwTypeInitContext* c, const char* name, FwMemberFunction get, FwMemberFunction set,
                        FwType* value_type = nullptr) {
    return FwMemberRecord::add_accessor(c, FwMemberKind::kIntAccessor, name, get, set, value_type);
}
FwMemberRecord* add_float(FwTypeInitContext* c, const char* name, FwMemberFunction get, FwMemberFunction set) {
    return FwMemberRecord::add_accessor(c, FwMemberKind::kFloatAccessor, name, get, set);
}
// An empty setter is the default. The section's record and lists are declared that way, so their
// properties offer a getter alone.
FwMemberRecord* add_object(FwTypeInitContext* c, const char* name, FwType* element, FwMemberFunction get,
                           FwMemberFunction set = {}) {
    return FwMemberRecord::add_accessor(c, FwMemberKind::kObjectAccessor, name, get, set, fw_type_generic(0, element));
}

// Lengths are compared first, so the loop cannot run past either text. Only A to Z are folded,
// whatever the locale; other bytes must match exactly. "Ab" equals "aB".
bool equal_ignoring_ascii_case(const FwString& stored, const char* text) {
    const size_t n = std::strlen(text);
    if (n != stored.length) return false;
    const char* s = stored.data();
    for (size_t i = 0; i < n; ++i) {
        char a = s[i];
        char b = text[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}
}  // namespace

// The notification goes out even if the text did not change. Callers that want silence for an
// equal text must test first, as set_tag_text does.
void view_model_assign_text(NotifyingObject* owner, FwString* field, const char* text, const char* member) {
    // When a caller passes the field's own buffer, clearing it would destroy the text about to be
    // copied. The field then stays as it is.
    if (text != field->data()) {
        field->clear();
        field->append(text);
    }
    fw_notify_property_changed(owner, member);
}

// ---- graded value ------------------------------------------------------------------------------

FwType* ViewModelGradedValue::type() {
    static FwType* s_type;
    // The factory passes the base type before it adds members, so the inherited ones come from
    // NotifyingObject.
    return fw_type_cached(s_type, "ViewModelItem", fw_type_factory_class, [](FwTypeInitContext* c) {
        c->set_base(NotifyingObject::type());
        using G = ViewModelGradedValue;
        add_text(c, kTextMember, fw_getter<&G::get_text>(), fw_setter<&G::set_text>());
        add_float(c, kValueMember, fw_getter<&G::get_value>(), fw_setter<&G::set_value>());
        add_float(c, kSecondValueMember, fw_getter<&G::get_second_value>(), fw_setter<&G::set_second_value>());
        // The level has a getter but no setter because set_value derives it.
        add_int(c, kLevelMember, fw_getter<&G::get_level>(), {}, five_value_enum());
    });
}

void ViewModelGradedValue::set_text(const char* t) { view_model_assign_text(this, &text, t, kTextMember); }

// The level is 0 below kLevel1, 1 from kLevel1, 2 from kLevel2 and 3 from kLevel3, so the limits
// must rise in that order. A value equal to a limit belongs to the higher level. The value is
// announced before the level is worked out, so a listener to that first notification still reads
// the old level.
void ViewModelGradedValue::set_value(float v) {
    value = v;
    fw_notify_property_changed(this, kValueMember);
    // Written as "not >=" so that NaN falls to level 0.
    if (!(v >= kLevel1)) level = 0;
    else if (!(v >= kLevel2)) level = 1;
    else level = v >= kLevel3 ? 3 : 2;
    // Sent on each call, even when the new value falls into the same level as before.
    fw_notify_property_changed(this, kLevelMember);
}

void ViewModelGradedValue::set_second_value(float v) {
    second_value = v;
    fw_notify_property_changed(this, kSecondValueMember);
}

// The value goes last, so by the time the level changes and is announced, the text and the second
// value are already the new ones.
void ViewModelGradedValue::set_all(const char* t, float second, float v) {
    set_text(t);
    set_second_value(second);
    set_value(v);
}

// ---- entry and detail ----------------------------------------------------------------------------

ViewModelEntry::ViewModelEntry() {
    // Gives each figure the one-character blank text. It writes to the fields directly, so no
    // notification is raised during construction.
    for (FwString23& f : figures) f.append(kViewModelBlankText, 1);
}

FwType* ViewModelEntry::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "ViewModelEntry", fw_type_factory_class, [](FwTypeInitContext* c) {
        // The base is the graded value's type, so an entry also offers the text, both values and
        // the level.
        c->set_base(ViewModelGradedValue::type());
        using E = ViewModelEntry;
        // An accessor has no room for an index argument, so each figure gets its own pair of
        // functions with the index as a template argument.
        add_text(c, kFigureMembers[0], fw_getter<&E::figure_text_at<0>>(), fw_setter<&E::set_figure_text_at<0>>());
        add_text(c, kFigureMembers[1], fw_getter<&E::figure_text_at<1>>(), fw_setter<&E::set_figure_text_at<1>>());
        add_text(c, kFigureMembers[2], fw_getter<&E::figure_text_at<2>>(), fw_setter<&E::set_figure_text_at<2>>());
        add_text(c, kFigureMembers[3], fw_getter<&E::figure_text_at<3>>(), fw_setter<&E::set_figure_text_at<3>>());
    });
}

// The same index picks the field and its member name, and it is not checked here. It must lie
// inside figures.
void ViewModelEntry::set_figure_text(int index, const char* text) {
    view_model_assign_text(this, &figures[index], text, kFigureMembers[index]);
}

void ViewModelEntry::set_figure(int index, uint32_t value) {
    // The figure shows the unsigned value's decimal digits.
    char buffer[261];
    // A negative number handed in wraps around: -1 shows as 4294967295. With a 32-bit value the
    // text has at most ten digits, far below the buffer size.
    std::snprintf(buffer, sizeof(buffer), "%u", static_cast<unsigned>(value));
    FwString23 temporary(buffer);
    set_figure_text(index, temporary.c_str());
}

ViewModelDetail::ViewModelDetail() = default;

FwType* ViewModelDetail::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "ViewModelDetail", fw_type_factory_class, [](FwTypeInitContext* c) {
        c->set_base(ViewModelGradedValue::type());
        using D = ViewModelDetail;
// The member list macro calls these once per field. With a field f, get_##f and set_##f name its
// accessors and n is the declared name, so a field added to the list is declared here without
// further code.
#define VM_DECLARE_TEXT(f, n) add_text(c, n, fw_getter<&D::get_##f>(), fw_setter<&D::set_##f>());
#define VM_DECLARE_INT(f, n) add_int(c, n, fw_getter<&D::get_##f>(), fw_setter<&D::set_##f>());
// A code is stored as an integer but declared with the thirteen-value enumeration; flags below use
// the two-value one in the same way.
#define VM_DECLARE_CODE(f, n) add_int(c, n, fw_getter<&D::get_##f>(), fw_setter<&D::set_##f>(), thirteen_value_enum());
#define VM_DECLARE_FLOAT(f, n) add_float(c, n, fw_getter<&D::get_##f>(), fw_setter<&D::set_##f>());
#define VM_DECLARE_FLAG(f, n) add_int(c, n, fw_getter<&D::get_##f>(), fw_setter<&D::set_##f>(), two_value_enum());
        VIEW_MODEL_DETAIL_MEMBERS(VM_DECLARE_TEXT, VM_DECLARE_INT, VM_DECLARE_CODE, VM_DECLARE_FLOAT, VM_DECLARE_FLAG)
#undef VM_DECLARE_CODE
#undef VM_DECLARE_FLAG
    });
}

// Uses up both strings: their storage is freed before returning, so the caller must not count on
// their contents afterwards. Note the crossing: t2 fills group 1 and t1 fills group 2.
void ViewModelDetail::fill_sample(FwString& t1, FwString& t2) {
    set_code_flag(1);
    set_group_1_text(t2.c_str());
    set_group_1_first(5);
    set_group_1_second(124);
    set_group_2_text(t1.c_str());
    set_group_2_first(1);
    set_group_2_second(26);
    set_code_1(2);
    set_code_2(1);
    set_reading(139.5f);
    // kSampleNumber serves as both the second value and the value, and the level follows from it.
    set_all(kSampleText, kSampleNumber, kSampleNumber);
    // Has to come after the setters, which read the texts through pointers into these strings.
    t1.free_storage();
    t2.free_storage();
}

// ---- record ---------------------------------------------------------------------------------------

ViewModelRecord::ViewModelRecord() {
    // Fills the fields directly, without notifications. The explicit lengths must match the texts:
    // 9 characters are taken from kTextEDefault, so a new default needs a new count.
    text_a.append(kViewModelBlankText, 1);
    text_b.append("", 0);
    text_d.append(kViewModelBlankText, 1);
    text_e.append(kTextEDefault, 9);
    text_f.append(kViewModelBlankText, 1);
}

FwType* ViewModelRecord::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "ViewModelRecord", fw_type_factory_class, [](FwTypeInitContext* c) {
        c->set_base(NotifyingObject::type());
        using D = ViewModelRecord;
// The text and integer macros from the detail type are used again here. They refer to the class as
// D, which is why this function also defines D.
#define VM_DECLARE_CHOICE5(f, n) add_int(c, n, fw_getter<&D::get_##f>(), fw_setter<&D::set_##f>(), five_value_enum());
#define VM_DECLARE_CHOICE8(f, n) add_int(c, n, fw_getter<&D::get_##f>(), fw_setter<&D::set_##f>(), eight_value_enum());
        VIEW_MODEL_RECORD_MEMBERS(VM_DECLARE_INT, VM_DECLARE_TEXT, VM_DECLARE_CHOICE5, VM_DECLARE_CHOICE8)
#undef VM_DECLARE_CHOICE5
#undef VM_DECLARE_CHOICE8
    });
}
#undef VM_DECLARE_TEXT
#undef VM_DECLARE_INT
#undef VM_DECLARE_FLOAT

// The arguments go to number_c, number_e and text_c. The other fields set here get fixed values,
// while text_d, text_e and text_f keep what they had.
void ViewModelRecord::fill(int32_t value_c, int32_t value_e, const char* text) {
    set_number_a(0);
    set_number_b(0);
    set_number_c(value_c);
    set_text_a(kViewModelBlankText);
    set_text_b(kFillTextB);
    set_text_c(text);
    set_number_e(value_e);
    set_number_d(5);
    set_choice_a(2);
    set_choice_b(3);
    set_choice_c(0);
}

// ---- section --------------------------------------------------------------------------------------

const char* ViewModelSection::colour_a_member() { return fw_type_name(fw_type_colour_value()); }

ViewModelSection::ViewModelSection() {
    fw_publish(record, fw_new<ViewModelRecord>());
    fw_publish(detail_model, fw_new<ViewModelDetail>());
    fw_publish(detail_list, fw_new<ViewModelDetailCollection>());
    // Inserting at count() appends. The detail becomes item 0, which is where detail() looks for
    // it.
    if (detail_list && detail_model) detail_list->insert(detail_list->count(), detail_model.get());
    fw_publish(entry_0, fw_new<ViewModelEntry>());
    fw_publish(entry_1, fw_new<ViewModelEntry>());
    fw_publish(entry_list, fw_new<ViewModelEntryCollection>());
    if (entry_list) {
        // The order matters: entry_0 goes in first so that entry(0) and entry(1) return the
        // matching objects.
        if (entry_0) entry_list->insert(entry_list->count(), entry_0.get());
        if (entry_1) entry_list->insert(entry_list->count(), entry_1.get());
    }
}

ViewModelSection::~ViewModelSection() {
    image_a.reset();
    record.reset();
    detail_list.reset();
    entry_list.reset();
    // The pending handles are raw pointers that hold counted references, so nothing gives them
    // back automatically. A section destroyed before its images have loaded still owns them.
    named_resource_release(pending_a);
    named_resource_release(pending_b);
    pending_a = pending_b = nullptr;
    entry_1.reset();
    entry_0.reset();
    detail_model.reset();
    image_b.reset();
}

FwType* ViewModelSection::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "ViewModelSection", fw_type_factory_class, [](FwTypeInitContext* c) {
        c->set_base(NotifyingObject::type());
        using S = ViewModelSection;
        add_text(c, kTagTextMember, fw_getter<&S::get_tag_text>(), fw_setter<&S::set_tag_text>());
        add_object(c, kRecordMember, ViewModelRecord::type(), fw_getter<&S::get_record_object>());
        // The name of this member comes from the colour type itself. set_colour_a asks the same
        // function for it, so the declaration and the notification agree.
        FwMemberRecord::add_value_accessor(c, colour_a_member(), new FwColourTraits(), fw_getter<&S::get_colour_a>(),
                                           fw_setter<&S::set_colour_a>());
        FwMemberRecord::add_value_accessor(c, kColourBMember, new FwColourTraits(), fw_getter<&S::get_colour_b>(),
                                           fw_setter<&S::set_colour_b>());
        add_object(c, kImageBMember, FwImageSource::type(), fw_getter<&S::get_image_b>(),
                   fw_setter<&S::set_image_b_object>());
        add_object(c, kImageAMember, FwImageSource::type(), fw_getter<&S::get_image_a>(),
                   fw_setter<&S::set_image_a_object>());
        add_text(c, kTitleTextMember, fw_getter<&S::get_title_text>(), fw_setter<&S::set_title_text>());
        add_object(c, kEntryListMember, FwCollection::type(), fw_getter<&S::get_entry_list>());
        add_object(c, kDetailListMember, FwCollection::type(), fw_getter<&S::get_detail_list>());
    });
}

void ViewModelSection::set_colour_a(const FwColourValue* colour) {
    // The colours are compared byte by byte, and setting an equal one raises no notification.
    if (std::memcmp(colour, &colour_a, sizeof(FwColourValue)) == 0) return;
    colour_a = *colour;
    fw_notify_property_changed(this, colour_a_member());
}

void ViewModelSection::set_colour_b(const FwColourValue* colour) {
    if (std::memcmp(colour, &colour_b, sizeof(FwColourValue)) == 0) return;
    colour_b = *colour;
    fw_notify_property_changed(this, kColourBMember);
}

void ViewModelSection::set_tag_text(const char* text) {
    // A text that differs only in letter case counts as equal and is dropped: with "Tag" stored,
    // setting "TAG" keeps "Tag" and notifies nobody. The title below has no such test.
    if (equal_ignoring_ascii_case(tag_text, text)) return;
    view_model_assign_text(this, &tag_text, text, kTagTextMember);
}

void ViewModelSection::set_title_text(const char* text) {
    view_model_assign_text(this, &title_text, text, kTitleTextMember);
}

// Shared by both image setters. It notifies even when the same image is set again.
void ViewModelSection::set_image(FwPtr<FwImageSource>& slot, FwImageSource* image, const char* member) {
    slot.assign(image);
    fw_notify_property_changed(this, member);
}
void ViewModelSection::set_image_a(FwImageSource* image) { set_image(image_a, image, kImageAMember); }
void ViewModelSection::set_image_b(FwImageSource* image) { set_image(image_b, image, kImageBMember); }

// Replaces both waiting handles at once, so a null means that slot no longer waits for an image.
// The images on show stay until poll_images puts new ones in.
void ViewModelSection::set_pending_images(NamedResourceHandle* a, NamedResourceHandle* b) {
    // The new uses are taken before the old ones go, so handing the pending handle again keeps it.
    if (a) a->references += 1;
    if (b) b->references += 1;
    named_resource_release(pending_a);
    named_resource_release(pending_b);
    pending_a = a;
    pending_b = b;
}

// Meant to be called repeatedly. The two slots are independent: if the first handle has loaded and
// the second has not, the first image is set now and the second handle waits for a later call.
void ViewModelSection::poll_images() {
    // Pairs the address of a pending field with the setter for its image, so one loop can serve
    // both and clear the right field.
    struct Slot {
        NamedResourceHandle** pending;
        void (ViewModelSection::*set)(FwImageSource*);
    };
    const Slot slots[2] = {{&pending_a, &ViewModelSection::set_image_a}, {&pending_b, &ViewModelSection::set_image_b}};
    for (const Slot& s : slots) {
        NamedResourceHandle* handle = *s.pending;
        if (!handle || !handle->is_loaded()) continue;
        // The result may be null. It is still assigned and the handle is still dropped, so a
        // failed creation empties the image and is not tried again.
        FwImageSource* image = image_from_resource(handle);
        (this->*s.set)(image);
        named_resource_release(handle);
        *s.pending = nullptr;
        // image_from_resource hands over a reference of its own. The section's slot has been
        // assigned by now, so this one is given back.
        if (image) image->release();
    }
}

// Reads the detail through the list instead of detail_model. The cast is unchecked, so item 0 of
// this list has to be a ViewModelDetail.
ViewModelDetail* ViewModelSection::detail() const {
    if (!detail_list || detail_list->count() < 1) {
        fw_assert_failed(kSectionFile, kCollectionIndexLine, 0, "index < count");
        return nullptr;
    }
    return static_cast<ViewModelDetail*>(detail_list->at(0));
}

ViewModelEntry* ViewModelSection::entry(uint32_t index) const {
    // The index is unsigned, so a -1 turned into a huge number fails this test too. If the
    // assertion call returns, the caller gets null and must be ready for it.
    if (!entry_list || index >= entry_list->count()) {
        fw_assert_failed(kSectionFile, kCollectionIndexLine, 0, "index < count");
        return nullptr;
    }
    return static_cast<ViewModelEntry*>(entry_list->at(index));
}

// ---- images from named resources -------------------------------------------------------------------

FwImageSource* image_from_resource(NamedResourceHandle* handle) {
    // The handle is wrapped in a named proxy from which the image source is made. The caller owns
    // one reference to the returned image and has to release it; null means the proxy or the image
    // could not be created.
    FwNamedProxy* proxy = fw_new<FwNamedProxy>(handle);
    if (!proxy) return nullptr;
    FwImageSource* image = fw_image_source_create(fw_mem_alloc(sizeof(FwImageSource)), proxy);
    proxy->release();  // the image keeps its own reference
    return image;
}

namespace {
// A template because the two owner classes need the same steps while the notification call has to
// see the owner's real type.
template <typename Owner>
void apply_image(Owner* owner, FwPtr<FwImageSource>* slot, NamedResourceHandle* handle, const NameHandle* name) {
    FwImageSource* image = image_from_resource(handle);
    slot->assign(image);
    fw_notify_property_changed(owner, name ? name->c_str() : "");
    // Drops the reference from image_from_resource after the slot has been assigned; releasing it
    // earlier could destroy the image before the slot holds it.
    if (image) image->release();
}
}  // namespace

// Does its work at once and does not ask whether the handle has loaded. poll_images makes that
// test itself; here it is left to the caller.
void apply_loaded_image(NotifyingObject* owner, FwPtr<FwImageSource>* slot, NamedResourceHandle* handle,
                        const NameHandle* name) {
    apply_image(owner, slot, handle, name);
}
// The same for owners that derive from FwScriptObject.
void apply_loaded_image(FwScriptObject* owner, FwPtr<FwImageSource>* slot, NamedResourceHandle* handle,
                        const NameHandle* name) {
    apply_image(owner, slot, handle, name);
}

namespace {
// Each registration holds a function that calls type() for its effect, building and caching the
// type, and ignores the result. A new model class in this file needs a line here as well.
const FwTypeRegistration s_graded_type([] { ViewModelGradedValue::type(); });
const FwTypeRegistration s_entry_type([] { ViewModelEntry::type(); });
const FwTypeRegistration s_detail_type([] { ViewModelDetail::type(); });
const FwTypeRegistration s_record_type([] { ViewModelRecord::type(); });
const FwTypeRegistration s_section_type([] { ViewModelSection::type(); });
// The collection type is registered here too, because the section declares its two lists with it.
const FwTypeRegistration s_collection_type([] { FwCollection::type(); });
}  // namespace
