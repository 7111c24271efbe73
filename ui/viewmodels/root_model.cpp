/*
 * Implements the root view model: it owns the sections, slot list, caption holders and commands,
 * and forwards texts and numbers to the record, entries and detail, any of which may be absent.
 * The show functions fill the model first and then open a popup or queue a caption. update() must
 * be called regularly, as it counts down the timers, closes the popups and plays the caption
 * queue. It serves one timer per call in a fixed order, so a later one waits for those before it.
 * Signals are raised separately and put off the popups and captions through the hold timer.
 */
#include "ui/viewmodels/root_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "objects/core/fw_assert.h"
#include "objects/program/program_controls.h"
#include "platform/text/text_table.h"
#include "ui/viewmodels/pulse_command_model.h"

namespace {
constexpr const char kRootFile[] = "ui/viewmodels/root_model.cpp";
constexpr int32_t kCollectionIndexLine = 52;
// The pattern of entry B's formatted text.
constexpr const char kEntryBPattern[] = "(%s)";

// Binds a member function to the root and stores the command in the slot. The creation reference
// is adopted and then moved, so it ends up with the slot. The command keeps the root's address, so
// it must not be executed after the root is gone.
template <void (ViewModelRoot::*Handler)(FwObject*)>
void build_command(ViewModelRoot* root, FwPtr<FwCommand>& slot) {
    FwPtr<FwCommand> created = FwPtr<FwCommand>::adopt(fw_new<FwCommand>(FwCommandDelegate::member<Handler>(root)));
    slot.move_assign(created);
}

// Reads exactly three bytes, and the fourth component is fixed at 1, so the caller's array needs
// no alpha.
FwColourValue colour_from_bytes(const uint8_t* c) {
    return FwColourValue{c[0] * kByteToUnit, c[1] * kByteToUnit, c[2] * kByteToUnit, 1.0f};
}

// Takes over the item's creation reference in every case: with no collection the item is simply
// released.
void append_item(FwCollection* collection, FwObject* item) {
    if (!item) return;
    // The creation reference goes however the insert ends (a list that cannot grow throws).
    const FwPtr<FwObject> created = FwPtr<FwObject>::adopt(item);
    if (collection) collection->insert(collection->count(), item);
}
}  // namespace

// ---- construction, detach, destruction ------------------------------------------------------------

ViewModelRoot::ViewModelRoot() {
    fw_publish(section_a, fw_new<ViewModelSection>());
    fw_publish(section_b, fw_new<ViewModelSection>());
    fw_publish(section_list, fw_new<SectionCollection>());
    // The list holds the same two section objects as the members, A at index 0 and B at index 1,
    // so a change to a section shows through both.
    if (section_list) {
        if (section_a) section_list->insert(section_list->count(), section_a.get());
        if (section_b) section_list->insert(section_list->count(), section_b.get());
    }
    fw_publish(slot_list, fw_new<ViewModelList>());
    if (slot_list) slot_list->set_count(list_slot_count);
    fw_publish(caption_holders, fw_new<CaptionHolderCollection>());
    // All holders are made up front, because the show functions look them up by a fixed index and
    // refill them instead of adding new ones.
    for (int32_t i = 0; i < kHolderCount && caption_holders; ++i) append_item(caption_holders.get(), fw_new<ViewModelHolder>());
    build_command<&ViewModelRoot::on_show_popup_a>(this, commands[0]);
    build_command<&ViewModelRoot::on_show_popup_b>(this, commands[1]);
    build_command<&ViewModelRoot::on_hide_popup_a>(this, commands[2]);
    build_command<&ViewModelRoot::on_hide_popup_b>(this, commands[3]);
    build_command<&ViewModelRoot::on_next_caption>(this, commands[4]);
    build_command<&ViewModelRoot::on_toggle_popup_c>(this, commands[5]);
    build_command<&ViewModelRoot::on_signal_on>(this, commands[6]);
    // Commands 6 and 7 alone get a can-execute test here, which is why announce_can_execute raises
    // the change for just these two.
    if (commands[6]) commands[6]->can_execute_slot.add(FwDelegate<bool(FwObject*)>::member<&ViewModelRoot::can_signal_on>(this));
    build_command<&ViewModelRoot::on_signal_off>(this, commands[7]);
    if (commands[7]) commands[7]->can_execute_slot.add(FwDelegate<bool(FwObject*)>::member<&ViewModelRoot::can_signal_off>(this));
}

// The commands go first, since their delegates point back at this object. The section list goes
// before the sections it refers to.
ViewModelRoot::~ViewModelRoot() {
    for (int i = kCommandCount; i-- > 0;) commands[i].reset();
    slot_list.reset();
    section_list.reset();
    caption_holders.reset();
    section_b.reset();
    section_a.reset();
}

// Lets go of the services and the owned parts while the object itself lives on. The methods below
// test these parts for null, so a call that still arrives afterwards skips them. The base is
// detached last, once nothing here depends on it.
void ViewModelRoot::detach() {
    resource_service = nullptr;
    resource_source = nullptr;
    source_context = nullptr;
    section_a.reset();
    section_b.reset();
    section_list.reset();
    slot_list.reset();
    caption_holders.reset();
    for (FwPtr<FwCommand>& c : commands) c.reset();
    ViewModelBase::detach();
}

namespace {
void add_text(FwTypeInitContext* c, const char* name, FwMemberFunction get, FwMemberFunction set) {
    FwMemberRecord::add_accessor(c, FwMemberKind::kStringAccessor, name, get, set);
}
void add_int(FwTypeInitContext* c, const char* name, FwMemberFunction get, FwMemberFunction set, FwType* t = nullptr) {
    FwMemberRecord::add_accessor(c, FwMemberKind::kIntAccessor, name, get, set, t);
}
void add_bool(FwTypeInitContext* c, const char* name, FwMemberFunction get, FwMemberFunction set) {
    FwMemberRecord::add_accessor(c, FwMemberKind::kByteAccessor, name, get, set);
}
// The setter is left empty, so a binding can read the object but cannot replace it.
void add_object(FwTypeInitContext* c, const char* name, FwType* element, FwMemberFunction get) {
    FwMemberRecord::add_accessor(c, FwMemberKind::kObjectAccessor, name, get, {}, fw_type_generic(0, element));
}
}  // namespace

FwType* ViewModelRoot::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "ViewModelRoot", fw_type_factory_class, [](FwTypeInitContext* c) {
        c->set_base(ViewModelBase::type());
        using R = ViewModelRoot;
        add_text(c, "TextD", fw_getter<&R::get_text_d>(), fw_setter<&R::set_text_d>());
        add_text(c, "TextF", fw_getter<&R::get_text_f>(), fw_setter<&R::set_text_f>());
        add_text(c, "TextE", fw_getter<&R::get_text_e>(), fw_setter<&R::set_text_e>());
        add_text(c, kLabelBMember, fw_getter<&R::get_label_b>(), fw_setter<&R::set_label_b>());
        add_text(c, kLabelAMember, fw_getter<&R::get_label_a>(), fw_setter<&R::set_label_a>());
        // Each mode has its own getter instance, and the template index, the name's index and the
        // mode number must agree, because set_display_mode announces the names by mode number.
        FwMemberRecord::add_accessor(c, FwMemberKind::kStateAccessor, kModeStateMembers[0], fw_getter<&R::get_mode_state<0>>(), {});
        FwMemberRecord::add_accessor(c, FwMemberKind::kStateAccessor, kModeStateMembers[1], fw_getter<&R::get_mode_state<1>>(), {});
        FwMemberRecord::add_accessor(c, FwMemberKind::kStateAccessor, kModeStateMembers[2], fw_getter<&R::get_mode_state<2>>(), {});
        FwMemberRecord::add_accessor(c, FwMemberKind::kStateAccessor, kModeStateMembers[3], fw_getter<&R::get_mode_state<3>>(), {});
        FwMemberRecord::add_accessor(c, FwMemberKind::kStateAccessor, kModeStateMembers[4], fw_getter<&R::get_mode_state<4>>(), {});
        add_object(c, "Sections", FwCollection::type(), fw_getter<&R::get_section_list>());
        add_object(c, kSectionAMember, ViewModelSection::type(), fw_getter<&R::get_section_a>());
        add_object(c, kSectionBMember, ViewModelSection::type(), fw_getter<&R::get_section_b>());
        add_object(c, "EntryA", ViewModelEntry::type(), fw_getter<&R::get_entry_a>());
        add_object(c, "EntryB", ViewModelEntry::type(), fw_getter<&R::get_entry_b>());
        add_object(c, "Detail", ViewModelDetail::type(), fw_getter<&R::get_detail>());
        add_int(c, kPopupAMember, fw_getter<&R::get_popup_a>(), fw_setter<&R::set_popup_a>());
        add_int(c, kPopupBMember, fw_getter<&R::get_popup_b>(), fw_setter<&R::set_popup_b>());
        add_int(c, kCaptionMember, fw_getter<&R::get_caption>(), fw_setter<&R::set_caption>());
        add_int(c, kPopupCMember, fw_getter<&R::get_popup_c>(), fw_setter<&R::set_popup_c>());
        add_bool(c, kSignalOnMember, fw_getter<&R::get_signal_on>(), fw_setter<&R::set_signal_on>());
        add_int(c, kStatusMember, fw_getter<&R::get_status>(), fw_setter<&R::set_status>());
        add_bool(c, kSignalLatchedMember, fw_getter<&R::get_signal_latched>(), fw_setter<&R::set_signal_latched>());
        add_object(c, "CaptionHolders", FwCollection::type(), fw_getter<&R::get_caption_holders>());
        // Reads through the same getter as "Sections" above, so both names give the one list.
        add_object(c, "SectionList", FwCollection::type(), fw_getter<&R::get_section_list>());
        add_object(c, "SlotList", ViewModelList::type(), fw_getter<&R::get_slot_list>());
        FwMemberRecord::add_value_accessor(c, kOptionalNumberMember, new FwOptionalIntTraits(),
                                           fw_getter<&R::get_optional_number>(), fw_setter<&R::set_optional_number_from>());
// The flag list expands this once per flag, so a flag added to the list is registered here by
// itself, provided it has get_ and set_ functions named after its field. The third argument is not
// needed here.
#define VM_ROOT_FLAG_MEMBER(f, n, v) add_bool(c, n, fw_getter<&R::get_##f>(), fw_setter<&R::set_##f>());
        VIEW_MODEL_ROOT_FLAGS(VM_ROOT_FLAG_MEMBER)
#undef VM_ROOT_FLAG_MEMBER
        for (int i = 0; i < kCommandCount; ++i) {
            // Each command is registered as a field at its slot's offset in the array: with 8-byte
            // slots, command 3 lies 24 bytes past the start. The names must therefore stand in the
            // same order as the commands built in the constructor.
            FwMemberRecord::add_field(c, FwMemberKind::kObjectField, kCommandMembers[i], fw_field_offset(&R::commands) +
                                      static_cast<int32_t>(i * sizeof(FwPtr<FwCommand>)), fw_type_command_member());
        }
    });
}

// ---- setters --------------------------------------------------------------------------------------

void ViewModelRoot::set_display_mode(int32_t m) {
    // The same mode again announces nothing.
    if (m == display_mode) return;
    const int32_t old = display_mode;
    display_mode = m;
    for (int32_t i = 0; i < 5; ++i) {
        // Only the state that was left and the one that was entered have changed: going from 0 to
        // 2 announces 0 and 2. The mode is stored before the loop, so both getters already answer
        // for the new mode. A mode outside 0-4 announces just the one that was left.
        if (m == i || old == i) fw_notify_property_changed(this, kModeStateMembers[i]);
    }
}

// Maps an outside code to a mode: 1 gives 1, both 2 and 3 give 2, and any other code gives 0.
// Modes 3 and 4 cannot be reached from here.
void ViewModelRoot::set_mode_code(uint8_t code) {
    if (code == 1) set_display_mode(1);
    else if (code == 2 || code == 3) set_display_mode(2);
    else set_display_mode(0);
}

void ViewModelRoot::set_caption(int32_t v) {
    // update() calls this on every idle step, so the test keeps an unchanged caption from being
    // announced over and over.
    if (v == caption) return;
    store_raise(caption, v, kCaptionMember);
}

void ViewModelRoot::set_label_a(const char* text) {
    // The label is emptied before the text is copied in, so text must not point into the label
    // itself.
    label_a.clear();
    label_a.append(text);
    fw_notify_property_changed(this, kLabelAMember);
}

void ViewModelRoot::set_label_b(const char* text) {
    label_b.clear();
    label_b.append(text);
    fw_notify_property_changed(this, kLabelBMember);
}

void ViewModelRoot::set_list_slot_count(int32_t n) {
    if (n == list_slot_count) return;
    // The count is kept even when there is no list, because reset_slots reads it later.
    list_slot_count = n;
    if (slot_list) slot_list->set_count(n);
}

void ViewModelRoot::on_next_caption(FwObject*) {
    // Steps through the holders in a ring: after the last index comes 0.
    if (caption == kHolderCount - 1) store_raise(caption, 0, kCaptionMember);
    else set_caption(caption + 1);
}

// ---- forwarders -------------------------------------------------------------------------------------

const char* ViewModelRoot::get_text_d() const { return record() ? record()->get_text_d() : ""; }
// Without a record the getters give an empty string, so a binding never receives null from this
// test.
const char* ViewModelRoot::get_text_f() const { return record() ? record()->get_text_f() : ""; }
const char* ViewModelRoot::get_text_e() const { return record() ? record()->get_text_e() : ""; }

// The root's notification goes out before the record holds the new text.
void ViewModelRoot::set_text_d(const char* text) {
    fw_notify_property_changed(this, "TextD");
    if (ViewModelRecord* r = record()) r->set_text_d(text);
}
void ViewModelRoot::set_text_f(const char* text) {
    fw_notify_property_changed(this, "TextF");
    if (ViewModelRecord* r = record()) r->set_text_f(text);
}
void ViewModelRoot::set_text_e(const char* text) {
    fw_notify_property_changed(this, "TextE");
    if (ViewModelRecord* r = record()) r->set_text_e(text);
}
// The record setters from here on do nothing without a record, and they announce nothing on the
// root itself.
void ViewModelRoot::set_record_text_a(const char* text) {
    if (ViewModelRecord* r = record()) r->set_text_a(text);
}
void ViewModelRoot::set_record_text_b(const char* text) {
    if (ViewModelRecord* r = record()) r->set_text_b(text);
}
void ViewModelRoot::set_record_number_a(int32_t v) {
    if (ViewModelRecord* r = record()) r->set_number_a(v);
}
void ViewModelRoot::set_record_number_c(int32_t v) {
    if (ViewModelRecord* r = record()) r->set_number_c(v);
}
void ViewModelRoot::set_entry_a_text(const char* text) {
    if (ViewModelEntry* e = entry_a()) e->set_text(text);
}
void ViewModelRoot::set_entry_b_text(const char* text) {
    if (ViewModelEntry* e = entry_b()) e->set_text(text);
}
void ViewModelRoot::set_detail_text(const char* text) {
    if (ViewModelDetail* d = detail()) d->set_text(text);
}

// Writes figures 1 and 2, or 3 and 4 when second is true. The cast to unsigned wraps a negative
// number: -1 becomes 4294967295.
void ViewModelRoot::entry_pair(ViewModelEntry* entry, int32_t x, int32_t y, bool second) {
    if (!entry) return;
    if (second) {
        entry->set_figure_3(static_cast<uint32_t>(x));
        entry->set_figure_4(static_cast<uint32_t>(y));
    } else {
        entry->set_figure_1(static_cast<uint32_t>(x));
        entry->set_figure_2(static_cast<uint32_t>(y));
    }
}

void ViewModelRoot::graded_values(ViewModelGradedValue* model, float s, float v) {
    if (!model) return;
    model->set_second_value(s);
    model->set_value(v);
}

// The flag picks which of the detail's two groups gets both numbers and the text; the other group
// is left as it is.
void ViewModelRoot::set_detail_group(int32_t x, int32_t y, const char* text, bool second) {
    ViewModelDetail* d = detail();
    if (!d) return;
    if (second) {
        d->set_group_2_first(x);
        d->set_group_2_second(y);
        d->set_group_2_text(text);
    } else {
        d->set_group_1_first(x);
        d->set_group_1_second(y);
        d->set_group_1_text(text);
    }
}

void ViewModelRoot::set_entry_b_formatted(const char* text) {
    // Room for 258 characters of text, the two brackets and the terminator. A longer text is cut
    // by snprintf and then loses its closing bracket as well. The text must not be null.
    char buffer[261];
    std::snprintf(buffer, sizeof(buffer), kEntryBPattern, text);
    set_entry_b_text(buffer);
}

// ---- behaviour over time ----------------------------------------------------------------------------

void ViewModelRoot::update(float dt) {
    // Pausing freezes every timer and the caption queue, but not the image polling at the end.
    if (!paused) {
        // The branches exclude each other, so one call advances at most one timer. While popup A
        // is counting down, the times of B and C and the captions stand still, and the hold timer
        // set by raise_signal delays them all.
        if (hold_timer > 0.0f) {
            hold_timer -= dt;
        } else if (popup_a_timer > 0.0f) {
            popup_a_timer -= dt;
            // The popup closes in the same call in which its time runs out: 0.1 left and a step of
            // 0.25 give -0.15, and the property goes to 0. The time left over is not passed on to
            // the next timer.
            if (!(popup_a_timer > 0.0f)) set_popup_a(0);
        } else if (popup_b_timer > 0.0f) {
            popup_b_timer -= dt;
            if (!(popup_b_timer > 0.0f)) set_popup_b(0);
        } else if (popup_c_timer > 0.0f) {
            popup_c_timer -= dt;
            if (!(popup_c_timer > 0.0f)) set_popup_c(0);
        } else if (caption_timer > 0.0f) {
            // Nothing happens when this time ends; the following call takes the next caption or
            // falls back to the resting one.
            caption_timer -= dt;
        } else if (caption_queue.empty()) {
            set_caption(resting_caption);
        } else {
            const int32_t v = caption_queue.front();
            // The index is copied out before the pop, which destroys the queue's front element.
            caption_queue.pop_front();
            set_caption(v);
            caption_timer = kCaptionTime;
        }
    }
    // Polled on each call, also while paused, so that pending images can still arrive.
    if (section_a) section_a->poll_images();
    if (section_b) section_b->poll_images();
}

ViewModelHolder* ViewModelRoot::holder(int32_t index) const {
    if (!caption_holders) return nullptr;
    // The negative test comes first, because the cast would turn a negative index into a huge
    // unsigned one. A bad index is reported and gives null, which the callers take as a reason to
    // do nothing.
    if (index < 0 || static_cast<uint32_t>(index) >= caption_holders->count()) {
        fw_assert_failed(kRootFile, kCollectionIndexLine, 0, "index < count");
        return nullptr;
    }
    return fw_cast<ViewModelHolder>(caption_holders->at(static_cast<uint32_t>(index)));
}

// Despite its name this only empties the holder; the callers add the new items straight after. The
// holder must not be null.
void ViewModelRoot::fill_holder(ViewModelHolder* h) {
    FwCollection* items = h->caption_items();
    if (items && items->count() > 0) items->clear();
}

void ViewModelRoot::show_caption_text(int32_t index, const char* text) {
    // An index outside the holders changes nothing and queues nothing.
    ViewModelHolder* h = holder(index);
    if (!h) return;
    fill_holder(h);
    append_item(h->caption_items(), fw_new<CaptionItem>("", text));
    // The queue keeps only the index, while the text lives in the holder. Showing "a" and then "b"
    // at index 1 before the first has played queues 1 twice, and both turns show "b".
    caption_queue.push_back(index);
    // A low enough index also becomes the caption that update() returns to once the queue is
    // empty, unless the resting caption is locked.
    if (!resting_locked && index <= kHighestRestingCaption) resting_caption = index;
}

// Always uses the one fixed holder, with a choice item first and two alternative items after it.
// The resting caption is not changed, so this caption passes when its turn is over.
void ViewModelRoot::show_caption_triple(const char* t1, const char* t2, const char* t3, int32_t choice) {
    ViewModelHolder* h = holder(kTripleHolder);
    if (!h) return;
    fill_holder(h);
    append_item(h->caption_items(), fw_new<CaptionChoiceItem>(kCaptionKeys[0], t1, choice));
    append_item(h->caption_items(), fw_new<CaptionItemAlt>(kCaptionKeys[1], t2));
    append_item(h->caption_items(), fw_new<CaptionItemAlt>(kCaptionKeys[2], t3));
    caption_queue.push_back(kTripleHolder);
}

void ViewModelRoot::show_caption_list(const NameHandle* const* names, uint32_t n, const int32_t* choices,
                                      uint32_t choice_count) {
    ViewModelHolder* h = holder(kListHolder);
    if (!h) return;
    fill_holder(h);
    for (uint32_t i = 0; i < n; ++i) {
        // A null name still gets an item, with empty text, so the rows keep their positions.
        const char* text = names[i] ? names[i]->c_str() : "";
        // The choices may be fewer than the names: with three names and one choice, rows 1 and 2
        // get choice 0. Only row 0 bears the key.
        const int32_t choice = i < choice_count ? choices[i] : 0;
        append_item(h->caption_items(), fw_new<CaptionChoiceItem>(i == 0 ? kCaptionKeys[3] : "", text, choice));
    }
    caption_queue.push_back(kListHolder);
}

void ViewModelRoot::clear_captions() {
    caption_queue.clear();
    // With the queue empty and the time at zero, the next update() that reaches the captions goes
    // straight to the resting caption. A locked resting caption survives the clearing.
    caption_timer = 0.0f;
    if (!resting_locked) resting_caption = kNoCaption;
}

void ViewModelRoot::unlock_resting_caption() {
    if (!resting_locked) return;
    // If the resting caption is the one on show, its remaining time is dropped so that it can be
    // replaced at the next turn. This test must come before resting_caption is overwritten below.
    if (resting_caption == caption) caption_timer = 0.0f;
    resting_locked = false;
    resting_caption = kNoCaption;
}

// The choices are stored before the popup opens, so it does not come up with the old ones. Without
// a record the popup opens all the same.
void ViewModelRoot::show_record_choices(int32_t a, int32_t b, int32_t c) {
    if (ViewModelRecord* r = record()) {
        r->set_choice_a(a);
        r->set_choice_b(b);
        r->set_choice_c(c);
    }
    set_popup_a(1);
    popup_a_timer = kPopupTime;
}

void ViewModelRoot::show_detail_codes(bool p, int32_t q, int32_t r, bool s, bool t, bool u) {
    // A script's code past 2^31 - 5 stays the largest code rather than wrapping.
    int32_t code = static_cast<int32_t>(std::min<int64_t>(int64_t{q} + (p ? 0 : 4), INT32_MAX));
    // Folds 5 and 6 back to 1 and 2. With p false, q = 1 becomes 5 and then 1, while q = 3 becomes
    // 7 and stays so.
    if (code == 5) code = 1;
    else if (code == 6) code = 2;
    // These override the code worked out above: s counts only when p is true and t only when it is
    // false, so at most one of them applies.
    if (s && p) code = 11;
    else if (t && !p) code = 10;
    // The u flag puts the fixed code 12 in place of the caller's r.
    const int32_t second_code = u ? 12 : r;
    if (ViewModelDetail* d = detail()) {
        d->set_code_flag(p ? 0 : 1);
        d->set_code_1(code);
        d->set_code_2(second_code);
    }
    popup_b_timer = 0.0f;
    // Popup C is closed before B opens; show_reading in turn leaves C closed while B's time is
    // running.
    set_popup_c(0);
    set_popup_b(1);
    popup_b_timer = kPopupTime;
}

void ViewModelRoot::show_reading(float x, bool native_units) {
    // Written as a negated test so that NaN is turned away along with zero and negative readings.
    if (!(x > 0.0f)) return;
    ViewModelDetail* d = detail();
    NameHandle** unit = text_lookup(NameArg(native_units ? kNativeUnitKey : kOtherUnitKey));
    // The lookup can give null at either level, a missing entry or an empty handle, and both end
    // in an empty unit text.
    if (d) d->set_unit_text(unit && *unit ? (*unit)->c_str() : "");
    // The input is taken to be in native units and is scaled only when the other unit is asked
    // for, to match the unit text set above.
    if (!native_units) x *= kUnitFactor;
    if (d) d->set_reading(x);
    // The detail already has the new reading at this point; only the opening of popup C is left
    // out while popup B is up.
    if (popup_b_timer > 0.0f) return;
    set_popup_c(1);
    popup_c_timer = kPopupTime;
}

void ViewModelRoot::raise_signal(int32_t value, bool latched) {
    // A latched signal is still on, so it is switched off first; otherwise the switching on below
    // would not be a change from false to true.
    if (signal_latched) set_signal_on(false);
    set_status(value);
    // The status and the latch are set before the signal goes on, so that whoever reacts to the
    // signal reads the values that belong to it.
    set_signal_latched(latched);
    set_signal_on(true);
    // An unlatched signal is a short pulse, on and at once off again, while a latched one stays on
    // until it is cleared or raised anew.
    if (!latched) set_signal_on(false);
    hold_timer = kPopupTime;
}

void ViewModelRoot::clear_signal() {
    // An unlatched signal has already gone off by itself, so there is nothing to clear.
    if (!signal_latched) return;
    set_signal_on(false);
    set_signal_latched(false);
}

void ViewModelRoot::announce_can_execute() {
    for (int i : {6, 7}) {
        if (commands[i]) commands[i]->can_execute_changed.raise(commands[i].get());
    }
}

void ViewModelRoot::confirm_signal_on() {
    set_signal_on(true);
    // When latched, the signal stays on and the two signal commands are asked again whether they
    // can run. Otherwise this is just a pulse, and no such question is raised.
    if (signal_latched) announce_can_execute();
    else set_signal_on(false);
}

void ViewModelRoot::confirm_signal_off() {
    set_signal_on(false);
    announce_can_execute();
}

// ---- slot row ------------------------------------------------------------------------------------------

void ViewModelRoot::reset_slots() {
    // Applies the stored count again even if it has not changed, which set_list_slot_count would
    // skip. This brings the row back after reset_fields has set the count to 0.
    if (slot_list) slot_list->set_count(list_slot_count);
}

void ViewModelRoot::sync_slots(const SlotRecordTable& table) {
    if (slot_list) slot_list->sync_from_table(table);
}

// Chooses the item class by kind. Kinds 1 and 2 show a text with the count a - b, kinds 3 and 4 a
// text with the count a, and any other kind the plain number a, or a marker when a is negative.
// The third parameter is not used.
void ViewModelRoot::add_slot_item(int32_t a, int32_t b, int32_t, int32_t kind) {
    SlotItem* item;
    // Only the low 8 bits of the kind count, so 257 is treated as kind 1.
    const uint8_t k = static_cast<uint8_t>(kind);
    if (k == 1 || k == 2) {
        const char* text = ViewModelList::kKindTexts[k - 1];
        // The difference of two script integers, taken in 64 bits and held to the count's range.
        const int64_t count = int64_t{a} - b;
        // A count that is zero or negative is left out: a = 5 and b = 2 show the text with 3,
        // while a = 2 and b = 5 show the text alone.
        if (count > 0) item = fw_new<CountedTextSlotItem>(static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX)), text, false);
        else item = fw_new<TextSlotItem>(text, false);
    } else if (k == 3 || k == 4) {
        const char* text = ViewModelList::kKindTexts[k - 1];
        // A count of 1 is not shown here; it takes 2 or more.
        if (a > 1) item = fw_new<CountedTextSlotItem>(a, text, true);
        else item = fw_new<TextSlotItem>(text, true);
    } else if (a >= 0) {
        item = fw_new<NumberSlotItem>(a);
    } else {
        item = fw_new<MarkerSlotItem>();
    }
    // Without a list nothing would own the new item, so its creation reference is dropped here.
    if (slot_list) slot_list->add_item(item);
    else if (item) item->release();
}

void ViewModelRoot::add_text_slot_item(const char* text, bool flag, int32_t count) {
    SlotItem* item;
    // Zero or a negative count means the text is shown without a number.
    if (count > 0) item = fw_new<CountedTextSlotItem>(count, text, flag);
    else item = fw_new<TextSlotItem>(text, flag);
    if (slot_list) slot_list->add_item(item);
    else if (item) item->release();
}

// ---- sections, flags, reset ---------------------------------------------------------------------------

void ViewModelRoot::section_style(ViewModelSection* section, const char* member, NamedResourceHandle* h1,
                                  NamedResourceHandle* h2, const uint8_t* c1, const uint8_t* c2, const char* text) {
    if (!section) return;
    // The two images are handed over as pending and picked up later by poll_images in update().
    section->set_pending_images(h1, h2);
    const FwColourValue a = colour_from_bytes(c1);
    const FwColourValue b = colour_from_bytes(c2);
    section->set_colour_a(&a);
    section->set_colour_b(&b);
    section->set_title_text(text);
    section->set_tag_text(text);
    // The root announces the section member last, when images, colours and texts are all in place,
    // so an element bound to it reads the section in its finished form.
    fw_notify_property_changed(this, member);
}

void ViewModelRoot::set_section_a_style(NamedResourceHandle* h1, NamedResourceHandle* h2, const uint8_t* c1,
                                        const uint8_t* c2, const char* text) {
    section_style(section_a.get(), kSectionAMember, h1, h2, c1, c2, text);
}

void ViewModelRoot::set_section_b_style(NamedResourceHandle* h1, NamedResourceHandle* h2, const uint8_t* c1,
                                        const uint8_t* c2, const char* text) {
    section_style(section_b.get(), kSectionBMember, h1, h2, c1, c2, text);
}

void ViewModelRoot::set_flag(int32_t, int32_t first, int32_t second, bool value, bool later_pair) {
    // The flag is set even when there is no record to take the two numbers.
    set_flag_d(value);
    ViewModelRecord* r = record();
    if (!r) return;
    // The later pair goes to numbers D and E, the earlier one to A and B; in both cases the second
    // number is written before the first.
    if (later_pair) {
        r->set_number_e(second);
        r->set_number_d(first);
    } else {
        r->set_number_b(second);
        r->set_number_a(first);
    }
}

// Puts the texts, entries and detail fields listed here back to empty or zero and enters mode 4.
// Captions, popups, signals and their timers are not touched.
void ViewModelRoot::reset_fields() {
    set_display_mode(4);
    set_text_e("");
    set_text_f("");
    set_text_d("");
    // Passes 0 to the list but leaves list_slot_count alone, so reset_slots can restore the row.
    if (slot_list) slot_list->set_count(0);
    for (ViewModelEntry* e : {entry_a(), entry_b()}) {
        // Either entry may be absent, and the other is still reset.
        if (!e) continue;
        e->set_text("");
        for (int i = 0; i < 4; ++i) e->set_figure_text(i, "");
        e->set_value(0.0f);
        e->set_second_value(0.0f);
    }
    if (ViewModelDetail* d = detail()) {
        d->set_text("");
        d->set_group_1_first(0);
        d->set_group_1_second(0);
        d->set_group_1_text("");
        d->set_value(0.0f);
        d->set_second_value(0.0f);
    }
}

// Fills the model with fixed sample content and ends in mode 2. Each part is tested on its own, so
// a missing one does not stop the rest.
void ViewModelRoot::fill_sample() {
    if (ViewModelSection* a = section_a.get()) {
        a->set_tag_text(kSampleTagA);
        a->set_colour_a(&kSampleColourA);
        const FwColourValue white = four_float_white();
        a->set_colour_b(&white);
        a->set_title_text(kSampleTitleA);
    }
    if (ViewModelSection* b = section_b.get()) {
        b->set_tag_text(kSampleTagB);
        b->set_colour_a(&kSampleColourB);
        const FwColourValue white = four_float_white();
        b->set_colour_b(&white);
        b->set_title_text(kSampleTitleB);
    }
    // The sections keep their own uses of the sample images; ours are dropped at once.
    if (resource_service) {
        NamedResourceHandle* r1 = resource_service->acquire(kSampleImageA);
        NamedResourceHandle* r2 = resource_service->acquire(kSampleImageB);
        // The one handle serves as both images of the section. The releases below must come after
        // both calls, as the handles are still in use here.
        if (section_a) section_a->set_pending_images(r1, r1);
        if (section_b) section_b->set_pending_images(r2, r2);
        named_resource_release(r1);
        named_resource_release(r2);
    }
    if (ViewModelRecord* r = record()) r->fill(50, 25, kSampleRecordTextA);
    if (ViewModelEntry* e = entry_a()) {
        e->set_figure_1(157);
        e->set_figure_2(125);
        e->set_figure_3(6);
        e->set_figure_4(2);
        e->set_text(kSampleEntryTextA);
        e->set_second_value(0.2f);
        e->set_value(kSampleValueA);
    }
    if (ViewModelEntry* e = entry_b()) {
        e->set_figure_1(5);
        e->set_figure_2(10);
        e->set_figure_3(8);
        e->set_figure_4(3);
        e->set_text(kSampleEntryTextB);
        e->set_second_value(0.8f);
        e->set_value(kSampleValueB);
    }
    if (section_b) {
        // This is the record of section B, filled separately from the one that record() gives.
        if (ViewModelRecord* r = section_b->get_record()) r->fill(51, 26, kSampleRecordTextB);
    }
    if (ViewModelDetail* d = detail()) {
        FwString23 t1;
        FwString23 t2;
        t1.append(kSampleDetailTexts[0]);
        t2.append(kSampleDetailTexts[1]);
        d->fill_sample(t1, t2);
    }
    // The number counts as present only with has_value set, so both fields are written together.
    optional_number.has_value = 1;
    optional_number.value = 2;
    set_display_mode(2);
}

namespace {
const FwTypeRegistration s_root_type([] { ViewModelRoot::type(); });
// The user control that shows a root view model types its model properties with it.
[[maybe_unused]] const bool s_user_control_model_type = (g_fw_user_control_model_type = &ViewModelRoot::type, true);
}  // namespace
