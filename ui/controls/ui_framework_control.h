#pragma once
// The on-screen keyboard: a user control of the framework that edits the text of one target text
// element. Its key buttons (clicked, or reached through the control's key events) type characters,
// delete, clear, toggle shift and caps lock, accept or cancel; the edited text shows in a display
// element of the keyboard and is written through to the target at every change. The keyboard's
// visual content is a component definition loaded by name (`kUiKeyboardComponent`); its text form
// is `kUiKeyboardDocument`, built by `ui_keyboard_build_component`.
//
// Scripts register the function called when the keyboard closes through the class
// `UiFrameworkControlHooks` (`set_close_handler`). The handler runs under a protected call: a
// failing or non-function handler is reported and the keyboard closes all the same.
#include <cstdint>
#include <string>

#include "objects/core/fw_input.h"
#include "objects/program/fw_element.h"
#include "objects/program/fw_text_box.h"
#include "script/binding/lua_class.h"

// Command texts of the key buttons (the component definition uses them).
constexpr char kUiKeyCommandIgnore[] = "blank";         // a key that does nothing
constexpr char kUiKeyCommandClear[] = "clear";
constexpr char kUiKeyCommandShift[] = "shift";
constexpr char kUiKeyCommandCaps[] = "caps";
constexpr char kUiKeyCommandAccept[] = "accept";
constexpr char kUiKeyCommandSpace[] = "spacebar";
constexpr char kUiKeyCommandBackspace[] = "backspace";
constexpr char kUiKeyCommandCharacter[] = "typecharkey";
constexpr char kUiKeyParameterLetter[] = "alphabetic_key";  // the key's labels are letters
// Names of the two labels of a two-label key.
constexpr char kUiKeyLabelUpper[] = "Upper";
constexpr char kUiKeyLabelLower[] = "Lower";
// The event name and handler name the definition connects key buttons with.
constexpr char kUiKeyClickEvent[] = "Click";
constexpr char kUiKeyHandlerName[] = "OnKeyPressed";
// The component's name, its display element and the part activated once it is ready.
constexpr char kUiKeyboardComponent[] = "OnScreenKeyboard";
constexpr char kUiKeyboardDisplayName[] = "Display";
constexpr char kUiKeyboardPartName[] = "PART_Keys";

// Raw key codes the key handlers answer.
constexpr int32_t kUiRawKeyAccept = 181;
constexpr int32_t kUiRawKeyCancel = 180;
constexpr int32_t kUiRawKeyShift = 183;
constexpr int32_t kUiRawKeyBackspace = 187;
constexpr int32_t kUiRawKeyCaps = 188;

// A key button raises this event (args null) on itself when clicked.
extern const FwEventId g_ui_event_key_click;
// Two further routed events the open keyboard swallows (args: FwKeyEventArgs): key previews of the
// tree behind it.
extern const FwEventId g_ui_event_key_preview_down;
extern const FwEventId g_ui_event_key_preview_up;

// Properties of a key button: its command and parameter texts and its content (a panel holding the
// key's labels, text boxes named kUiKeyLabelUpper / kUiKeyLabelLower, or one label of any name).
extern FwProperty* g_ui_prop_key_command;
extern FwProperty* g_ui_prop_key_parameter;
extern FwProperty* g_ui_prop_key_content;
// The keyboard's own bool properties.
extern FwProperty* g_ui_prop_keyboard_caps_lock;
extern FwProperty* g_ui_prop_keyboard_shift;
extern FwProperty* g_ui_prop_keyboard_backspace_pressed;

class UiKeyButton final : public FwControlBase {
public:
    UiKeyButton() { type(); }
    static FwType* type();
    FwType* get_type() const override { return type(); }
};

// A key event built from a raw code: the code mapped (175-178 give 23-26, 179 18, 180 13, 183 19,
// 184 20, 185 173, 186 174, any other unchanged).
int32_t ui_map_raw_key(int32_t raw_key);
FwKeyEventArgs ui_key_event(FwObject* source, const FwEventId* routed_event, int32_t raw_key, int32_t state);

class UiFrameworkControl final : public FwControlBase {
public:
    UiFrameworkControl();
    ~UiFrameworkControl() override;
    static FwType* type();
    FwType* get_type() const override { return type(); }
    static void init_type(FwTypeInitContext* c);

    // Called while the component definition is connected; subscribes the click handler when the
    // event and handler names are the keyboard's. True in every case.
    bool connect_event(FwElement* source, const char* event_name, const char* handler_name);
    void on_key_click(FwElement* button);
    void dispatch_event(const char* command, const char* parameter, FwPanelBase* content);
    void refresh_target();
    void refresh_display();
    void close();
    void activate_part();

    // Opens the keyboard on `host` (it becomes the host's last child) to edit `target`, with at
    // most `max_length` bytes of text.
    void open(FwElement* host, FwElement* target, int32_t max_length);

    bool caps_lock() { return FwValue::get_bool(this, g_ui_prop_keyboard_caps_lock); }
    bool shift() { return FwValue::get_bool(this, g_ui_prop_keyboard_shift); }

    uint8_t flag = 1;
    uint8_t is_open = 0;
    uint8_t open_aux = 0;
    uint8_t shift_latch = 0;
    int32_t host_slot_index = -1;
    FwString23 text;
    FwString23 initial_text;
    FwElement* display = nullptr;

    static FwElement* g_keyboard_target;
    static FwElement* g_keyboard_host;
    static int32_t g_keyboard_max_length;
    static int32_t g_keyboard_close_handler;

private:
    static void on_caps(void* self, FwObject*, void* args);
    static void on_backspace_down(void* self, FwObject*, void* args);
    static void on_backspace_up(void* self, FwObject*, void* args);
    static void on_accept(void* self, FwObject*, void* args);
    static void on_cancel(void* self, FwObject*, void* args);
    static void on_shift_down(void* self, FwObject*, void* args);
    static void on_any_up(void* self, FwObject*, void* args);
    static void on_click(void* self, FwObject* sender, void* args);
    static void on_ready(void* self, FwObject*, void* args);
    static void mark_handled(void* self, FwObject*, void* args);
    void subscribe_keys(bool add);
    void raise_on_target(int32_t raw_key);
    void type_text(const char* chars, uint32_t n);
};

// The text form of the keyboard's component definition.
extern const char kUiKeyboardDocument[];
// Builds the keyboard's component from a definition: one element per line, `keyboard` first (the
// root panel), then `display` and `key` lines with key=value words (command, parameter, label,
// upper, lower, on=Event:Handler). Connects each key's `on` through the control. Null with
// `error` ("line N: why") when the text is refused.
FwElement* ui_keyboard_build_component(UiFrameworkControl* control, const char* text, std::string* error);
// A component loader that builds kUiKeyboardDocument for the keyboard (null for other names).
FwElement* ui_keyboard_component_loader(FwControlBase* control, const char* name);

extern LuaBoundClass g_ui_framework_control_hooks_class;
