/*
 * Implements an on-screen keyboard that edits the text of another text box. Clicks on its buttons
 * and hardware key events both end in dispatch_event as a command word; it changes one text
 * buffer, which is then copied to the target and to the keyboard's own display. The buttons come
 * from a small line-based document that the builder turns into panels, labels and connected click
 * handlers. open() stores host, target and length limit in static members shared by all keyboards,
 * and close() tells the script, leaves the host and clears both pointers. A script hook sets the
 * function close() calls.
 */
#include "ui/controls/ui_framework_control.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "objects/core/fw_assert.h"
#include "objects/program/fw_element_model.h"
#include "objects/ui/fw_factories.h"
#include "script/binding/name_handle.h"
#include "script/binding/script_state.h"

// KeyClick is connected to each key button while the component is built; the two preview events
// are handled only between open() and close().
const FwEventId g_ui_event_key_click{"KeyClick"};
const FwEventId g_ui_event_key_preview_down{"KeyPreviewDown"};
const FwEventId g_ui_event_key_preview_up{"KeyPreviewUp"};

// These stay null until the initialiser of the owning type declares them, so type() has to run
// before any of them is used.
FwProperty* g_ui_prop_key_command = nullptr;
FwProperty* g_ui_prop_key_parameter = nullptr;
FwProperty* g_ui_prop_key_content = nullptr;
FwProperty* g_ui_prop_keyboard_caps_lock = nullptr;
FwProperty* g_ui_prop_keyboard_shift = nullptr;
FwProperty* g_ui_prop_keyboard_backspace_pressed = nullptr;

// Host and target are plain pointers: open() takes no reference on them, so both must live until
// close() or the keyboard's destruction clears them.
FwElement* UiFrameworkControl::g_keyboard_target = nullptr;
FwElement* UiFrameworkControl::g_keyboard_host = nullptr;
int32_t UiFrameworkControl::g_keyboard_max_length = 0;
// A reference into the Lua registry, or -1 when no handler is set.
int32_t UiFrameworkControl::g_keyboard_close_handler = -1;

namespace {
// The script state whose registry holds the close handler: a reference is never used in another.
lua_State* s_close_handler_state = nullptr;
}  // namespace

// ---- key events ---------------------------------------------------------------------------------

int32_t ui_map_raw_key(int32_t raw_key) {
    // Only the listed codes are translated: 179 becomes 18, while 65 stays 65. 181 and 182 lie
    // inside the listed span but also pass through unchanged.
    switch (raw_key) {
        case 175: return 23;
        case 176: return 24;
        case 177: return 25;
        case 178: return 26;
        case 179: return 18;
        case 180: return 13;
        case 183: return 19;
        case 184: return 20;
        case 185: return 173;
        case 186: return 174;
        default: return raw_key;
    }
}

// The event carries both codes, the translated one and the raw one. The handlers here compare the
// raw one.
FwKeyEventArgs ui_key_event(FwObject* source, const FwEventId* routed_event, int32_t raw_key, int32_t state) {
    FwKeyEventArgs args{ui_map_raw_key(raw_key), 0};
    args.raw_key = raw_key;
    args.state = state;
    args.source = source;
    args.routed_event = routed_event;
    return args;
}

// ---- types --------------------------------------------------------------------------------------

FwType* UiKeyButton::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "UiKeyButton", fw_type_factory_class, [](FwTypeInitContext* c) {
        c->set_base(FwControlBase::type());
        // The nested type() call needs s_type to be filled before this initialiser runs; otherwise
        // it would start the initialisation over again.
        FwElementTypeData* t = FwElementTypeData::attach(c, UiKeyButton::type());
        const FwString23 empty;
        FwObject* none = nullptr;
        // Unset string properties read as empty and an unset Content as null, so a key without a
        // parameter is simply not treated as a letter key.
        fw_declare_property(t, &g_ui_prop_key_command, "Command", fw_type_string_value(), new FwStringTraits(), &empty,
                            nullptr);
        fw_declare_property(t, &g_ui_prop_key_parameter, "CommandParameter", fw_type_string_value(),
                            new FwStringTraits(), &empty, nullptr);
        fw_declare_property(t, &g_ui_prop_key_content, "Content", fw_core_object_type(), new FwObjectTraits(), &none,
                            nullptr);
    });
}

namespace {
FwType* keyboard_interface_type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "IUiOnScreenKeyboard", fw_type_factory_interface, fw_type_init_empty);
}
}  // namespace

FwType* UiFrameworkControl::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "UiFrameworkControl", fw_type_factory_class, UiFrameworkControl::init_type);
}

void UiFrameworkControl::init_type(FwTypeInitContext* c) {
    c->set_base(fw_core_user_control_type());
    FwElementTypeData* t = FwElementTypeData::attach(c, UiFrameworkControl::type());
    const uint8_t no = 0;
    fw_declare_property(t, &g_ui_prop_keyboard_caps_lock, "caps_lock", fw_type_bool_value(), new FwBoolTraits(), &no,
                        nullptr);
    fw_declare_property(t, &g_ui_prop_keyboard_shift, "shift", fw_type_bool_value(), new FwBoolTraits(), &no, nullptr);
    fw_declare_property(t, &g_ui_prop_keyboard_backspace_pressed, "backspace_pressed", fw_type_bool_value(),
                        new FwBoolTraits(), &no, nullptr);
}

// ---- life -----------------------------------------------------------------------------------------

void UiFrameworkControl::subscribe_keys(bool add) {
    // One list serves both adding and removing, so the destructor removes exactly the function and
    // object pairs the constructor added. A handler added to the list below is therefore cleaned
    // up as well.
    auto sub = [this, add](const FwEventId* event, void (*fn)(void*, FwObject*, void*)) {
        const FwRoutedHandler h = FwRoutedHandler::bind(this, fn);
        if (add) fw_event_add_handler(this, event, h);
        else fw_event_remove_handler(this, event, h);
    };
    // Five handlers listen to key-down, and each compares the raw key with its own constant before
    // acting. on_any_up looks at no key at all.
    sub(&g_fw_event_key_down, &on_caps);
    sub(&g_fw_event_key_down, &on_backspace_down);
    sub(&g_fw_event_key_up, &on_backspace_up);
    sub(&g_fw_event_key_down, &on_accept);
    sub(&g_fw_event_key_down, &on_cancel);
    sub(&g_fw_event_key_down, &on_shift_down);
    sub(&g_fw_event_key_up, &on_any_up);
}

UiFrameworkControl::UiFrameworkControl() {
    // Makes sure the keyboard's properties are declared before the component or a handler can use
    // them.
    type();
    fw_load_component(this, kUiKeyboardComponent);
    subscribe_keys(true);
    is_open = 0;
    fw_event_add_handler(this, &g_fw_event_ready, FwRoutedHandler::bind(this, &on_ready));
}

UiFrameworkControl::~UiFrameworkControl() {
    subscribe_keys(false);
    // Key buttons someone else still holds must not call back into a keyboard that is gone.
    if (component_root) {
        // The builder adds every key directly to the root panel, so one level of children is
        // enough; the cast skips the display box.
        for (uint32_t i = 0; i < component_root->child_count(); ++i) {
            if (FwElement* key = fw_cast<UiKeyButton>(component_root->child_at(i)))
                fw_event_remove_handler(key, &g_ui_event_key_click, FwRoutedHandler::bind(this, &on_click));
        }
    }
    fw_event_remove_handler(this, &g_fw_event_ready, FwRoutedHandler::bind(this, &on_ready));
    // An open keyboard that goes away leaves nothing pointing at it.
    if (g_keyboard_host == this || g_keyboard_target == this) {
        g_keyboard_host = nullptr;
        g_keyboard_target = nullptr;
    }
}

void UiFrameworkControl::open(FwElement* host, FwElement* target, int32_t max_length) {
    g_keyboard_target = target;
    g_keyboard_host = host;
    g_keyboard_max_length = max_length;
    initial_text.clear();
    if (auto* box = fw_cast<FwTextBox>(target)) fw_text_box_text(box, &initial_text);
    else if (auto* entry = fw_cast<FwTextEntryBox>(target)) initial_text.assign(entry->text);
    // `text` is the working copy, while initial_text stays as it was so that on_cancel can restore
    // it. A target of neither box type starts both empty.
    text.assign(initial_text);
    display = fw_find_named(this, kUiKeyboardDisplayName);
    host_slot_index = -1;
    // The new child is taken to be the last one: a host that had three children now has four, and
    // the index is 3. If the keyboard already has a parent, or there is no host, the index stays
    // -1 and close() leaves the parent alone.
    if (host && !parent && host->add_child(this)) host_slot_index = static_cast<int32_t>(host->child_count()) - 1;
    is_open = 1;
    // Each open() adds these two handlers and each close() removes them, so the calls belong in
    // pairs.
    fw_event_add_handler(this, &g_ui_event_key_preview_down, FwRoutedHandler::bind(this, &mark_handled));
    fw_event_add_handler(this, &g_ui_event_key_preview_up, FwRoutedHandler::bind(this, &mark_handled));
    refresh_display();
}

void UiFrameworkControl::close() {
    lua_State* L = script_calling_state();
    // A registry reference means something only in the Lua state that made it. Coroutines share
    // the registry of their main thread, so the main threads are compared, not the calling
    // threads.
    if (g_keyboard_close_handler != -1 && L && ScriptState::main_thread(L) == s_close_handler_state) {
        // The handler gets one argument, false, and its results are dropped. It runs before
        // anything below is cleared, so host, target and is_open still have their open values
        // during the call.
        lua_rawgeti(L, LUA_REGISTRYINDEX, g_keyboard_close_handler);
        lua_pushboolean(L, 0);
        script_pcall(L, 1, 0);  // a failing (or non-function) handler is reported; closing goes on
    }
    // Skipped when the keyboard was opened without a host or is closed a second time. Otherwise
    // shift and caps lock are reset, so the next opening starts in lower case.
    if (FwElement* host = g_keyboard_host) {
        FwValue::set_bool(this, g_ui_prop_keyboard_shift, false);
        FwValue::set_bool(this, g_ui_prop_keyboard_caps_lock, false);
        if (host_slot_index != -1) {
            // The host may have lost children since open(), so the stored index is checked against
            // the present count before it is used.
            if (static_cast<uint32_t>(host_slot_index) >= host->child_count()) {
                fw_assert_failed(__FILE__, __LINE__, 0, "index < count");
            } else {
                host->remove_child(host->child_at(static_cast<uint32_t>(host_slot_index)));
            }
            host_slot_index = -1;
        }
        g_keyboard_host = nullptr;
    }
    is_open = 0;
    open_aux = 0;
    g_keyboard_target = nullptr;
    fw_event_remove_handler(this, &g_ui_event_key_preview_down, FwRoutedHandler::bind(this, &mark_handled));
    fw_event_remove_handler(this, &g_ui_event_key_preview_up, FwRoutedHandler::bind(this, &mark_handled));
}

void UiFrameworkControl::activate_part() { fw_element_activate(fw_find_named(this, kUiKeyboardPartName)); }

// ---- events ---------------------------------------------------------------------------------------

bool UiFrameworkControl::connect_event(FwElement* source, const char* event_name, const char* handler_name) {
    // Only the one known pair of event and handler is connected. Any other pair is ignored and
    // still returns true.
    if (source && event_name && handler_name && std::strcmp(event_name, kUiKeyClickEvent) == 0 &&
        std::strcmp(handler_name, kUiKeyHandlerName) == 0) {
        fw_event_add_handler(source, &g_ui_event_key_click, FwRoutedHandler::bind(this, &on_click));
    }
    return true;
}

// The static handlers get the keyboard back as the untyped pointer given to bind(), so it must be
// bound as a UiFrameworkControl for this cast to hold.
void UiFrameworkControl::on_click(void* self, FwObject* sender, void*) {
    if (auto* button = fw_cast<FwElement>(sender)) static_cast<UiFrameworkControl*>(self)->on_key_click(button);
}

void UiFrameworkControl::on_ready(void* self, FwObject*, void*) { static_cast<UiFrameworkControl*>(self)->activate_part(); }

void UiFrameworkControl::mark_handled(void*, FwObject*, void* args) {
    if (args) static_cast<FwKeyEventArgs*>(args)->handled = 1;
}

void UiFrameworkControl::on_key_click(FwElement* button) {
    FwString23 command;
    FwString23 parameter;
    FwPanelBase* content = nullptr;
    // A sender of another type keeps the empty command and the null content, with which
    // dispatch_event types nothing.
    if (fw_cast<UiKeyButton>(button)) {
        FwValue::get_string(button, g_ui_prop_key_command, &command);
        FwValue::get_string(button, g_ui_prop_key_parameter, &parameter);
        content = fw_cast<FwPanelBase>(fw_get_object_value(button, g_ui_prop_key_content));
    }
    dispatch_event(command.c_str(), parameter.c_str(), content);
}

namespace {
UiFrameworkControl* control_of(void* self) { return static_cast<UiFrameworkControl*>(self); }
// A missing event reads as -1. on_accept relies on this: once its comparison has passed, args is
// known to be non-null, as long as no key constant is -1.
int32_t raw_of(void* args) { return args ? static_cast<FwKeyEventArgs*>(args)->raw_key : -1; }
}  // namespace

void UiFrameworkControl::on_caps(void* self, FwObject*, void* args) {
    // Hardware keys use the same commands as the buttons. They can pass a null content because
    // dispatch_event handles these commands before it looks at the content.
    if (raw_of(args) == kUiRawKeyCaps) control_of(self)->dispatch_event(kUiKeyCommandCaps, "", nullptr);
}
void UiFrameworkControl::on_backspace_down(void* self, FwObject*, void* args) {
    if (raw_of(args) != kUiRawKeyBackspace) return;
    FwValue::set_bool(control_of(self), g_ui_prop_keyboard_backspace_pressed, true);
    control_of(self)->dispatch_event(kUiKeyCommandBackspace, "", nullptr);
}
void UiFrameworkControl::on_backspace_up(void* self, FwObject*, void* args) {
    if (raw_of(args) == kUiRawKeyBackspace)
        FwValue::set_bool(control_of(self), g_ui_prop_keyboard_backspace_pressed, false);
}
void UiFrameworkControl::on_accept(void* self, FwObject*, void* args) {
    if (raw_of(args) != kUiRawKeyAccept) return;
    control_of(self)->dispatch_event(kUiKeyCommandAccept, "", nullptr);
    // Marks the key press as used for whoever checks the flag after this handler.
    static_cast<FwKeyEventArgs*>(args)->handled = 1;
}
void UiFrameworkControl::on_cancel(void* self, FwObject*, void* args) {
    if (raw_of(args) != kUiRawKeyCancel) return;
    UiFrameworkControl* c = control_of(self);
    // Puts the text back as it was at open(): a box that held abc and now shows abcd gets abc
    // again. This has to come before close(), which clears the target. Without a target only
    // close() runs.
    if (g_keyboard_target) {
        fw_element_activate(g_keyboard_target);
        c->is_open = 1;
        c->open_aux = 0;
        c->text.assign(c->initial_text);
        c->refresh_target();
        c->refresh_display();
        c->raise_on_target(kUiRawKeyCancel);
    }
    c->close();
}
void UiFrameworkControl::on_shift_down(void* self, FwObject*, void* args) {
    // The command toggles shift, so the repeated key-down events of a held key would flip it back
    // and forth. The latch lets the first one through and blocks the rest until a key is released.
    if (raw_of(args) != kUiRawKeyShift || control_of(self)->shift_latch) return;
    control_of(self)->shift_latch = 1;
    control_of(self)->dispatch_event(kUiKeyCommandShift, "", nullptr);
}
void UiFrameworkControl::on_any_up(void* self, FwObject*, void*) { control_of(self)->shift_latch = 0; }

// The target is not checked here; both callers test it first. They also call this before close(),
// which sets it to null.
void UiFrameworkControl::raise_on_target(int32_t raw_key) {
    FwKeyEventArgs args = ui_key_event(g_keyboard_target, &g_fw_event_key_down, raw_key, 1);
    fw_event_raise(g_keyboard_target, &g_fw_event_key_down, &args);
}

// ---- text ---------------------------------------------------------------------------------------

void UiFrameworkControl::refresh_target() {
    // The two box types are written differently, one through its text property and the other
    // through its own setter. Any other target is left untouched.
    if (auto* box = fw_cast<FwTextBox>(g_keyboard_target)) {
        FwValue::set_string(box, g_fw_prop_text_box_text, text.c_str());
    } else if (auto* entry = fw_cast<FwTextEntryBox>(g_keyboard_target)) {
        entry->set_text(text.c_str());
    }
}

void UiFrameworkControl::refresh_display() {
    if (auto* box = fw_cast<FwTextBox>(display)) FwValue::set_string(box, g_fw_prop_text_box_text, text.c_str());
}

void UiFrameworkControl::type_text(const char* chars, uint32_t n) {
    // With nothing to add, neither the target nor the display is written again.
    if (n == 0) return;
    text.append(chars, n);
    refresh_target();
    refresh_display();
}

namespace {
FwTextBox* find_label(FwPanelBase* content, const char* name) {
    // The name is turned into a symbol once, and the loop then compares symbols instead of
    // strings. Only direct children are searched; the first match wins, and null means there is
    // none.
    const FwSymbol wanted = fw_symbol_from_name(name);
    for (uint32_t i = 0; i < content->child_count(); ++i) {
        auto* label = fw_cast<FwTextBox>(content->child_at(i));
        if (label && label->name == wanted) return label;
    }
    return nullptr;
}

// The label's text converted to one case in a bounded buffer (longer texts are cut). Only ASCII
// letters change, so the bytes of other characters stay whole.
void converted(FwTextBox* label, bool upper, PathString* out) {
    // Initialised before the null test, so a missing label gives a valid empty string, which
    // type_text then ignores.
    out->init();
    if (!label) return;
    FwString23 text;
    fw_text_box_text(label, &text);
    out->append(text.c_str(), text.length);
    for (int32_t i = 0; i < out->length; ++i) {
        // The unsigned type matters: toupper and tolower are undefined for negative values other
        // than EOF, which a plain char can hold.
        const unsigned char ch = static_cast<unsigned char>(out->data[i]);
        if (ch < 0x80) out->data[i] = static_cast<char>(upper ? std::toupper(ch) : std::tolower(ch));
    }
}
}  // namespace

void UiFrameworkControl::dispatch_event(const char* command, const char* parameter, FwPanelBase* content) {
    // The commands tested first return on their own and need no content. Whatever is left over is
    // treated as a key that types one of its labels.
    const auto is = [command](const char* c) { return std::strcmp(command, c) == 0; };
    if (is(kUiKeyCommandIgnore)) return;
    if (is(kUiKeyCommandClear)) {
        text.clear();
        refresh_target();
        refresh_display();
        return;
    }
    if (is(kUiKeyCommandBackspace)) {
        // A whole character goes: continuation bytes of a multi-byte character, then its lead.
        uint32_t n = text.length;
        while (n > 0 && (static_cast<unsigned char>(text.data()[n - 1]) & 0xC0) == 0x80) --n;
        // For the bytes 61 C3 A9 (a, then é) the loop lowers n from 3 to 2, and this line lowers
        // it to 1, leaving a. An empty text keeps n at 0.
        if (n > 0) --n;
        text.length = n;
        // The length is set directly, so the terminator has to be moved too; the refresh calls
        // pass the text on as a C string.
        text.data()[n] = 0;
        refresh_target();
        refresh_display();
        return;
    }
    if (is(kUiKeyCommandAccept)) {
        if (g_keyboard_target) {
            fw_element_activate(g_keyboard_target);
            // The target receives its key-down while it is still set, since close() clears it just
            // below. 179 is the raw code that ui_map_raw_key turns into 18.
            raise_on_target(179);
        }
        close();
        return;
    }
    if (is(kUiKeyCommandCaps)) {
        FwValue::set_bool(this, g_ui_prop_keyboard_caps_lock, !caps_lock());
        return;
    }
    if (is(kUiKeyCommandShift)) {
        FwValue::set_bool(this, g_ui_prop_keyboard_shift, !shift());
        return;
    }
    if (is(kUiKeyCommandSpace)) {
        text.append(" ", 1);
        refresh_target();
        refresh_display();
        return;
    }
    // Typing stops once the text holds the maximum (or more: a longer text never grows).
    if (static_cast<int64_t>(text.length) >= g_keyboard_max_length || !content || content->child_count() == 0) return;
    // A single label serves as both upper and lower whatever its name is; with more children the
    // two are found by name. A label that is not found is null and yields no text.
    const bool one = content->child_count() == 1;
    FwTextBox* first = fw_cast<FwTextBox>(content->child_at(0));
    FwTextBox* upper = one ? first : find_label(content, kUiKeyLabelUpper);
    FwTextBox* lower = one ? first : find_label(content, kUiKeyLabelLower);
    const bool letter = std::strcmp(parameter, kUiKeyParameterLetter) == 0;
    const bool caps = caps_lock();
    PathString out;
    out.init();
    if (is(kUiKeyCommandCharacter)) {
        // For letters, shift reverses caps lock: with both on, the Q key types q and clears shift,
        // and the next press types Q. Other keys ignore caps lock, so the key with ! and 1 types 1
        // unless shift is on.
        if (letter && caps) {
            if (shift()) {
                converted(lower, false, &out);
                FwValue::set_bool(this, g_ui_prop_keyboard_shift, false);
            } else {
                converted(upper, true, &out);
            }
        } else if (shift()) {
            converted(upper, true, &out);
            // Shift lasts for one character: it is cleared as soon as it has chosen a label.
            FwValue::set_bool(this, g_ui_prop_keyboard_shift, false);
        } else {
            converted(lower, false, &out);
        }
    } else if (letter && caps) {
        if (!one) converted(find_label(content, kUiKeyLabelUpper), true, &out);
    } else {
        // Commands that match none of the tests above type the first label in lower case and leave
        // shift as it is.
        converted(first, false, &out);
    }
    type_text(out.data, static_cast<uint32_t>(out.length));
}

// ---- component definition -------------------------------------------------------------------------

const char kUiKeyboardDocument[] =
    "# The on-screen keyboard: the root panel, the display, then the keys.\n"
    "keyboard name=PART_Keys\n"
    "display name=Display\n"
    "key command=typecharkey parameter=alphabetic_key upper=Q lower=q on=Click:OnKeyPressed\n"
    "key command=typecharkey parameter=alphabetic_key upper=W lower=w on=Click:OnKeyPressed\n"
    "key command=typecharkey parameter=alphabetic_key upper=E lower=e on=Click:OnKeyPressed\n"
    "key command=typecharkey parameter=alphabetic_key upper=A lower=a on=Click:OnKeyPressed\n"
    "key command=typecharkey parameter=alphabetic_key upper=B lower=b on=Click:OnKeyPressed\n"
    "key command=typecharkey upper=! lower=1 on=Click:OnKeyPressed\n"
    "key command=typecharkey upper=? lower=2 on=Click:OnKeyPressed\n"
    "key command=symbolkey label=- on=Click:OnKeyPressed\n"
    "key command=caps label=Caps on=Click:OnKeyPressed\n"
    "key command=shift label=Shift on=Click:OnKeyPressed\n"
    "key command=spacebar label=Space on=Click:OnKeyPressed\n"
    "key command=backspace label=Back on=Click:OnKeyPressed\n"
    "key command=clear label=Clear on=Click:OnKeyPressed\n"
    "key command=blank label=_ on=Click:OnKeyPressed\n"
    "key command=accept label=Done on=Click:OnKeyPressed\n";

namespace {
// The caller owns the new label's reference. Null means the allocation failed, and adopt() passes
// that on as false.
FwTextBox* make_label(const char* name, const std::string& text) {
    FwTextBox* label = fw_new<FwTextBox>();
    if (!label) return nullptr;
    label->name = fw_symbol_from_name(name);
    FwValue::set_string(label, g_fw_prop_text_box_text, text.c_str());
    return label;
}

bool adopt(FwElement* parent, FwElement* child) {
    if (!child) return false;
    parent->add_child(child);
    // Drops the creator's reference, so from here on the parent is what keeps the child alive.
    child->release();
    return true;
}
}  // namespace

// Reads the document line by line and returns the root with a reference for the caller, or null
// with the reason in `error` if one is given. The smart pointers release a half-built tree on
// every early return. `control` may be null, in which case the tree is built without click
// handlers.
FwElement* ui_keyboard_build_component(UiFrameworkControl* control, const char* text, std::string* error) {
    auto fail = [error](int line, const char* why) -> FwElement* {
        if (error) *error = "line " + std::to_string(line) + ": " + why;
        return nullptr;
    };
    if (!text) return fail(0, "no text");
    FwPtr<FwElement> root;
    int line_no = 0;
    const char* p = text;
    while (*p) {
        const char* end = std::strchr(p, '\n');
        // The last line may lack a newline; it then runs to the end of the text.
        const std::string line(p, end ? static_cast<size_t>(end - p) : std::strlen(p));
        p = end ? end + 1 : p + line.size();
        ++line_no;
        std::vector<std::string> words;
        for (size_t i = 0; i < line.size();) {
            while (i < line.size() && line[i] == ' ') ++i;
            size_t j = i;
            while (j < line.size() && line[j] != ' ') ++j;
            // Words are split at spaces, so a value cannot contain one. Trailing spaces leave j
            // equal to i and add no word.
            if (j > i) words.emplace_back(line, i, j - i);
            i = j;
        }
        if (words.empty() || words[0][0] == '#') continue;
        std::string name, command, parameter, label, upper, lower, on;
        for (size_t w = 1; w < words.size(); ++w) {
            const size_t eq = words[w].find('=');
            // The first = separates key and value, so upper== gives the value =. A word without =
            // or with nothing before it is refused.
            if (eq == std::string::npos || eq == 0) return fail(line_no, "expected key=value");
            const std::string k = words[w].substr(0, eq);
            const std::string v = words[w].substr(eq + 1);
            if (k == "name") name = v;
            else if (k == "command") command = v;
            else if (k == "parameter") parameter = v;
            else if (k == "label") label = v;
            else if (k == "upper") upper = v;
            else if (k == "lower") lower = v;
            else if (k == "on") on = v;
            else return fail(line_no, "unknown key");
        }
        const std::string& kind = words[0];
        if (kind == "keyboard") {
            if (root) return fail(line_no, "second root");
            FwPanelBase* panel = fw_new<FwPanelBase>();
            if (!panel) return fail(line_no, "out of memory");
            root = FwPtr<FwElement>::adopt(panel);
            panel->name = fw_symbol_from_name(name.c_str());
            continue;
        }
        // The keyboard line must come before any display or key line, because those are added to
        // the root as they are read.
        if (!root) return fail(line_no, "element before the root");
        if (kind == "display") {
            FwTextBox* box = make_label(name.c_str(), "");
            if (!adopt(root.get(), box)) return fail(line_no, "out of memory");
        } else if (kind == "key") {
            if (command.empty()) return fail(line_no, "key without a command");
            // Refuses a key that has neither a label nor a complete upper and lower pair, and also
            // a key that has both.
            if (label.empty() == (upper.empty() || lower.empty())) return fail(line_no, "a key has one label or two");
            UiKeyButton* key = fw_new<UiKeyButton>();
            if (!key) return fail(line_no, "out of memory");
            // Holds the creator's reference until the end of this pass, so a later error frees the
            // key; on success the root keeps it.
            FwPtr<UiKeyButton> held = FwPtr<UiKeyButton>::adopt(key);
            FwValue::set_string(key, g_ui_prop_key_command, command.c_str());
            FwValue::set_string(key, g_ui_prop_key_parameter, parameter.c_str());
            FwPanelBase* content = fw_new<FwPanelBase>();
            if (!content) return fail(line_no, "out of memory");
            FwPtr<FwPanelBase> content_held = FwPtr<FwPanelBase>::adopt(content);
            // The upper label goes in first, so child 0 of a two-label key is the upper one.
            // dispatch_event uses that child for commands it does not know.
            const bool ok = label.empty() ? adopt(content, make_label(kUiKeyLabelUpper, upper)) &&
                                                adopt(content, make_label(kUiKeyLabelLower, lower))
                                          : adopt(content, make_label("Label", label));
            if (!ok) return fail(line_no, "out of memory");
            FwValue::set_object(key, g_ui_prop_key_content, content);
            root->add_child(key);
            if (!on.empty()) {
                const size_t colon = on.find(':');
                if (colon == std::string::npos) return fail(line_no, "expected on=Event:Handler");
                if (control) control->connect_event(key, on.substr(0, colon).c_str(), on.substr(colon + 1).c_str());
            }
        } else {
            return fail(line_no, "unknown element kind");
        }
    }
    if (!root) return fail(line_no, "no root");
    // Passes the root's reference to the caller instead of releasing it at the end of the scope.
    return root.detach();
}

FwElement* ui_keyboard_component_loader(FwControlBase* control, const char* name) {
    auto* keyboard = fw_cast<UiFrameworkControl>(control);
    // Another control type or another component name gives null, as does a failed build, whose
    // error text is not kept.
    if (!keyboard || !name || std::strcmp(name, kUiKeyboardComponent) != 0) return nullptr;
    return ui_keyboard_build_component(keyboard, kUiKeyboardDocument, nullptr);
}

// ---- script hooks ---------------------------------------------------------------------------------

LuaBoundClass g_ui_framework_control_hooks_class;

namespace {
int hooks_set_close_handler(lua_State* L) {
    const int type = lua_type(L, 1);
    // luaL_typerror does not return, so a wrong argument leaves the earlier handler in place. Nil
    // or no argument removes it.
    if (type != LUA_TFUNCTION && type != LUA_TNIL && type != LUA_TNONE) luaL_typerror(L, 1, "function");
    int32_t& ref = UiFrameworkControl::g_keyboard_close_handler;
    // The old reference is freed only in the state that made it. In another state the same number
    // could belong to an unrelated registry entry, so there it is just forgotten.
    if (ref != -1 && s_close_handler_state == ScriptState::main_thread(L)) luaL_unref(L, LUA_REGISTRYINDEX, ref);
    ref = -1;
    s_close_handler_state = nullptr;
    if (type == LUA_TFUNCTION) {
        // luaL_ref pops the value it stores, so a copy of the argument is pushed for it.
        lua_pushvalue(L, 1);
        ref = luaL_ref(L, LUA_REGISTRYINDEX);
        // The main thread is recorded, so a handler set from a coroutine still matches when
        // close() runs on another thread of the same state.
        s_close_handler_state = ScriptState::main_thread(L);
    }
    return 0;
}
constexpr LuaMethod kHooksMethods[] = {{"set_close_handler", hooks_set_close_handler}};
const LuaClassSpec kHooksSpec{.name = "UiFrameworkControlHooks",
                              .bound = &g_ui_framework_control_hooks_class,
                              .storage = kLuaStorageObject,
                              .alignment = 8,
                              .methods = kHooksMethods};

// The keyboard's place in the framework's factory list.
[[maybe_unused]] const bool s_keyboard_factory = (fw_set_keyboard_factory(ClassFactoryEntry{
    "UiFrameworkControl", &UiFrameworkControl::type, [] { return static_cast<FwObject*>(fw_new<UiFrameworkControl>()); }}),
                                                  true);

// The interface type is requested nowhere but here, so its entry is what gets it created.
const FwTypeRegistration s_keyboard_types[] = {
    FwTypeRegistration([] { UiFrameworkControl::type(); }),
    FwTypeRegistration([] { keyboard_interface_type(); }),
    FwTypeRegistration([] { UiKeyButton::type(); }),
};
}  // namespace
LUA_REGISTER_CLASS(kHooksSpec);
