/*
 * Setters write one field and then raise a change notification under a member-name constant, and
 * bindings read the result back through the getters. Reads and writes of entry, record and detail
 * data go through the two sections, which may be absent, so the accessors return null in that
 * case. Commands reach the same setters and the confirm functions through small handlers, so a
 * button and a script call share one path. Time enters only through the seconds passed to update,
 * and the timers, the caption queue and the resting caption are plain fields that persist between
 * those calls.
 */
#pragma once
// The root of one overlay screen's view models: two sections, eighteen caption holders of which one
// is on show (fed from a queue), a row of slot items, three timed popups, a status signal that can
// wait for a confirmation, flags for bindings and eight commands. Scripts fill it and step it with
// the elapsed seconds.
#include <cstdint>
#include <deque>

#include "objects/core/fw_core.h"
#include "objects/program/fw_values.h"
#include "objects/view_model_base.h"
#include "script/binding/lua_class.h"
#include "script/binding/named_resource_service.h"
#include "ui/viewmodels/holder_list.h"
#include "ui/viewmodels/section_models.h"

// A forward declaration is enough, because this header only passes pointers to it; code that reads
// a name needs the full type.
struct NameHandle;

// This class and the next add no behaviour to FwCollection. They exist as separate types, so a
// holder collection cannot be assigned to the section list's pointer, or the reverse.
class CaptionHolderCollection final : public FwCollection {};
class SectionCollection final : public FwCollection {};

// The bindable flags: (field, member name, initial value).
#define VIEW_MODEL_ROOT_FLAGS(X)                                                                      \
    X(flag_a, "FlagA", false) X(paused, "Paused", false) X(flag_b, "FlagB", false) X(flag_c, "FlagC", true) \
    X(flag_d, "FlagD", true) X(flag_e, "FlagE", false) X(flag_f, "FlagF", false)

class ViewModelRoot final : public ViewModelBase {
public:
    static constexpr float kCaptionTime = 5.0f;
    static constexpr float kPopupTime = 5.0f;
    static constexpr int32_t kHolderCount = 18;
    // Equal to kHolderCount, so it is one past the last holder index (valid ones are 0 to 17) and
    // can never name a real holder. If the holder count changes, this must move with it.
    static constexpr int32_t kNoCaption = 18;
    static constexpr int32_t kHighestRestingCaption = 3;
    // This index and kListHolder must stay below kHolderCount, since they pick positions in the
    // same holder collection.
    static constexpr int32_t kTripleHolder = 10;
    static constexpr int32_t kListHolder = 11;
    static constexpr int32_t kDefaultSlotCount = 6;
    // Keys of the three-text caption and of the list caption's first line.
    static constexpr const char* kCaptionKeys[4] = {"Title", "Line1", "Line2", "Heading"};
    // Keys of the unit texts and the factor from other units to native ones.
    static constexpr const char* kNativeUnitKey = "UNIT_NATIVE";
    static constexpr const char* kOtherUnitKey = "UNIT_OTHER";
    // Multiply to get native units, divide to go back: 10 other units are 16.09344 native ones.
    static constexpr float kUnitFactor = 1.609344f;

    // Member names; the text members bear the record's names, the status the status control's.
    static constexpr const char* kModeStateMembers[5] = {"Mode0State", "Mode1State", "Mode2State", "Mode3State",
                                                         "Mode4State"};
    // These names are the link between a setter and its bindings: the notification carries only
    // the string, so it has to match the name the property is bound under. A mismatch compiles and
    // leaves the binding stale.
    static constexpr const char* kLabelAMember = "LabelA";
    static constexpr const char* kLabelBMember = "LabelB";
    static constexpr const char* kSectionAMember = "SectionA";
    static constexpr const char* kSectionBMember = "SectionB";
    static constexpr const char* kPopupAMember = "PopupA";
    static constexpr const char* kPopupBMember = "PopupB";
    static constexpr const char* kPopupCMember = "PopupC";
    static constexpr const char* kCaptionMember = "Caption";
    static constexpr const char* kSignalOnMember = "SignalOn";
    static constexpr const char* kStatusMember = "Status";
    static constexpr const char* kSignalLatchedMember = "SignalLatched";
    static constexpr const char* kOptionalNumberMember = "OptionalNumber";

    ViewModelRoot();
    // Passes the marker to the base and otherwise leaves each member at its in-class initial
    // value. No sections, collections or commands are created here, so code that runs on such an
    // object must accept null pointers.
    explicit ViewModelRoot(ViewModelBase::Detached d) : ViewModelBase(d) {}
    ~ViewModelRoot() override;
    static FwType* type();
    FwType* get_type() const override { return type(); }
    void detach() override;

    // Keeps both pointers as given, without taking ownership or raising a notification. It does
    // not touch resource_service, which has to be set separately.
    void bind_host(void* source, void* context) {
        resource_source = source;
        source_context = context;
    }

    // ---- plain setters ----
    void set_display_mode(int32_t mode);
    void set_mode_code(uint8_t code);
    // The popup values are integers, not booleans, and are stored without a range check. The
    // handlers below use only 0 and 1.
    void set_popup_a(int32_t v) { store_raise(popup_a, v, kPopupAMember); }
    void set_popup_b(int32_t v) { store_raise(popup_b, v, kPopupBMember); }
    void set_popup_c(int32_t v) { store_raise(popup_c, v, kPopupCMember); }
    void set_caption(int32_t v);
    void set_status(int32_t v) { store_raise(status, v, kStatusMember); }
    void set_signal_on(bool v) { store_raise(signal_on, v, kSignalOnMember); }
    void set_signal_latched(bool v) { store_raise(signal_latched, v, kSignalLatchedMember); }
    void set_optional_number(FwOptional<int32_t> v) { store_raise(optional_number, v, kOptionalNumberMember); }
    // Dereferences v straight away, so it must not be null. To clear the number, pass a pointer to
    // an empty optional.
    void set_optional_number_from(const FwOptional<int32_t>* v) { set_optional_number(*v); }
    void set_label_a(const char* text);
    void set_label_b(const char* text);
    void set_list_slot_count(int32_t n);
// Builds a setter and a getter from each row of the flag list. The row (paused, "Paused", false)
// gives set_paused, which stores and announces "Paused", and get_paused. The initial value is not
// used here, only where the fields are declared.
#define VM_ROOT_FLAG_ACCESS(f, n, v)                          \
    void set_##f(bool value) { store_raise(f, value, n); } \
    bool get_##f() const { return f; }
    VIEW_MODEL_ROOT_FLAGS(VM_ROOT_FLAG_ACCESS)
#undef VM_ROOT_FLAG_ACCESS

    // ---- forwarders to section a's record, the entries and the detail ----
    void set_text_d(const char* text);
    void set_text_f(const char* text);
    void set_text_e(const char* text);
    void set_record_text_a(const char* text);
    void set_record_text_b(const char* text);
    void set_record_number_a(int32_t v);
    void set_record_number_c(int32_t v);
    void set_entry_a_text(const char* text);
    void set_entry_b_text(const char* text);
    // The entry is looked up afresh on each call, so it follows section_a if that is replaced. It
    // is null when there is no section_a, and entry_pair then receives that null.
    void set_entry_a_pair(int32_t x, int32_t y, bool second) { entry_pair(entry_a(), x, y, second); }
    void set_entry_b_pair(int32_t x, int32_t y, bool second) { entry_pair(entry_b(), x, y, second); }
    // Entries and the detail can share one helper because both convert to ViewModelGradedValue;
    // section a supplies the entries and section b the detail.
    void set_entry_a_values(float s, float v) { graded_values(entry_a(), s, v); }
    void set_entry_b_values(float s, float v) { graded_values(entry_b(), s, v); }
    void set_detail_values(float s, float v) { graded_values(detail(), s, v); }
    void set_detail_text(const char* text);
    void set_detail_group(int32_t x, int32_t y, const char* text, bool second);
    void set_entry_b_formatted(const char* text);

    // ---- behaviour over time and content ----
    void update(float seconds);
    void show_caption_text(int32_t index, const char* text);
    void show_caption_triple(const char* t1, const char* t2, const char* t3, int32_t choice);
    // n names; choices past the end of the choice list read 0.
    void show_caption_list(const NameHandle* const* names, uint32_t n, const int32_t* choices, uint32_t choice_count);
    void clear_captions();
    // Stores v unchecked and sets the lock flag. It neither changes the caption on show nor raises
    // a notification, so nothing bound reacts at the moment of the call.
    void lock_resting_caption(int32_t v) {
        resting_caption = v;
        resting_locked = true;
    }
    void unlock_resting_caption();
    void show_record_choices(int32_t a, int32_t b, int32_t c);
    void show_detail_codes(bool p, int32_t q, int32_t r, bool s, bool t, bool u);
    void show_reading(float x, bool native_units);
    void raise_signal(int32_t status_value, bool latched);
    void clear_signal();
    void confirm_signal_on();
    void confirm_signal_off();
    void reset_slots();
    void sync_slots(const SlotRecordTable& table);
    void add_slot_item(int32_t a, int32_t b, int32_t unused, int32_t kind);
    void add_text_slot_item(const char* text, bool flag, int32_t count);
    void set_section_a_style(NamedResourceHandle* h1, NamedResourceHandle* h2, const uint8_t* c1, const uint8_t* c2,
                             const char* text);
    void set_section_b_style(NamedResourceHandle* h1, NamedResourceHandle* h2, const uint8_t* c1, const uint8_t* c2,
                             const char* text);
    void set_flag(int32_t unused, int32_t first, int32_t second, bool value, bool later_pair);
    void reset_fields();
    // Fixed demonstration content in both sections, their records, the entries and the detail;
    // the sample images come through `resource_service` (none without one); display mode 2.
    void fill_sample();
    static constexpr const char* kSampleTagA = "HOM";
    static constexpr const char* kSampleTagB = "AWY";
    static constexpr const char* kSampleTitleA = "Home Eleven";   // 11 characters
    static constexpr const char* kSampleTitleB = "Away Side";     // 9 characters
    static constexpr FwColourValue kSampleColourA{0.0f, 0.4f, 0.2f, 1.0f};
    static constexpr FwColourValue kSampleColourB{0.6f, 0.1f, 0.1f, 1.0f};
    static constexpr const char* kSampleImageA = "sample_badge_home";
    static constexpr const char* kSampleImageB = "sample_badge_away";
    static constexpr const char* kSampleRecordTextA = "Batting";
    static constexpr const char* kSampleRecordTextB = "Bowling";
    static constexpr const char* kSampleEntryTextA = "A. Batter";  // 9 characters
    static constexpr const char* kSampleEntryTextB = "B. Partner";  // 10 characters
    static constexpr float kSampleValueA = 0.75f;
    static constexpr float kSampleValueB = 0.35f;
    static constexpr const char* kSampleDetailTexts[2] = {"OVR", "RPO"};

    // ---- getters ----
    const char* get_text_d() const;
    const char* get_text_f() const;
    const char* get_text_e() const;
    // Hands out the label's own character pointer, not a copy, so callers should not keep it
    // across a later set_label_a.
    const char* get_label_a() const { return label_a.c_str(); }
    const char* get_label_b() const { return label_b.c_str(); }
    // Derives a state from display_mode instead of storing one per mode. With display_mode 3,
    // get_mode_state<3> gives 2 and the other modes give 0; the value 1 is never returned. Since a
    // mode change alters the answer for both the old and the new mode, bindings to both need a
    // notification.
    template <int M>
    int32_t get_mode_state() const {
        return display_mode == M ? 2 : 0;
    }
    int32_t get_display_mode() const { return display_mode; }
    int32_t get_popup_a() const { return popup_a; }
    int32_t get_popup_b() const { return popup_b; }
    int32_t get_popup_c() const { return popup_c; }
    int32_t get_caption() const { return caption; }
    int32_t get_status() const { return status; }
    bool get_signal_on() const { return signal_on; }
    bool get_signal_latched() const { return signal_latched; }
    // Returns the address of the field, so the pointer is never null even when the optional is
    // empty. It stays valid only as long as this object.
    const FwOptional<int32_t>* get_optional_number() const { return &optional_number; }
    int32_t get_list_slot_count() const { return list_slot_count; }
    FwObject* get_section_a() const { return section_a.get(); }
    FwObject* get_section_b() const { return section_b.get(); }
    FwObject* get_caption_holders() const { return caption_holders.get(); }
    FwObject* get_section_list() const { return section_list.get(); }
    FwObject* get_slot_list() const { return slot_list.get(); }
    FwObject* get_entry_a() const { return entry_a(); }
    FwObject* get_entry_b() const { return entry_b(); }
    FwObject* get_detail() const { return detail(); }
    // Position 0 in section a is entry a and position 1 is entry b. The null check lets getters
    // and forwarders run on an object without sections.
    ViewModelEntry* entry_a() const { return section_a ? section_a->entry(0) : nullptr; }
    ViewModelEntry* entry_b() const { return section_a ? section_a->entry(1) : nullptr; }
    // Unlike the entries and the record, the detail hangs off section b, so it can be missing
    // while they are present.
    ViewModelDetail* detail() const { return section_b ? section_b->detail() : nullptr; }
    ViewModelRecord* record() const { return section_a ? section_a->get_record() : nullptr; }
    // Holder i (null after the collection's index report when out of range or detached).
    ViewModelHolder* holder(int32_t index) const;
    size_t queued_captions() const { return caption_queue.size(); }

    void* resource_source = nullptr;
    // The service of the sample images, set by the host; the opaque `resource_source` a script
    // binds is never read as one.
    NamedResourceService* resource_service = nullptr;
    void* source_context = nullptr;
    int32_t display_mode = 0;
    FwPtr<ViewModelSection> section_a;
    FwPtr<ViewModelSection> section_b;
    FwPtr<CaptionHolderCollection> caption_holders;
    FwPtr<SectionCollection> section_list;
    // Starts at the "none" value and unlocked, so no holder is named as resting until one is set.
    int32_t resting_caption = kNoCaption;
    bool resting_locked = false;
    // Holds numbers only, so the texts of waiting captions are not kept in the queue.
    std::deque<int32_t> caption_queue;
    float caption_timer = 0.0f;
    // Each popup has its own timer, so their periods can overlap without disturbing one another or
    // the caption's.
    float popup_c_timer = 0.0f;
    float popup_a_timer = 0.0f;
    float popup_b_timer = 0.0f;
    float hold_timer = 0.0f;
    int32_t list_slot_count = kDefaultSlotCount;
    FwPtr<ViewModelList> slot_list;
    FwOptional<int32_t> optional_number{};
    FwString23 label_a;
    FwString23 label_b;
// Expands the same flag list into fields, so one new row yields field, initial value, setter and
// getter together.
#define VM_ROOT_FLAG_FIELD(f, n, v) bool f = v;
    VIEW_MODEL_ROOT_FLAGS(VM_ROOT_FLAG_FIELD)
#undef VM_ROOT_FLAG_FIELD
    bool signal_on = false;
    bool signal_latched = false;
    int32_t popup_a = 0;
    int32_t popup_b = 0;
    // The initial value is 0, which is a valid holder index, unlike resting_caption, which starts
    // at kNoCaption.
    int32_t caption = 0;
    int32_t popup_c = 0;
    int32_t status = 0;
    // The commands, in their fixed order.
    static constexpr int kCommandCount = 8;
    // Entry i names commands[i], so reordering one array means reordering the other. Too many
    // names for kCommandCount fails to compile, but too few leaves null names at the end.
    static constexpr const char* kCommandMembers[kCommandCount] = {
        "ShowPopupACommand", "ShowPopupBCommand", "HidePopupACommand", "HidePopupBCommand",
        "NextCaptionCommand", "TogglePopupCCommand", "SignalOnCommand", "SignalOffCommand"};
    FwPtr<FwCommand> commands[kCommandCount];

    // The command handlers.
    void on_show_popup_a(FwObject*) { set_popup_a(1); }
    void on_show_popup_b(FwObject*) { set_popup_b(1); }
    void on_hide_popup_a(FwObject*) { set_popup_a(0); }
    void on_hide_popup_b(FwObject*) { set_popup_b(0); }
    void on_next_caption(FwObject*);
    // Any non-zero value counts as shown: 0 becomes 1, while 1 or 2 becomes 0.
    void on_toggle_popup_c(FwObject*) { set_popup_c(popup_c == 0 ? 1 : 0); }
    // Goes through confirm_signal_on rather than set_signal_on, which would only store and
    // announce the flag.
    void on_signal_on(FwObject*) { confirm_signal_on(); }
    void on_signal_off(FwObject*) { confirm_signal_off(); }
    // This and can_signal_off are exact opposites, so one of the two signal commands is available
    // at any time. Both answers flip when signal_on changes, but set_signal_on announces only the
    // property, not the commands' availability.
    bool can_signal_on(FwObject*) { return !signal_on; }
    bool can_signal_off(FwObject*) { return signal_on; }

private:
    // There is no comparison with the old value, so storing the same value again still notifies.
    // Both arguments must have exactly the same type, because T is deduced from each of them.
    template <typename T>
    void store_raise(T& field, const T& value, const char* member) {
        // The store must come before the notification: a listener that calls the getter from
        // inside it would otherwise read the old value.
        field = value;
        fw_notify_property_changed(this, member);
    }
    void forward_text(const char* text, const char* member);
    void entry_pair(ViewModelEntry* entry, int32_t x, int32_t y, bool second);
    void graded_values(ViewModelGradedValue* model, float s, float v);
    void fill_holder(ViewModelHolder* holder);
    void section_style(ViewModelSection* section, const char* member, NamedResourceHandle* h1,
                       NamedResourceHandle* h2, const uint8_t* c1, const uint8_t* c2, const char* text);
    void announce_can_execute();
};

extern LuaBoundClass g_view_model_root_class;
extern LuaBoundClass g_slot_record_table_class;
