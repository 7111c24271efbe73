/*
 * Names key codes, classifies the keyboard layout and turns window key messages into the state and
 * events of a keyboard device. KeyStateListener maps a message's virtual key to a key code through
 * a hash map built at construction, then queues an event and updates the value at that code.
 * Losing focus releases the held keys, and key messages are ignored until focus returns. Display
 * names and enumeration names are separate sets, both indexed by the same codes.
 */
#include "platform/input/keyboard.h"

#include <cstdio>
#include <cstring>

#include "host/window/window.h"
#include "script/binding/heap.h"

namespace {

struct KeyMapEntry {
    int32_t virtual_key;
    int32_t code;
};

const char* const kDefaultKeyName = "?";

// Display names for 0..206; null entries read as the default name.
const char* display_name(int32_t code) {
    static const char* const kLetters[26] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                             "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
    // Shared by the main block from 52 and the keypad from 192, so the order here serves both:
    // code 52 and code 192 are both "1", 61 and 201 both "0".
    static const char* const kMain[15] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "/", "*", "-", "Return", "."};
    static const char* const kFunction[12] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"};
    if (code >= 0 && code < 26) return kLetters[code];
    if (code >= 52 && code <= 66) return kMain[code - 52];
    if (code >= 131 && code <= 142) return kFunction[code - 131];
    // Only 205 departs from the shared table, where its index 13 would give "Return" and not
    // "Enter".
    if (code >= 192 && code <= 206) return code == 205 ? "Enter" : kMain[code - 192];
    switch (code) {
        case 130: return "Escape";
        case 143: return "Backspace";
        case 144: return "Tab";
        case 145: return "Space";
        case 146: return "=";
        case 148: return "[";
        case 149: return "]";
        case 152: return "\\";
        case 157: return "`";
        case 158: return ";";
        case 159: return "'";
        case 170: return "<";
        case 173: return ",";
        case 174: return "Left";
        case 175: return "Right";
        case 176: return "Up";
        case 177: return "Down";
        case 178: return "Home";
        case 179: return "End";
        case 180: return "Page Up";
        case 181: return "Page Down";
        case 182: return "Insert";
        case 183: return "Delete";
        case 184: return "Left Ctrl";
        case 185: return "Right Ctrl";
        case 186: return "Left Shift";
        case 187: return "Right Shift";
        case 188: return "Left Alt";
        case 189: return "Right Alt";
        case 191: return "Caps Lock";
        default: return nullptr;
    }
}

// Twelve layout identifiers: the first gives 0, the next three 1 (AZERTY), the last eight 2 (QWERTZ).
const char* const kLayouts[12] = {"00000409", "0000040C", "0000080C", "0000140C", "00000407", "00000807",
                                  "00000C07", "00001007", "00001407", "00000405", "0000041B", "0000040E"};

}  // namespace

// Gives the text to show to a player; never null. Code 190 reads "?" here although the enumeration
// has a name for it.
const char* key_name(int32_t code) {
    if (code < 0 || code > 206 || code == 190) return kDefaultKeyName;
    const char* n = display_name(code);
    return n ? n : kDefaultKeyName;
}

// Gives the identifier scripts use for a code, which differs from the displayed text: 62 is
// "Slash" here and "/" in key_name. The buffers are static, so the pointers can be kept.
const char* key_enum_name(int32_t code) {
    static char names[kKeyCodeCount][16];
    static bool built = [] {
        for (int32_t c = 0; c < kKeyCodeCount; ++c) {
            // The remainder puts zero after nine, as on the keyboard: 52 gives (52 - 51) % 10 = 1,
            // Digit1, and 61 gives 10 % 10 = 0, Digit0. The keypad works the same way from 192.
            // The rest get a numbered name for now.
            if (c < 26) std::snprintf(names[c], 16, "%c", 'A' + c);
            else if (c >= 52 && c <= 61) std::snprintf(names[c], 16, "Digit%d", (c - 51) % 10);
            else if (c >= 192 && c <= 201) std::snprintf(names[c], 16, "Pad%d", (c - 191) % 10);
            else if (c >= 131 && c <= 142) std::snprintf(names[c], 16, "F%d", c - 130);
            else std::snprintf(names[c], 16, "Key%d", c);
        }
        // Overwrites the numbered names from the loop, so this pass has to come second: 130 is
        // "Key130" until it becomes "Escape". Names must fit 15 characters, or snprintf cuts them,
        // and codes must lie below kKeyCodeCount, since the write does not check them.
        const struct {
            int32_t code;
            const char* name;
        } named[] = {{62, "Slash"}, {63, "Star"}, {64, "Minus"}, {65, "Return"}, {66, "Period"}, {130, "Escape"},
                     {143, "Backspace"}, {144, "Tab"}, {145, "Space"}, {146, "Equals"}, {148, "LeftBracket"},
                     {149, "RightBracket"}, {152, "Backslash"}, {157, "Grave"}, {158, "Semicolon"}, {159, "Quote"},
                     {170, "Oem102"}, {173, "Comma"}, {174, "Left"}, {175, "Right"}, {176, "Up"}, {177, "Down"},
                     {178, "Home"}, {179, "End"}, {180, "PageUp"}, {181, "PageDown"}, {182, "Insert"}, {183, "Delete"},
                     {184, "LeftControl"}, {185, "RightControl"}, {186, "LeftShift"}, {187, "RightShift"},
                     {188, "LeftAlt"}, {189, "RightAlt"}, {190, "PadPlus"}, {191, "CapsLock"}, {202, "PadSlash"},
                     {203, "PadStar"}, {204, "PadMinus"}, {205, "PadEnter"}, {206, "PadPeriod"}};
        for (const auto& n : named) std::snprintf(names[n.code], 16, "%s", n.name);
        return true;
    }();
    (void)built;
    return code >= 0 && code < kKeyCodeCount ? names[code] : "";
}

KeyboardLayout classify_keyboard_layout() {
    // Eight hexadecimal digits and the terminator.
    char name[9];
    if (!host::keyboard_layout_name(name)) return kKeyboardLayoutQwerty;
    // The position of the match decides: "0000040C" at index 1 is AZERTY, "00000407" at index 4 is
    // QWERTZ. A layout not in the list, or one whose name cannot be read, counts as QWERTY, so
    // reordering kLayouts changes results.
    for (int i = 0; i < 12; ++i)
        if (std::strcmp(name, kLayouts[i]) == 0)
            return i == 0 ? kKeyboardLayoutQwerty : i < 4 ? kKeyboardLayoutAzerty : kKeyboardLayoutQwertz;
    return kKeyboardLayoutQwerty;
}

int32_t count_keyboards() {
    uint32_t count = 0;
    // The first call, without a buffer, only asks how many devices there are; the second fills the
    // list.
    if (host::raw_input_device_list(nullptr, &count) < 0 || count == 0) return 0;
    auto* list = static_cast<host::RawInputDevice*>(engine_heap().allocate(sizeof(host::RawInputDevice) * count));
    if (!list) return 0;
    int32_t n = host::raw_input_device_list(list, &count);
    int32_t keyboards = 0;
    // If the second call fails with a negative count, the loop does not run; the list is still
    // freed and the result is 0.
    for (int32_t i = 0; i < n; ++i) keyboards += list[i].type == host::kRawInputKeyboard;
    engine_heap().free(list);
    return keyboards;
}

KeyStateListener::KeyStateListener(WindowMessageHub* hub) : InputDevice(kKeyCodeCount), hub_(hub) {
    key_map_.init(-1, -1, sizeof(KeyMapEntry));
    key_map_.reserve(256);
    build_key_map();
    events.reserve(512);
    // Registered after the map and the queue are ready, because on_message uses both.
    slot_ = hub_->add_listener(&KeyStateListener::on_message, this);
    keyboards_at_start_ = count_keyboards();
}

// Leaves the hub before the map is released, so no message is looked up in freed storage.
KeyStateListener::~KeyStateListener() {
    hub_->remove_listener(slot_);
    key_map_.release();
}

// Enters each virtual key with its code. The whole entry is written, not just the code, so a
// virtual key listed twice keeps the later one.
void KeyStateListener::build_key_map() {
#define KEYBOARD_MAP_ENTRY(vk, code)                                                   \
    {                                                                                  \
        int32_t key = vk;                                                              \
        bool found = false;                                                            \
        int32_t s = key_map_.find_or_insert(&key, &found);                             \
        *reinterpret_cast<KeyMapEntry*>(key_map_.slot(s)) = KeyMapEntry{vk, code};     \
    }
    KEYBOARD_VIRTUAL_KEYS(KEYBOARD_MAP_ENTRY)
#undef KEYBOARD_MAP_ENTRY
}

int32_t KeyStateListener::key_index(uint32_t virtual_key) const {
    int32_t s = key_map_.find(static_cast<int32_t>(virtual_key));
    // The map reports a missing key by a slot at or beyond its capacity; that slot must not be
    // read.
    if (s >= key_map_.capacity()) return -1;
    return reinterpret_cast<const KeyMapEntry*>(key_map_.slot(s))->code;
}

void KeyStateListener::push_event(int32_t key, float value) {
    if (key < 0) return;
    events.push(InputEvent{host::perf_counter(), key, value});
}

// Queues a release for each key still held and clears its value, with one time stamp for them all.
// Without this, a key let go while another window has the focus would stay down, as its key-up
// message goes elsewhere. A disabled device is left as it is.
void KeyStateListener::release_all() {
    int64_t time = host::perf_counter();
    for (int32_t code = 0; code < kKeyCodeCount; ++code) {
        if (enabled && values[code] != 0.0f) {
            events.push(InputEvent{time, code, 0.0f});
            values[code] = 0.0f;
        }
    }
}

bool KeyStateListener::refresh_present() {
    // Compares numbers, not particular keyboards: with two at the start, one left means absent,
    // while two or more mean present.
    present_ = count_keyboards() >= keyboards_at_start_ ? 1 : 0;
    return present_ != 0;
}

void KeyStateListener::on_message(uintptr_t, uint32_t message, void* owner, MessageReader* reader) {
    KeyStateListener* self = static_cast<KeyStateListener*>(owner);
    switch (message) {
        case host::kWmSetFocus:
            self->focused_ = 1;
            return;
        case host::kWmKillFocus:
            self->release_all();
            self->focused_ = 0;
            return;
        case host::kWmKeyDown:
        case host::kWmSysKeyDown:
        case host::kWmKeyUp:
        case host::kWmSysKeyUp: {
            if (!self->focused_) return;
            WindowMessage m;
            if (!reader->read(&m)) return;
            bool down = message == host::kWmKeyDown || message == host::kWmSysKeyDown;
            // Bit tested for key-down only: Windows sets it in every key-up message, so testing it
            // there would lose all releases.
            if (down && (m.lparam & host::kKeyWasDownBit)) return;  // auto-repeat
            int32_t k = self->key_index(static_cast<uint32_t>(m.wparam));
            // Keys outside the map are dropped before -1 could be used as an index into values.
            if (k == -1) return;
            self->push_event(k, down ? 1.0f : 0.0f);
            self->values[k] = down ? 1.0f : 0.0f;
            return;
        }
        default:
            return;
    }
}
