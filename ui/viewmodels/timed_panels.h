#pragma once
// Timed panels: view models of interface panels whose view is loaded through the framework's named
// resource cache and that open and close with two named animations of that view. A panel carries
// two texts, a clock of four digit texts, a mode text from the text table, three two-state values
// and a mode. The registry keeps panels by name, makes one of them current, shows and hides them,
// and forwards changes to the current panel; every operation runs under the registry's lock.
#include <cstdint>
#include <mutex>

#include "objects/program/fw_resource_cache.h"
#include "objects/view_model_base.h"
#include "script/binding/name_hash_map.h"

class ViewModelTimedPanel final : public ViewModelBase {
public:
    ViewModelTimedPanel();
    explicit ViewModelTimedPanel(Detached);
    ~ViewModelTimedPanel() override;
    static FwType* type();
    FwType* get_type() const override { return type(); }

    static constexpr int32_t kOpening = 0;
    static constexpr int32_t kSettled = 1;
    static constexpr int32_t kClosing = 2;
    static constexpr int32_t kOff = 1;
    static constexpr int32_t kOn = 2;
    // The text-table key of the mode text (8 characters), the two alternate texts, the formats and
    // the names of the view's open and close animations.
    static constexpr const char kModeKey[] = "PNL_MODE";
    static_assert(sizeof(kModeKey) - 1 == 8);
    static constexpr const char* kAltTextFirst = "More";
    static constexpr const char* kAltTextSecond = "Less";
    static constexpr const char* kModeFormat = "%s %s";
    static constexpr const char* kDigitFormat = "%d";
    static constexpr const char* kOpenAnimation = "PanelOpen";
    static constexpr const char* kCloseAnimation = "PanelClose";

    static constexpr const char* kTextAMember = "PanelTextA";
    static constexpr const char* kTextBMember = "PanelTextB";
    static constexpr const char* kSecondsUnitsMember = "SecondsUnits";
    static constexpr const char* kSecondsTensMember = "SecondsTens";
    static constexpr const char* kMinutesUnitsMember = "MinutesUnits";
    static constexpr const char* kMinutesTensMember = "MinutesTens";
    static constexpr const char* kModeTextMember = "ModeText";
    static constexpr const char* kAltTextMember = "AltText";
    static constexpr const char* kStateAMember = "StateA";
    static constexpr const char* kStateBMember = "StateB";
    static constexpr const char* kStateCMember = "StateC";
    static constexpr const char* kModeMember = "Mode";
    static constexpr const char* kModeTextBMember = "ModeLabel";
    static constexpr const char* kModeOnMember = "ModeOn";

    // Ready (state 1) only: active, opening, shown (state 2), states a and b on.
    void show();
    // Not when ready: closing, the second pulse, states c, a and b off, texts emptied silently.
    void hide();
    // The view's open animation; opening becomes settled.
    void open_step();
    // Closing only: ready, the close animation, the script handler, the completion command,
    // settled, not active.
    void close_step(FwObject* argument);
    void run_secondary_action() override { open_step(); }
    void run_primary_action(FwObject* argument) override { close_step(argument); }

    void set_clock(float seconds);
    void set_text_a(const NameHandle* name);
    void set_text_b(const NameHandle* name);
    void set_state_a(bool on) { set_two_state(state_a, on, kStateAMember); }
    void set_state_b(bool on) { set_two_state(state_b, on, kStateBMember); }
    void set_state_c(bool on) { set_two_state(state_c, on, kStateCMember); }
    void set_mode(bool on);
    void toggle_alt_text();

    const char* get_alt_text() const { return alt_text_on ? kAltTextFirst : kAltTextSecond; }
    const char* get_mode_text() const { return mode_text.c_str(); }
    bool get_mode_on() const { return mode == kOn; }

    // The cache entry that loads the panel's view (owned by the cache), or null.
    NamedResourceCacheEntry* resource_entry = nullptr;
    int32_t phase = kSettled;
    FwString23 panel_text_a;
    uint8_t alt_text_on = 1;
    FwString23 mode_text;
    FwString23 panel_text_b;
    FwString23 minutes_tens;
    FwString23 minutes_units;
    FwString23 seconds_tens;
    FwString23 seconds_units;
    int32_t state_a = kOff;
    int32_t state_b = kOff;
    int32_t state_c = kOff;
    int32_t mode = kOff;

private:
    void set_two_state(int32_t& field, bool on, const char* member);
    void start_animation(const char* name);
    // The entry's source object as a view model (the panel itself for the registry's panels).
    ViewModelBase* entry_source() const;
};

extern LuaBoundClass g_view_model_timed_panel_class;

class TimedPanelRegistry {
public:
    static constexpr int32_t kInlineSlots = 10;
    // Panels' views go to this list of the cache.
    static constexpr int32_t kCacheList = 3;
    // The cache the panels' views are loaded through; `limit` entries at most (the map does not
    // grow: one more new name stops the program).
    explicit TimedPanelRegistry(NamedResourceCache* cache, int32_t limit = kInlineSlots * 3 / 4);
    TimedPanelRegistry(const TimedPanelRegistry&) = delete;
    TimedPanelRegistry& operator=(const TimedPanelRegistry&) = delete;
    ~TimedPanelRegistry();

    struct SlotValue {
        NamedResourceCacheEntry* entry;  // owned by the cache
        ViewModelTimedPanel* panel;      // one reference
    };

    void add_panel(const NameArg& panel_name, const char* view_resource, int32_t order);
    // Whether add_panel of the name can be done without passing the entry limit.
    bool can_add(const NameArg& panel_name) const;
    void select(const NameArg& panel_name);
    void select_if_inactive(const NameArg& panel_name);
    void hide_all();
    void hide_current();
    bool is_settled(const NameArg& panel_name);
    void set_clock(float seconds);
    void set_text_a(const NameHandle* name);
    void set_text_b(const NameHandle* name);
    void set_mode(bool on);
    void set_state_a(bool on);
    void set_state_b(bool on);
    void set_state_c(bool on);
    void toggle_alt_text();
    // The slot's value part, or null; takes no lock.
    SlotValue* find(const NameArg& panel_name) const;
    // Every panel released, every key reset; the cache keeps its entries.
    void clear();

    int32_t count() const { return panels_.count; }
    ViewModelTimedPanel* current_panel = nullptr;  // not counted
    NamedResourceCacheEntry* current_entry = nullptr;

private:
    struct Slot {
        NameHandle* key;
        SlotValue value;
    };
    static_assert(sizeof(Slot) == 24);
    template <typename F>
    void with_current(F f) {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        if (current_panel) f(current_panel);
    }
    void select_slot(SlotValue* v);

    NamedResourceCache* cache_;
    NameHashMap panels_;
    Slot slots_[kInlineSlots];
    // Handlers that the panels raise may call back into the registry on the same thread.
    std::recursive_mutex lock_;
};

extern LuaBoundClass g_timed_panel_registry_class;
// Pushes the registry as a script value (nil for null).
int push_timed_panel_registry(lua_State* L, TimedPanelRegistry* registry);
