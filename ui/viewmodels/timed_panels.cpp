/*
 * Implements panels that open and close in steps, and a registry that keeps them by name and
 * forwards calls to the current one. show and hide only begin a change by setting the phase;
 * open_step and close_step play the view's animation and settle it. The registry owns one
 * reference to each panel, while its current panel and entry are plain pointers that must be
 * cleared when their panel goes. Its state is guarded by a recursive lock whose address is also
 * given to the cache entries. Scripts can call a panel directly or go through the registry, which
 * picks its target with select.
 */
#include "ui/viewmodels/timed_panels.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "objects/core/fw_member.h"
#include "objects/core/fw_notifying.h"
#include "objects/program/fw_element.h"
#include "platform/text/text_table.h"
#include "script/binding/fatal_error.h"
#include "ui/viewmodels/script_handlers.h"
#include "ui/viewmodels/view_model_script.h"

namespace {
// Copies the characters, so the caller's name need not outlive the call. A null name gives an
// empty text.
void copy_name(FwString& out, const NameHandle* name) {
    if (name) {
        out.assign(name->c_str(), name->length());
    } else {
        out.clear();
    }
}

// The text-table text of the mode key (the program's default lookup options).
void mode_key_text(FwString& out) {
    NameHandle** text = text_lookup(NameArg(ViewModelTimedPanel::kModeKey));
    // A lookup without a result leaves the text empty rather than showing the key.
    copy_name(out, text ? *text : nullptr);
}

void write_digit(FwString& out, int32_t value) {
    char buffer[16];
    // snprintf returns a negative number on failure. The test below turns that into an empty text
    // instead of letting it become a huge unsigned length.
    const int n = std::snprintf(buffer, sizeof(buffer), ViewModelTimedPanel::kDigitFormat, value);
    out.assign(buffer, n > 0 ? static_cast<uint32_t>(n) : 0);
}
}  // namespace

ViewModelTimedPanel::ViewModelTimedPanel() { mode_key_text(mode_text); }

// The registration's temporary instance skips the text lookup: it runs while the script classes
// register, and the lookup's result name would outlive the instance.
ViewModelTimedPanel::ViewModelTimedPanel(Detached d) : ViewModelBase(d) {}

ViewModelTimedPanel::~ViewModelTimedPanel() = default;  // the strings free their own heap text

// Registers most texts and states as plain fields by offset, so the framework reads the storage
// directly and changes are announced by fw_notify_property_changed. The three accessor members
// have getters and no setters, which makes them read-only for templates.
FwType* ViewModelTimedPanel::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "ViewModelTimedPanel", fw_type_factory_class, [](FwTypeInitContext* c) {
        c->set_base(ViewModelBase::type());
        using P = ViewModelTimedPanel;
        // Pairs each member name with its field, so another string field needs only one more row
        // here.
        const struct {
            const char* name;
            int32_t offset;
        } texts[] = {{kTextAMember, fw_field_offset(&P::panel_text_a)},
                     {kTextBMember, fw_field_offset(&P::panel_text_b)},
                     {kSecondsUnitsMember, fw_field_offset(&P::seconds_units)},
                     {kSecondsTensMember, fw_field_offset(&P::seconds_tens)},
                     {kMinutesUnitsMember, fw_field_offset(&P::minutes_units)},
                     {kMinutesTensMember, fw_field_offset(&P::minutes_tens)},
                     {kModeTextMember, fw_field_offset(&P::mode_text)}};
        for (const auto& t : texts) FwMemberRecord::add_field(c, FwMemberKind::kStringField, t.name, t.offset);
        FwMemberRecord::add_accessor(c, FwMemberKind::kStringAccessor, kAltTextMember, fw_getter<&P::get_alt_text>(),
                                     {});
        FwMemberRecord::add_field(c, FwMemberKind::kStateField, kStateAMember, fw_field_offset(&P::state_a));
        FwMemberRecord::add_field(c, FwMemberKind::kStateField, kStateBMember, fw_field_offset(&P::state_b));
        FwMemberRecord::add_field(c, FwMemberKind::kStateField, kStateCMember, fw_field_offset(&P::state_c));
        FwMemberRecord::add_field(c, FwMemberKind::kStateField, kModeMember, fw_field_offset(&P::mode));
        FwMemberRecord::add_accessor(c, FwMemberKind::kStringAccessor, kModeTextBMember,
                                     fw_getter<&P::get_mode_text>(), {});
        FwMemberRecord::add_accessor(c, FwMemberKind::kByteAccessor, kModeOnMember, fw_getter<&P::get_mode_on>(), {});
    });
}

// Gives null when there is no entry, for instance because the registry has no cache, or when the
// entry has no source. Callers then skip the visibility change.
ViewModelBase* ViewModelTimedPanel::entry_source() const {
    if (!resource_entry || !resource_entry->source) return nullptr;
    return fw_cast<ViewModelBase>(resource_entry->source);
}

// Notifies even when the value stays the same, so setting a state again reaches the template
// again.
void ViewModelTimedPanel::set_two_state(int32_t& field, bool on, const char* member) {
    field = on ? kOn : kOff;
    fw_notify_property_changed(this, member);
}

// Looks for the storyboard in the resources of the loaded view and runs it on the view's root.
// Without an entry, a root or a storyboard of that name it does nothing, and the phase changes in
// the callers go on without an animation.
void ViewModelTimedPanel::start_animation(const char* name) {
    if (!resource_entry) return;
    auto* root = fw_cast<FwElement>(resource_entry->loaded_root);
    if (!root) return;
    if (auto* storyboard = fw_cast<FwStoryboard>(fw_find_resource(root, name))) storyboard->begin(root, false);
}

void ViewModelTimedPanel::show() {
    // State 1 is the closed state that add_panel and close_step assign. A panel that is not closed
    // is left as it is, so showing it twice does not restart the opening.
    if (state != 1) return;
    if (ViewModelBase* source = entry_source()) source->set_visible(true);
    // Set before the state change is raised, so a listener that looks at the phase finds the panel
    // opening.
    phase = kOpening;
    raise_state_changed();
    set_state_a(true);
    set_state_b(true);
}

// Starts the closing and leaves the rest to close_step, which needs the phase set here and assigns
// state 1 itself. Until then is_settled reports false. A closed panel returns at once, so hide_all
// can call this on every panel.
void ViewModelTimedPanel::hide() {
    if (state == 1) return;
    phase = kClosing;
    // The member is announced once with 1 and once with 0. A listener that reads it on each
    // notification sees a short pulse, and the next hide can produce the same edge again.
    pulse_b = 1;
    fw_notify_property_changed(this, kHandlerPulseMember);
    pulse_b = 0;
    fw_notify_property_changed(this, kHandlerPulseMember);
    set_state_c(false);
    set_state_a(false);
    set_state_b(false);
    for (FwString* text : {static_cast<FwString*>(&panel_text_a), static_cast<FwString*>(&panel_text_b),
                           static_cast<FwString*>(&minutes_tens), static_cast<FwString*>(&minutes_units),
                           static_cast<FwString*>(&seconds_tens), static_cast<FwString*>(&seconds_units)}) {
        text->clear();
    }
}

void ViewModelTimedPanel::open_step() {
    start_animation(kOpenAnimation);
    // Only an opening panel settles here. If hide came in between, the phase stays kClosing and
    // close_step can still finish its work.
    if (phase == kOpening) phase = kSettled;
}

void ViewModelTimedPanel::close_step(FwObject* argument) {
    // Without a hide before it the step does nothing. The phase is settled near the end, so a
    // repeated call stops here as well.
    if (phase != kClosing) return;
    // The closed state is stored and announced before the script handler and the forward command
    // run, so both already find state 1.
    state = 1;
    fw_notify_property_changed(this, kStateMember);
    start_animation(kCloseAnimation);
    view_model_call_handler(this, action_handler_ref);
    // The forward command is optional; when present it receives the same argument as this step.
    if (FwCommand* done = forward_command.get()) done->execute_delegate(argument);
    phase = kSettled;
    if (ViewModelBase* source = entry_source()) source->set_visible(false);
}

// Splits the time into four digit texts. For 125.9 seconds t is 125, so the seconds are 5 (units
// 5, tens 0) and the minutes 2 (units 2, tens 0), shown as 02:05.
void ViewModelTimedPanel::set_clock(float seconds) {
    // Whole seconds, the fraction dropped (toward zero); the parts keep the sign of the time. NaN
    // shows as no time at all (a clamp would pass it on to the cast).
    if (!(seconds == seconds)) seconds = 0.0f;
    // The bounds are the largest float values that fit an int32_t, since converting anything
    // beyond is undefined. Positive infinity becomes 2147483520, which is a whole number of
    // minutes and shows as 99:00.
    const auto t = static_cast<int32_t>(std::clamp(seconds, -2147483520.0f, 2147483520.0f));
    for (FwString* text : {static_cast<FwString*>(&minutes_tens), static_cast<FwString*>(&minutes_units),
                           static_cast<FwString*>(&seconds_tens), static_cast<FwString*>(&seconds_units)}) {
        text->clear();
    }
    const int32_t s = std::min(t % 60, 59);
    write_digit(seconds_units, s % 10);
    write_digit(seconds_tens, s / 10);
    // Minutes stop at 99 to fit two digits while the seconds run on: 6005 seconds are 100 minutes
    // and 5 seconds, shown as 99:05.
    const int32_t m = std::min(t / 60, 99);
    write_digit(minutes_units, m % 10);
    write_digit(minutes_tens, m / 10);
    // Raised only after all four texts are written, so a listener never reads new minutes beside
    // old seconds.
    fw_notify_property_changed(this, kMinutesTensMember);
    fw_notify_property_changed(this, kMinutesUnitsMember);
    fw_notify_property_changed(this, kSecondsTensMember);
    fw_notify_property_changed(this, kSecondsUnitsMember);
}

// A null name empties the text. The change is raised in either case, even for equal text.
void ViewModelTimedPanel::set_text_a(const NameHandle* name) {
    copy_name(panel_text_a, name);
    fw_notify_property_changed(this, kTextAMember);
}

void ViewModelTimedPanel::set_text_b(const NameHandle* name) {
    copy_name(panel_text_b, name);
    fw_notify_property_changed(this, kTextBMember);
}

// Switching on clears states a and b and rebuilds the mode text. Switching off changes only the
// mode itself: the text stays, and states a and b are not restored.
void ViewModelTimedPanel::set_mode(bool on) {
    if (on) {
        set_state_a(false);
        set_state_b(false);
        FwString23 key_text;
        // Looked up anew on each switch, so the text follows the text table's current content
        // instead of the copy made in the constructor.
        mode_key_text(key_text);
        PathString text;
        text.init();
        text.format(kModeFormat, key_text.c_str(), kAltTextSecond);
        mode_text.assign(text.data, static_cast<uint32_t>(text.length));
        fw_notify_property_changed(this, kModeTextMember);
    }
    // Stored before the four notifications, so a getter that runs because of one of them sees the
    // new mode.
    mode = on ? kOn : kOff;
    fw_notify_property_changed(this, kModeMember);
    fw_notify_property_changed(this, kAltTextMember);
    fw_notify_property_changed(this, kModeTextBMember);
    fw_notify_property_changed(this, kModeOnMember);
}

void ViewModelTimedPanel::toggle_alt_text() {
    // Flips between 0 and 1; the text itself is not stored here but read through the accessor
    // behind the raised member.
    alt_text_on = alt_text_on ? 0 : 1;
    fw_notify_property_changed(this, kAltTextMember);
}

// ---- panel script class ---------------------------------------------------------------------------

LuaBoundClass g_view_model_timed_panel_class;

namespace {
ViewModelTimedPanel* panel_self(lua_State* L) {
    return view_model_self<ViewModelTimedPanel>(L, g_view_model_timed_panel_class);
}
// A string argument as an interned name.
Name name_arg(lua_State* L, int arg) {
    size_t n = 0;
    // Raises a script error for a missing argument or one that is neither a string nor a number.
    const char* text = luaL_checklstring(L, arg, &n);
    return Name(text, static_cast<uint32_t>(n));
}

template <void (ViewModelTimedPanel::*Set)(const NameHandle*)>
int panel_set_text(lua_State* L) {
    ViewModelTimedPanel* p = panel_self(L);
    // The local name keeps the handle valid during the call. The setters copy the characters, so
    // it may go when the function ends.
    const Name name = name_arg(L, 2);
    (p->*Set)(name.get());
    return 0;
}
template <void (ViewModelTimedPanel::*Set)(bool)>
int panel_set_flag(lua_State* L) {
    return script_call_member_bool<Set>(L, panel_self(L));
}
int panel_set_clock(lua_State* L) {
    ViewModelTimedPanel* p = panel_self(L);
    p->set_clock(view_model_float_arg(L, 2));
    return 0;
}

using P = ViewModelTimedPanel;
// The names on the left are what scripts call on a panel. The registry has its own table with the
// same setter names, which act on the current panel.
constexpr LuaMethod kPanelMethods[] = {
    {"set_text_a", panel_set_text<&P::set_text_a>}, {"set_text_b", panel_set_text<&P::set_text_b>},
    {"set_mode", panel_set_flag<&P::set_mode>},     {"set_state_c", panel_set_flag<&P::set_state_c>},
    {"set_clock", panel_set_clock},                 {"set_state_b", panel_set_flag<&P::set_state_b>},
    {"set_state_a", panel_set_flag<&P::set_state_a>},
};
const LuaClassSpec kPanelSpec = view_model_class_spec<ViewModelTimedPanel>(
    "ViewModelTimedPanel", &g_view_model_timed_panel_class, kPanelMethods, {});
const FwTypeRegistration s_panel_type([] { ViewModelTimedPanel::type(); });
}  // namespace

FW_REGISTER_SCRIPT_CLASS(kPanelSpec, ViewModelTimedPanel::type);

// ---- registry -------------------------------------------------------------------------------------

TimedPanelRegistry::TimedPanelRegistry(NamedResourceCache* cache, int32_t limit) : cache_(cache) {
    // The map does its bookkeeping over the slots stored inside the registry, whose address it is
    // given next. The registry therefore has to stay where it is.
    panels_.init(static_cast<int32_t>(sizeof(Slot)), 0);
    panels_.entries = slots_;
    panels_.capacity = kInlineSlots;
    panels_.limit = std::clamp(limit, 0, kInlineSlots - 1);  // one slot stays free to end every probe
    // An empty key marks a free slot. Each slot holds its own counted reference to it, which the
    // destructor gives back one by one.
    for (Slot& s : slots_) s = Slot{name_add_ref(panels_.empty_key), {nullptr, nullptr}};
}

// clear has to run first: it releases the panels and puts the empty key back in every slot. The
// loop then drops one reference per slot, and the map's own reference goes last.
TimedPanelRegistry::~TimedPanelRegistry() {
    clear();
    for (Slot& s : slots_) name_release(s.key);
    name_release(panels_.empty_key);
}

// Returns a pointer into the slot itself, good only until that slot is cleared or refilled. An
// index outside the slots counts as not found.
TimedPanelRegistry::SlotValue* TimedPanelRegistry::find(const NameArg& panel_name) const {
    const int32_t i = panels_.find(panel_name);
    if (i < 0 || i >= panels_.capacity) return nullptr;
    return reinterpret_cast<SlotValue*>(panels_.value_at(i));
}

// A known name is accepted even when the map is full, because add_panel reuses its slot. With a
// limit of 3 and 3 panels, a known name gives true and a fourth name false.
bool TimedPanelRegistry::can_add(const NameArg& panel_name) const {
    return find(panel_name) != nullptr || panels_.count < panels_.limit;
}

// Creates a panel, links it to its view through the cache and stores it under the name, replacing
// a panel already there. A new name needs a free slot, so callers ask can_add first.
void TimedPanelRegistry::add_panel(const NameArg& panel_name, const char* view_resource, int32_t order) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    void* memory = fw_mem_alloc(sizeof(ViewModelTimedPanel));
    // If the allocation fails the call ends with no change to the map.
    if (!memory) return;
    std::memset(memory, 0, sizeof(ViewModelTimedPanel));
    auto* panel = new (memory) ViewModelTimedPanel();
    FwObject::mark_framework_memory(panel);
    // Without a cache the entry is null. The panel is stored all the same and then works without a
    // view or animations.
    NamedResourceCacheEntry* entry =
        cache_ ? cache_->add_entry(view_resource, panel, kCacheList, order) : nullptr;
    // The entry keeps the address of the registry's lock, so the registry must live as long as the
    // entry can use it.
    if (entry) entry->context = &lock_;
    panel->resource_entry = entry;
    // A new panel starts closed, which lets the first show pass its check and makes a hide before
    // it return early.
    panel->state = 1;
    fw_notify_property_changed(panel, ViewModelBase::kStateMember);
    panel->set_visible(false);
    bool found = false;
    const int32_t i = panels_.find_or_insert(panel_name, &found);
    if (i < 0) {  // the empty name cannot be a key
        panel->release();
        return;
    }
    Slot& slot = slots_[i];
    if (found) {
        // The current pointers hold no reference. They are cleared before the old panel is
        // released, or they would point at a freed panel.
        if (current_panel == slot.value.panel) {
            current_panel = nullptr;
            current_entry = nullptr;
        }
        if (slot.value.panel) slot.value.panel->release();
    } else {
        // Only a new slot takes a key, with a reference of its own; a replaced panel leaves the
        // slot's key as it was.
        slot.key = panel_name.handle ? name_add_ref(panel_name.handle) : StringPool::instance().intern(panel_name.text);
    }
    slot.value = SlotValue{entry, panel};  // the creation reference moves into the slot
}

// Expects the lock to be held and the slot to have a panel. The panel that was current before is
// not hidden here.
void TimedPanelRegistry::select_slot(SlotValue* v) {
    current_entry = v->entry;
    v->panel->set_visible(true);
    v->panel->show();
    current_panel = v->panel;
}

void TimedPanelRegistry::select(const NameArg& panel_name) {
    // An unknown name changes nothing, so the panel selected earlier stays current.
    SlotValue* v = find(panel_name);
    if (!v) return;
    std::lock_guard<std::recursive_mutex> hold(lock_);
    select_slot(v);
}

void TimedPanelRegistry::select_if_inactive(const NameArg& panel_name) {
    SlotValue* v = find(panel_name);
    if (!v) return;
    std::lock_guard<std::recursive_mutex> hold(lock_);
    const ViewModelBase* source =
        v->entry && v->entry->source ? fw_cast<ViewModelBase>(v->entry->source) : nullptr;
    // A panel whose view source is already visible is left alone and does not become current. If
    // there is no entry or no source to ask, the panel is selected.
    if (source && source->visible) return;
    select_slot(v);
}

// Walks all slots, since live ones can lie anywhere between free ones. Each panel loses its
// visibility at once, while its closing still has to be finished by close_step.
void TimedPanelRegistry::hide_all() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    for (int32_t i = 0; i < panels_.capacity; ++i) {
        if (!panels_.is_live(i) || !slots_[i].value.panel) continue;
        slots_[i].value.panel->set_visible(false);
        slots_[i].value.panel->hide();
    }
    // Leaves the forwarding methods without a target until the next select.
    current_panel = nullptr;
    current_entry = nullptr;
}

void TimedPanelRegistry::hide_current() {
    // Only starts the closing; unlike hide_all it does not switch off the panel's own visibility.
    with_current([](ViewModelTimedPanel* p) { p->hide(); });
}

bool TimedPanelRegistry::is_settled(const NameArg& panel_name) {
    SlotValue* v = find(panel_name);
    // An unknown name gives false, the same answer as for a panel that is still opening or
    // closing.
    if (!v) return false;
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return v->panel && v->panel->phase == ViewModelTimedPanel::kSettled;
}

// Like the setters after it, this works on the current panel that with_current supplies, so a
// script selects a panel first and then feeds it without naming it again.
void TimedPanelRegistry::set_clock(float seconds) {
    with_current([seconds](ViewModelTimedPanel* p) { p->set_clock(seconds); });
}
void TimedPanelRegistry::set_text_a(const NameHandle* name) {
    with_current([name](ViewModelTimedPanel* p) { p->set_text_a(name); });
}
void TimedPanelRegistry::set_text_b(const NameHandle* name) {
    with_current([name](ViewModelTimedPanel* p) { p->set_text_b(name); });
}
void TimedPanelRegistry::set_mode(bool on) {
    with_current([on](ViewModelTimedPanel* p) { p->set_mode(on); });
}
void TimedPanelRegistry::set_state_a(bool on) {
    with_current([on](ViewModelTimedPanel* p) { p->set_state_a(on); });
}
void TimedPanelRegistry::set_state_b(bool on) {
    with_current([on](ViewModelTimedPanel* p) { p->set_state_b(on); });
}
void TimedPanelRegistry::set_state_c(bool on) {
    with_current([on](ViewModelTimedPanel* p) { p->set_state_c(on); });
}
void TimedPanelRegistry::toggle_alt_text() {
    with_current([](ViewModelTimedPanel* p) { p->toggle_alt_text(); });
}

// Empties the map and brings the slots back to the state the constructor left them in, so panels
// can be added again afterwards.
void TimedPanelRegistry::clear() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    for (int32_t i = 0; i < panels_.capacity; ++i) {
        if (panels_.is_live(i) && slots_[i].value.panel) slots_[i].value.panel->release();
        slots_[i].value = SlotValue{nullptr, nullptr};
        if (panels_.is_live(i)) {
            // The key is swapped last because is_live is asked about the slot twice before this.
            // The new reference to the empty key replaces the one to the old name.
            name_release(slots_[i].key);
            slots_[i].key = name_add_ref(panels_.empty_key);
        }
    }
    panels_.count = 0;
    current_panel = nullptr;
    current_entry = nullptr;
}

// ---- registry script class ------------------------------------------------------------------------

LuaBoundClass g_timed_panel_registry_class;

// A null registry becomes nil, so a script can test for it. The 1 returned is the number of values
// pushed.
int push_timed_panel_registry(lua_State* L, TimedPanelRegistry* registry) {
    if (!registry) {
        lua_pushnil(L);
        return 1;
    }
    return LuaBinding::push_object(L, &g_timed_panel_registry_class.descriptor, registry);
}

namespace {
TimedPanelRegistry* registry_self(lua_State* L) {
    auto* r = static_cast<TimedPanelRegistry*>(LuaBinding::to_native(L, &g_timed_panel_registry_class.descriptor, 1, nullptr));
    // Raises a script error and does not return, so callers get a registry that is not null.
    if (!r) luaL_typerror(L, 1, "TimedPanelRegistry");
    return r;
}

int reg_add_panel(lua_State* L) {
    TimedPanelRegistry* r = registry_self(L);
    // Arguments 2 to 4 are the panel's name, its view resource and its order, all checked before
    // the registry is touched.
    const Name panel = name_arg(L, 2);
    const char* view = luaL_checkstring(L, 3);
    const auto order = lua_check_int32(L, 4);
    // A new name past the map's limit would stop the program: refused as a script error.
    if (!r->can_add(NameArg(panel.get()))) {
        return luaL_error(L, "TimedPanelRegistry: no room for panel '%s' (%d panels at most)", panel.get()->c_str(),
                          r->count());
    }
    r->add_panel(NameArg(panel.get()), view, order);
    return 0;
}
template <void (TimedPanelRegistry::*Set)(const NameHandle*)>
int reg_set_text(lua_State* L) {
    TimedPanelRegistry* r = registry_self(L);
    const Name name = name_arg(L, 2);
    (r->*Set)(name.get());
    return 0;
}
template <void (TimedPanelRegistry::*Set)(bool)>
int reg_set_flag(lua_State* L) {
    // Any value except false and nil counts as true in Lua, so set_mode(0) switches the mode on,
    // and a missing argument switches it off.
    TimedPanelRegistry* r = registry_self(L);
    (r->*Set)(lua_toboolean(L, 2) != 0);
    return 0;
}
int reg_set_clock(lua_State* L) {
    TimedPanelRegistry* r = registry_self(L);
    r->set_clock(view_model_float_arg(L, 2));
    return 0;
}
template <void (TimedPanelRegistry::*Op)(const NameArg&)>
int reg_named(lua_State* L) {
    // Serves the operations that take just a panel name, with the operation chosen by the template
    // argument.
    TimedPanelRegistry* r = registry_self(L);
    const Name name = name_arg(L, 2);
    (r->*Op)(NameArg(name.get()));
    return 0;
}
template <void (TimedPanelRegistry::*Op)()>
int reg_plain(lua_State* L) {
    (registry_self(L)->*Op)();
    return 0;
}
int reg_is_settled(lua_State* L) {
    TimedPanelRegistry* r = registry_self(L);
    const Name name = name_arg(L, 2);
    // The answer is one boolean, hence the 1 returned; a misspelt name cannot be told from an
    // unsettled panel.
    lua_pushboolean(L, r->is_settled(NameArg(name.get())));
    return 1;
}

using R = TimedPanelRegistry;
constexpr LuaMethod kRegistryMethods[] = {
    {"add_panel", reg_add_panel},
    {"set_text_a", reg_set_text<&R::set_text_a>},
    {"set_text_b", reg_set_text<&R::set_text_b>},
    {"set_mode", reg_set_flag<&R::set_mode>},
    {"set_state_c", reg_set_flag<&R::set_state_c>},
    {"set_clock", reg_set_clock},
    {"select_if_inactive", reg_named<&R::select_if_inactive>},
    {"set_state_b", reg_set_flag<&R::set_state_b>},
    {"set_state_a", reg_set_flag<&R::set_state_a>},
    {"hide_all", reg_plain<&R::hide_all>},
    {"toggle_alt_text", reg_plain<&R::toggle_alt_text>},
    {"select", reg_named<&R::select>},
    {"hide_current", reg_plain<&R::hide_current>},
    {"is_settled", reg_is_settled},
};
const LuaClassSpec kRegistrySpec{.name = "TimedPanelRegistry",
                                 .bound = &g_timed_panel_registry_class,
                                 .storage = kLuaStorageObject,
                                 .alignment = 8,
                                 .methods = kRegistryMethods};
}  // namespace

// Registers a script class only. Unlike the panel's registration, it passes no framework type
// function.
LUA_REGISTER_CLASS(kRegistrySpec);
