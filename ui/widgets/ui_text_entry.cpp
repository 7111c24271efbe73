// The text field's editing, filtering, drawing and script class.
#include "ui/widgets/ui_text_entry.h"

#include <algorithm>
#include <cstring>

#include "platform/input/keyboard.h"
#include "platform/input/text_input_listener.h"
#include "platform/input/window_script.h"
#include "platform/text/calendar.h"
#include "script/binding/bounded_text.h"
#include "ui/controls/ui_tweens.h"
#include "ui/core/ui_constants.h"
#include "ui/widgets/ui_widget_constants.h"
#include "vector/draw_list_2d.h"

// Edits one line of UTF-8 text in a fixed-size buffer and draws it split at a blinking caret. A
// script calls process_input, which reads the keyboard state for caret and finishing keys and then
// passes the typed UTF-16 units to type_unit. Length and caret are byte counts; edits and caret
// moves go by whole characters and keep the terminating zero in place. Changes invalidate the
// node, so the next draw_content records the text again. filter_text stands apart: it cleans a
// given string without touching any entry.
LuaBoundClass g_ui_text_entry_class;

namespace {

// Continuation bytes a lead byte allows (0 for ASCII and stray bytes).
int32_t continuation_count(uint8_t lead) {
    // Each mask covers the length marker and the zero bit that ends it, so the cases exclude one
    // another: 0xE2 & 0xF0 is 0xE0, giving 2.
    if ((lead & 0xE0) == 0xC0) return 1;
    if ((lead & 0xF0) == 0xE0) return 2;
    if ((lead & 0xF8) == 0xF0) return 3;
    if ((lead & 0xFC) == 0xF8) return 4;
    if ((lead & 0xFE) == 0xFC) return 5;
    return 0;
}

// The end of the character starting at `at`: its lead and the continuation bytes that follow (a
// missing continuation byte ends it early).
int32_t char_end(const char* s, int32_t length, int32_t at) {
    // For the bytes C3 A9 at 0 the end is 2; for C3 followed by "a" it is 1. The result is at
    // least one past the start, so loops that step by it always advance.
    const int32_t n = continuation_count(static_cast<uint8_t>(s[at]));
    int32_t end = at + 1;
    for (int32_t k = 0; k < n && end < length && (static_cast<uint8_t>(s[end]) & 0xC0) == 0x80; ++k) ++end;
    return end;
}

// The start of the character whose end is `at`, walking from the text's start.
int32_t char_start_before(const char* s, int32_t length, int32_t at) {
    // Walking forward uses the same boundaries as char_end, also for broken sequences. In "aé" (3
    // bytes) with `at` 3, the first character ends at 1 and the second at 3, so the result is 1.
    // Position 0 gives 0.
    int32_t start = 0;
    for (int32_t i = 0; i < at;) {
        const int32_t end = char_end(s, length, i);
        if (end >= at) return i;
        start = i = end;
    }
    return start;
}

// Units that are never inserted: the 32 control codes and delete.
bool never_inserted(uint16_t u) { return u < 32 || u == 127; }

// The glyph class of each Latin-1 code point: -1 has no glyph; classes up to 62 and 64, 66, 145
// and 159 may be entered by the filter (letters, digits, space and a few marks).
struct FilterTable {
    int16_t entry[256];
    constexpr FilterTable() : entry() {
        // Everything starts without a glyph, and the ranges below then overwrite their own
        // entries. Letters and digits fill 0 to 61 without gaps: "z" is 26 + 25 = 51 and "9" is 52
        // + 9 = 61.
        for (int32_t c = 0; c < 256; ++c) entry[c] = -1;
        for (int32_t c = 'A'; c <= 'Z'; ++c) entry[c] = static_cast<int16_t>(c - 'A');
        for (int32_t c = 'a'; c <= 'z'; ++c) entry[c] = static_cast<int16_t>(26 + c - 'a');
        for (int32_t c = '0'; c <= '9'; ++c) entry[c] = static_cast<int16_t>(52 + c - '0');
        // Having a class does not mean being accepted: "!" (63) and "," (65) have one, but
        // filter_accepts refuses them, as it does class 100 given to the codes from 0xC0 up.
        constexpr struct { unsigned char code; int16_t glyph_class; } kMarks[] = {
            {' ', 62}, {'!', 63}, {'-', 64}, {',', 65}, {'.', 66}, {'_', 145}, {'\'', 159}};
        for (const auto& m : kMarks) entry[m.code] = m.glyph_class;
        for (int32_t c = 0xC0; c < 0x100; ++c) entry[c] = 100;
    }
};
constexpr FilterTable kFilterTable;

bool filter_accepts(int32_t cp) {
    // Must come before the lookup, since the table covers only 0 to 255.
    if (cp < 0 || cp >= 256) return false;
    const int32_t e = kFilterTable.entry[cp];
    // The test for -1 is needed because -1 would also satisfy e <= 62.
    return e != -1 && (e <= 62 || e == 64 || e == 66 || e == 145 || e == 159);
}

// UTF-16 unit to UTF-8 (a lone unit; surrogates encode as their own code point).
int32_t unit_to_utf8(uint16_t u, char out[8]) {
    // Writes one to three bytes without a terminating zero and returns their number: 0xE9 becomes
    // C3 A9, and 0x20AC becomes E2 82 AC.
    if (u < 0x80) {
        out[0] = static_cast<char>(u);
        return 1;
    }
    if (u < 0x800) {
        out[0] = static_cast<char>(0xC0 | (u >> 6));
        out[1] = static_cast<char>(0x80 | (u & 0x3F));
        return 2;
    }
    out[0] = static_cast<char>(0xE0 | (u >> 12));
    out[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (u & 0x3F));
    return 3;
}

}  // namespace

UiTextEntry::UiTextEntry() { text.init(); }

UiTextEntry::UiTextEntry(UiEnvironment* environment, WindowMessageHub* hub) : UiNode(environment, 1, 512) {
    text.init();
    // The tween is given the address of caret_blink, which draw_content multiplies into the
    // opacity of the caret.
    add_tween(new LoopTween(&caret_blink, kCaretBlinkStart, 1.0f, kCaretBlinkSeconds));
    // Without a hub there is no listener, and process_input then leaves the text and caret alone.
    if (hub) {
        input = new TextInputListener(hub);
        input->start();
    }
}

UiTextEntry::~UiTextEntry() { delete input; }

// Stops listening as soon as the node is disposed. The pointer is cleared so that the destructor's
// delete does nothing.
void UiTextEntry::dispose() {
    UiNode::dispose();
    delete input;
    input = nullptr;
}

// Replaces the text as given: max_length, digits_only and transform_text apply to typed units, not
// here. The caret goes to the end.
void UiTextEntry::set_text(const char* value) {
    if (!value) value = "";
    const int32_t n = static_cast<int32_t>(std::strlen(value));
    int32_t keep = std::min(n, PathString::kCapacity);
    // Never end inside a character: back off continuation bytes that lost their lead's remainder.
    if (keep < n) {
        // Looks at the first byte that would be dropped. If it is the second byte of "é", the cut
        // moves back to the lead and the whole character goes; if it is a lead itself, the cut
        // already lies on a boundary.
        int32_t start = keep;
        while (start > 0 && (static_cast<uint8_t>(value[start]) & 0xC0) == 0x80) --start;
        keep = start;
    }
    std::memcpy(text.data, value, static_cast<size_t>(keep));
    text.data[keep] = 0;
    text.length = keep;
    caret = keep;
    invalidate();
}

// Moves by one character and does nothing at either end of the text, so the node is not
// invalidated there.
void UiTextEntry::move_caret(int32_t direction) {
    if (direction < 0) {
        if (caret <= 0) return;
        caret = char_start_before(text.data, text.length, caret);
    } else {
        if (caret >= text.length) return;
        // Decodes from the start up to the caret and then one character more, so the caret lands
        // behind a whole character.
        const char* cursor = text.data;
        while (cursor < text.data + caret) utf8_decode_next(&cursor, static_cast<uint8_t>(*cursor));
        if (*cursor == 0) return;
        utf8_decode_next(&cursor, static_cast<uint8_t>(*cursor));
        // The clamp keeps the caret inside the text even if the decoder steps past its end.
        caret = std::min(static_cast<int32_t>(cursor - text.data), text.length);
    }
    invalidate();
}

// Applies one typed unit at the caret. changed stays set once a unit has been handled, while
// edited is written anew by each handled unit and so speaks of the last one.
void UiTextEntry::type_unit(uint16_t u, KeyOutcome* out) {
    if (u == 8 || u == 127) {
        out->changed = true;
        bool removed = false;
        if (u == 8 && caret > 0) {
            const int32_t start = char_start_before(text.data, text.length, caret);
            // The ranges overlap, hence memmove, and the extra byte carries the terminating zero
            // along. In "abc" with the caret at 2, the 2 bytes from "c" on move to 1, leaving "ac"
            // with the caret at 1.
            std::memmove(text.data + start, text.data + caret, static_cast<size_t>(text.length - caret + 1));
            text.length -= caret - start;
            caret = start;
            removed = true;
        } else if (u == 127 && text.length > 0 && caret < text.length) {
            // Delete removes the character after the caret, so the caret itself stays where it is.
            const int32_t end = char_end(text.data, text.length, caret);
            std::memmove(text.data + caret, text.data + end, static_cast<size_t>(text.length - end + 1));
            text.length -= end - caret;
            removed = true;
        }
        // Backspace at the start and delete at the end remove nothing: they report changed but not
        // edited, and the cached drawing stays valid.
        out->edited = removed;
        if (removed) invalidate();
        return;
    }
    // Control units leave the outcome untouched. Backspace and delete would match this test too,
    // so they have to be handled above.
    if (never_inserted(u)) return;
    out->changed = true;
    out->edited = false;
    if (u == 0 || (digits_only && (u < '0' || u > '9'))) return;
    char bytes[8];
    const int32_t n = unit_to_utf8(u, bytes);
    // The limit counts bytes, not characters: with max_length 5 and a text of 4 bytes, "é" needs 2
    // and is refused as a whole.
    if (text.length + n > max_length) return;
    if (text.length + n <= PathString::kCapacity) {
        // Opens a gap of n bytes and moves the tail with its terminating zero. Typing "é" into
        // "ab" at caret 1 moves "b" to 3, and length and caret become 4 and 3.
        std::memmove(text.data + caret + n, text.data + caret, static_cast<size_t>(text.length - caret + 1));
        std::memcpy(text.data + caret, bytes, static_cast<size_t>(n));
        text.length += n;
        caret += n;
        invalidate();
    }
    // Upper-casing keeps the length and every character boundary, so the caret stays valid.
    if (transform_text) path_string_to_upper(text);
    out->edited = true;
}

// Returns false and leaves the outcome unwritten when the environment has no keyboard state or it
// is disabled, so callers must initialise the outcome themselves.
bool UiTextEntry::handle_key_events(UiEnvironment* environment, KeyOutcome* out) {
    auto* keys = environment ? static_cast<KeyStateListener*>(environment->find(kKeyboardStateName)) : nullptr;
    if (!keys || !keys->enabled) return false;
    *out = {};
    for (int32_t i = 0; i < keys->events.count; ++i) {
        const InputEvent& e = keys->event(i);
        // A nonzero value moves the caret, whether focused or not. The finishing keys count when
        // their value returns to zero, and only with focus.
        if (e.value != 0.0f) {
            if (e.input == kKeyCaretLeft) move_caret(-1);
            else if (e.input == kKeyCaretRight) move_caret(1);
        } else if (keys->focused()) {
            if (e.input == kKeyFinishA) out->key_a_released = true;
            if (e.input == kKeyFinishB) out->key_b_released = true;
        }
    }
    // A zero from pop_char means the queue is empty. Typed characters are applied after all key
    // events, so caret moves of the same call take effect first, whatever the real order was.
    if (input)
        for (uint16_t u = input->pop_char(); u != 0; u = input->pop_char()) type_unit(u, out);
    return true;
}

// Copies the accepted characters to the result and counts the refused ones. It stops at the first
// accepted character that no longer fits, so nothing after a cut is counted.
void UiTextEntry::filter_text(int32_t max_bytes, const char* value, TextEntryFilterResult* out) {
    out->text.init();
    out->rejected = 0;
    out->cut = false;
    const char* cursor = value ? value : "";
    while (*cursor) {
        const int32_t cp = utf8_decode_next(&cursor, static_cast<uint8_t>(*cursor));
        if (cp == 0) break;
        if (!filter_accepts(cp)) {
            ++out->rejected;
            continue;
        }
        const int32_t before = out->text.length;
        // An append that adds nothing also counts as a rejection, for instance when the buffer has
        // no room left.
        if (utf8_append_codepoint(out->text, static_cast<uint32_t>(cp)) == 0 || out->text.length == before) {
            ++out->rejected;
            continue;
        }
        // Tested after the append, so the last character is taken off again. With a limit of 3,
        // "ab1c" grows to 4, goes back to "ab1" and reports a cut.
        if (out->text.length > max_bytes) {
            out->text.length = before;
            out->text.data[before] = 0;
            out->cut = true;
            break;
        }
    }
}

// Without an explicit width the entry is as wide as its text plus the caret, and so grows while
// typing. Without a context it cannot measure and gives 0.
float UiTextEntry::width() {
    const float w = base_width();
    if (w > 0.0f) return w;
    if (!context) return 0.0f;
    return context->measure_text(text.data, font, world_scale()) + kCaretWidth;
}

float UiTextEntry::height() { return context ? context->set_font_size(font, world_scale()) : 0.0f; }

void UiTextEntry::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list) return;
    if (!is_cache_valid() || ctx->atlas_changed) {
        draw_list->clear();
        float x = absolute_x();
        const float y = absolute_y(), w = width(), a = world_alpha();
        Colour32 colour_value{};
        ui_widget_tint(*ctx, colour, kUiDefaultColour, &colour_value);
        // The clip uses the unshifted position and the node width. It must be taken before x is
        // moved further down, or the part pushed out on the left would remain visible.
        draw_list->clip[0] = ui_trunc_int(x);
        draw_list->clip[1] = 0;
        draw_list->clip[2] = ui_trunc_int(w);
        draw_list->clip[3] = kTextEntryClipHeight;
        draw_list->clip_enabled = 1;
        char before[PathString::kCapacity + 1], after[PathString::kCapacity + 1];
        // Both copies below are split at this index; the clamp keeps them inside their buffers
        // whatever the caret holds.
        const int32_t c = std::clamp(caret, 0, text.length);
        // A password shows one "*" for each byte, so both halves keep the byte lengths of the real
        // text.
        for (int32_t i = 0; i < c; ++i) before[i] = password ? '*' : text.data[i];
        before[c] = 0;
        for (int32_t i = c; i < text.length; ++i) after[i - c] = password ? '*' : text.data[i];
        after[text.length - c] = 0;
        const float s = world_scale();
        const float wb = ctx->measure_text(before, font, s), wa = ctx->measure_text(after, font, s);
        // A text too wide for the entry is moved left until its end meets the right edge. With w
        // 100, 80 before the caret, 40 after it and a caret 2 wide, the total is 122 and x moves
        // by -22.
        if (wb + kCaretWidth + wa > w) x = x + w - (wb + kCaretWidth + wa);
        ctx->draw_text(nullptr, draw_list, before, font, s, colour_value, x, y, a, scissor);
        const float line = ctx->set_font_size(font, s);
        // The caret stands between the two halves with its foot at the bottom of the line, and the
        // second half starts kCaretWidth further right.
        ctx->fill_rect(draw_list, x + wb, y + line - kCaretHeight, kCaretWidth, kCaretHeight, colour_value,
                       a * caret_blink, 0, 0.0f, kUiCentring, kUiCentring);
        ctx->draw_text(nullptr, draw_list, after, font, s, colour_value, x + wb + kCaretWidth, y, a, scissor);
        cache_valid = 1;
        cache_valid_b = 1;
    }
    draw_list->flush(scissor, buffer);
}

namespace {

UiTextEntry* entry_self(lua_State* L) {
    auto* e = static_cast<UiTextEntry*>(LuaBinding::to_native(L, &g_ui_text_entry_class.descriptor, 1, nullptr));
    if (!e) luaL_argerror(L, 1, "UiTextEntry expected");
    return e;
}

// entry:process_input(env) -> changed, edited, text, key_a_released, key_b_released
int entry_process_input(lua_State* L) {
    UiTextEntry* e = entry_self(L);
    auto* env = static_cast<UiEnvironment*>(LuaBinding::to_native(L, &g_ui_environment_class.descriptor, 2, nullptr));
    if (!env) return luaL_argerror(L, 2, "ServiceEnvironment expected");
    // Cleared here because handle_key_events may return without writing it, and is not called at
    // all without a listener. The script then gets four false values and the current text.
    UiTextEntry::KeyOutcome out{};
    if (e->input) e->handle_key_events(env, &out);
    lua_pushboolean(L, out.changed);
    lua_pushboolean(L, out.edited);
    lua_pushstring(L, e->text_chars());
    lua_pushboolean(L, out.key_a_released);
    lua_pushboolean(L, out.key_b_released);
    return 5;
}

// entry:filter_text(max bytes, text) -> filtered, rejected, cut
int entry_filter_text(lua_State* L) {
    // Arguments are read from index 2 on. The entry at index 1 is not checked, since the filter
    // uses no entry state.
    const lua_Integer max_bytes = luaL_checkinteger(L, 2);
    const char* value = luaL_checkstring(L, 3);
    TextEntryFilterResult r;
    // Clamped before narrowing, so a huge Lua integer cannot wrap around. Zero and negative limits
    // both let no character through.
    UiTextEntry::filter_text(static_cast<int32_t>(std::clamp<lua_Integer>(max_bytes, -1, PathString::kCapacity)), value,
                             &r);
    lua_pushstring(L, r.text.data);
    lua_pushinteger(L, r.rejected);
    lua_pushboolean(L, r.cut);
    return 3;
}

int entry_get_text(lua_State* L) {
    lua_pushstring(L, entry_self(L)->text_chars());
    return 1;
}
// Goes through set_text, so assigning the property also moves the caret to the end.
int entry_set_text(lua_State* L) {
    UiTextEntry* e = entry_self(L);
    e->set_text(luaL_checkstring(L, 2));
    return 0;
}

constexpr LuaMethod kEntryMethods[] = {{"process_input", entry_process_input}, {"filter_text", entry_filter_text}};
constexpr LuaProperty kEntryProperties[] = {{"text", entry_get_text, entry_set_text}};

// Switching digits_only or transform_text leaves the present text alone. digits_only tests each
// unit typed later, while transform_text upper-cases the whole text at the next insertion.
void entry_members(LuaClassBuilder& b) {
    b.add_member("font", &UiTextEntry::font, ui_set_enum_int_member<g_ui_font_id_enum, kUiFontCount>,
                 ui_push_enum_int_member<g_ui_font_id_enum>);
    add_style_id_field(b, "colour", offsetof(UiTextEntry, colour));
    b.field("max_length", &UiTextEntry::max_length)
        .add_bool_field("user_flag_a", offsetof(UiTextEntry, user_flag_a))
        .add_bool_field("password", offsetof(UiTextEntry, password))
        .add_bool_field("digits_only", offsetof(UiTextEntry, digits_only))
        .add_bool_field("user_flag_b", offsetof(UiTextEntry, user_flag_b))
        .add_bool_field("transform_text", offsetof(UiTextEntry, transform_text));
}

// The hub is optional: with nil or no argument the entry is built without a listener and takes no
// keyboard input.
void construct_entry(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    auto* env = static_cast<UiEnvironment*>(LuaBinding::to_native(L, &g_ui_environment_class.descriptor, first, nullptr));
    WindowMessageHub* hub = nullptr;
    if (!lua_isnoneornil(L, first + 1))
        hub = static_cast<WindowMessageHub*>(
            LuaBinding::to_native(L, &g_window_message_hub_class.descriptor, first + 1, nullptr));
    // Checked before the object is built in the Lua storage, so a refusal here leaves no
    // constructed entry behind.
    check_window_listener_room(L, hub, "UiTextEntry");
    (new (object) UiTextEntry(env, hub))->adopt_script_reference();
}

LuaBoundClass* const kEntryPrerequisites[] = {&g_ui_constants_class, &g_window_message_hub_class};

// Has its own construct function because it takes the hub as a second argument besides the
// environment.
const LuaClassSpec kEntrySpec{.name = "UiTextEntry",
                              .bound = &g_ui_text_entry_class,
                              .base = &g_ui_node_class,
                              .storage = kLuaStorageFrameworkRef,
                              .alignment = 8,
                              .size_of = lua_size_of<UiTextEntry>,
                              .bound_part_offset = lua_bound_part_offset<UiTextEntry>(),
                              .push = ui_node_push_callback,
                              .construct = construct_entry,
                              .ctor_arg_count = 2,
                              .identity = LuaTypeIdentity::kFromInstance,
                              .read_identity = ui_class_identity<UiTextEntry>,
                              .methods = kEntryMethods,
                              .properties = kEntryProperties,
                              .members = entry_members,
                              .prerequisites = kEntryPrerequisites};
LUA_REGISTER_CLASS(kEntrySpec);

}  // namespace
