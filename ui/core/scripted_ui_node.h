#pragma once
// The interface node whose behaviour is written in script. Each of its virtual operations looks up
// a handler by event name, first in the handler table the node was made with, then on its script
// value (its class table and bases), and calls it with the node and the event's arguments; with
// no handler the event's default applies. The base class holds the script-side state and the
// built-in input handling that turns input actions into navigation and action events.
#include <cstdint>
#include <optional>

#include "platform/input/input_actions.h"
#include "script/binding/modules/input_sources.h"
#include "ui/controls/ui_event_value.h"
#include "ui/core/ui_node.h"

// Ten optional layout values: x ratio, x offset, y ratio, y offset, anchor x, anchor y, width
// ratio, width offset, height ratio, height offset.
struct UiOptionalFloat {
    float value;
    uint8_t present;
};
struct UiLayoutSpec {
    UiOptionalFloat entries[10];
    // The value of an entry, 0 when absent.
    float at(int32_t i) const { return entries[i].present ? entries[i].value : 0.0f; }
};
static_assert(sizeof(UiOptionalFloat) == 8 && sizeof(UiLayoutSpec) == 80);

// The event names, E1 to E24 in order, with what each event takes over.
#define UI_NODE_EVENTS(X)                                                                       \
    X(navigate_a, "OnNavigateA")           /* direction, input source or nil */                \
    X(navigate_b, "OnNavigateB")                                                                \
    X(navigate_c, "OnNavigateC")                                                                \
    X(action_56, "OnAction56")             /* the action-56 operation */                       \
    X(action_57, "OnAction57")             /* the action-57 operation */                       \
    X(layout, "OnLayout")                  /* UiLayoutSpec or nil */                           \
    X(update, "OnUpdate")                  /* dt, after tweens and children */                 \
    X(draw, "OnDraw")                      /* context, scissor stack, draw buffer */           \
    X(enter, "OnEnter")                                                                         \
    X(leave, "OnLeave")                                                                         \
    X(refresh, "OnRefresh")                                                                     \
    X(broadcast, "OnBroadcast")            /* boolean */                                       \
    X(focus, "OnFocus")                    /* boolean */                                       \
    X(enable, "OnEnable")                  /* boolean */                                       \
    X(query, "IsBusy")                     /* -> boolean, default false */                     \
    X(can_focus, "CanFocus")               /* answer flag -> boolean, default true */          \
    X(preferred_height, "PreferredHeight") /* -> number, default the height */                 \
    X(handle_action_56, "HandleAction56")  /* -> boolean, default the built-in handling */     \
    X(is_modal, "IsModal")                 /* -> boolean, default false */                     \
    X(action_active, "IsActionActive")     /* action -> boolean, default the input query */    \
    X(event_has_action, "EventHasAction")  /* event, action -> boolean, default the query */   \
    X(answer, "Answer")                    /* -> boolean, default the answer flag */           \
    X(input_source, "OnInputSource")       /* input source or nil */                           \
    X(value, "Value")                      /* -> UiEventValue or nil */

enum class UiNodeEvent : uint8_t {
#define UI_NODE_EVENT_ENUM(id, name) id,
    UI_NODE_EVENTS(UI_NODE_EVENT_ENUM)
#undef UI_NODE_EVENT_ENUM
    count
};
extern const char* const kUiNodeEventNames[static_cast<int>(UiNodeEvent::count)];

// Thresholds of the event queries: navigation, and the event-has-action default.
constexpr float kUiNavThreshold = 0.5f;
constexpr float kUiActionThreshold = 0.5f;

class ScriptedUiNodeBase : public UiNode {
public:
    ScriptedUiNodeBase();
    ScriptedUiNodeBase(UiEnvironment* environment, int32_t capacity, int32_t layer);
    ~ScriptedUiNodeBase() override;

    // Navigation (direction -1 or +1, the source the input came from) and action operations.
    virtual void navigate_a(int32_t direction, const InputSourceId* source) { (void)direction, (void)source; }
    virtual void navigate_b(int32_t direction, const InputSourceId* source) { (void)direction, (void)source; }
    virtual void navigate_c(int32_t direction, const InputSourceId* source) { (void)direction, (void)source; }
    virtual void action_56() {}
    virtual void action_57(int32_t value) { (void)value; }
    virtual void layout(const UiLayoutSpec* desc) { (void)desc; }
    virtual void enter() {}
    virtual void leave() {}
    virtual void refresh() {}
    virtual void focus(bool flag) { (void)flag; }
    virtual void enable(bool flag) { (void)flag; }
    virtual bool can_focus() { return true; }
    virtual float preferred_height() { return height(); }
    virtual bool handle_action_56();
    virtual bool is_modal() { return false; }
    virtual bool action_active(uint8_t action);
    virtual bool event_has_action(const InputEvent& event, uint8_t action);
    virtual bool answer() { return answer_flag != 0; }
    virtual void on_input_source(const InputSourceId* source) { (void)source; }
    virtual std::optional<UiEventValue> value() { return std::nullopt; }

    // Built-in input handling: true when a navigation or action operation was called.
    bool handle_nav_a(const InputEvent& event);
    bool handle_nav_b(const InputEvent& event);
    bool handle_nav_c(const InputEvent& event);
    bool handle_action_57();
    // Sets x, y, anchor, width and height; absent entries count as 0. Null changes nothing.
    void apply_layout(const UiLayoutSpec* desc);
    void set_input_source(const InputSourceId* source);
    bool has_input_source() const { return has_source != 0; }
    const InputSourceId* source() const { return has_source ? &input_source : nullptr; }

    uint8_t answer_flag = 0;
    NameHandle* script_name = nullptr;
    // The handler table and the script side given at creation lie in the script value's own
    // table (the collector reaches them only through the value, which the node's pin slot keeps
    // while anything else holds the node), under these keys; -1 when there is none.
    static constexpr int32_t kHandlersKey = 1, kScriptObjectKey = 2;
    int32_t handler_ref = -1;
    int32_t script_object_ref = -1;
    // Called once the node's new script value is at `instance` (a bound call): makes the pin slot
    // and keeps the tables at handlers_arg and object_arg (none or nil: nothing; 0: none).
    void keep_script_tables(lua_State* L, int instance, int handlers_arg, int object_arg);
    // Forgets both tables (a disposed node calls no handler).
    void drop_script_tables();
    InputSourceId input_source{};
    uint8_t has_source = 0;
    UiEnvironment* environment = nullptr;
    InputActionContext* input_context = nullptr;

private:
    bool handle_nav(const InputEvent& event, uint8_t minus, uint8_t plus, int which);
};

class ScriptedUiNode final : public ScriptedUiNodeBase {
public:
    static constexpr int32_t kDrawListCapacity = 2048;
    static constexpr int32_t kDrawListLayer = 1024;

    ScriptedUiNode() = default;
    // Takes over the registry reference of the handler table (-1: none).
    explicit ScriptedUiNode(UiEnvironment* environment);
    // The creation form of scripts: the table at object_arg (or nil) becomes the node's script
    // side, the table at handlers_arg (or nil) its handler table; the node's new script value is
    // left on the stack and holds the only reference. Script errors for arguments of other types,
    // raised before anything is made.
    static ScriptedUiNode* create(lua_State* L, int object_arg, UiEnvironment* environment, int handlers_arg);

    void dispose() override;
    void update(float dt) override;
    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;
    void on_broadcast(bool flag) override;
    bool query() override;
    void navigate_a(int32_t direction, const InputSourceId* source) override;
    void navigate_b(int32_t direction, const InputSourceId* source) override;
    void navigate_c(int32_t direction, const InputSourceId* source) override;
    void action_56() override;
    void action_57(int32_t value) override;
    void layout(const UiLayoutSpec* desc) override;
    void enter() override;
    void leave() override;
    void refresh() override;
    void focus(bool flag) override;
    void enable(bool flag) override;
    bool can_focus() override;
    float preferred_height() override;
    bool handle_action_56() override;
    bool is_modal() override;
    bool action_active(uint8_t action) override;
    bool event_has_action(const InputEvent& event, uint8_t action) override;
    bool answer() override;
    void on_input_source(const InputSourceId* source) override;
    std::optional<UiEventValue> value() override;

private:
    // Pushes the handler of the event and the node under it; false (stack as found) when none.
    bool push_handler(lua_State* L, UiNodeEvent event);
    void raise(UiNodeEvent event);
    void raise_navigation(UiNodeEvent event, int32_t direction, const InputSourceId* source);
    void raise_flag(UiNodeEvent event, bool flag);
    // The handler's boolean answer; `fallback` when there is no handler.
    template <typename Fallback>
    bool ask(UiNodeEvent event, int args_pushed_by, Fallback fallback);
};

extern LuaBoundClass g_scripted_ui_node_base_class;
extern LuaBoundClass g_scripted_ui_node_class;
extern LuaBoundClass g_ui_layout_desc_class;
