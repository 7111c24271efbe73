/*
 * Puts typed text into the bound control and exposes that operation to Lua. Binding picks at most
 * one of two control kinds, and insertion branches on which pointer is set. Except when a
 * selection is replaced, the new content is assembled in a buffer borrowed from the target's owner
 * and then stored in the control whole. Scripts receive targets through push_text_entry_target,
 * and both directions use the same class descriptor.
 */
#include "ui/viewmodels/text_entry_target.h"

#include <algorithm>
#include <cstring>

// Both pointers are overwritten, so rebinding drops the earlier control. The bound flag records
// that a bind took place, even if the object matched neither kind.
void TextEntryTarget::bind(FwObject* control) {
    text_box = fw_cast<FwTextBox>(control);
    entry_box = text_box ? nullptr : fw_cast<FwTextEntryBox>(control);
    bound = true;
}

// The buffer needs capacity + 1 bytes, as the terminator may land at index capacity. With capacity
// 8, length 6 and n 5, two characters are copied, length becomes 8 and the result is false.
bool TextEntryTarget::append(const char* chars, int32_t n) {
    const int32_t room = std::max(buffer_capacity - length, 0);
    const int32_t take = std::min(n, room);
    if (take > 0) std::memcpy(buffer + length, chars, static_cast<size_t>(take));
    length += take;
    buffer[length] = 0;
    return take == n;
}

void TextEntryTarget::insert_text(const char* chars) {
    length = 0;
    if (!buffer || buffer_capacity < 0 || !chars) return;
    buffer[0] = 0;
    const auto n = static_cast<int32_t>(std::strlen(chars));
    if (text_box) {
        const int32_t max_length = FwValue::get_int(text_box, g_fw_prop_text_box_max_length);
        const int32_t a = text_box->editor.anchor;
        const int32_t b = text_box->editor.caret;
        // The anchor lies after the caret when a selection was made backwards, so the two are
        // ordered first.
        const int32_t lo = std::min(a, b);
        const int32_t hi = std::max(a, b);
        int32_t caret = 0;
        if (hi - lo > 0) {
            // Replacing a selection ignores the maximum length.
            fw_text_box_replace_selection(text_box, chars);
            caret = lo + n;
        } else {
            FwString23 current;
            fw_text_box_text(text_box, &current);
            // Text that would not fit the buffer whole changes nothing (a cut copy would lose it).
            if (!append(current.c_str(), static_cast<int32_t>(current.length))) return;
            // A maximum of 0 means no limit. Text that would exceed it is refused whole, not
            // trimmed: 8 characters plus 3 against a maximum of 10 changes nothing.
            if (max_length != 0 && length + n > max_length) return;
            if (length + n > buffer_capacity) return;
            const int32_t at = std::clamp(a, 0, length);  // a caret past the text inserts at its end
            // The ranges can overlap, hence memmove. Inserting "XY" at 2 in "abcd" moves "cd" to
            // index 4, giving "abXYcd" and a caret of 4.
            std::memmove(buffer + at + n, buffer + at, static_cast<size_t>(length - at));
            std::memcpy(buffer + at, chars, static_cast<size_t>(n));
            length += n;
            buffer[length] = 0;
            FwValue::set_string(text_box, g_fw_prop_text_box_text, buffer);
            caret = at + n;
        }
        // Runs after the text is updated, so that the new caret position exists in it.
        fw_text_editor_set_caret(text_box, caret, 0);
    } else if (entry_box) {
        append(entry_box->text.c_str(), static_cast<int32_t>(entry_box->text.length));
        // Here typed text that does not fit is cut to the remaining room, unlike in the text box
        // branch.
        append(chars, n);
        entry_box->set_text(buffer);
    }
}

// ---- script class ---------------------------------------------------------------------------------

LuaBoundClass g_text_entry_target_class;

int push_text_entry_target(lua_State* L, TextEntryTarget* target) {
    if (!target) {
        lua_pushnil(L);
        return 1;
    }
    return LuaBinding::push_object(L, &g_text_entry_target_class.descriptor, target);
}

namespace {
int insert_text(lua_State* L) {
    auto* t = static_cast<TextEntryTarget*>(LuaBinding::to_native(L, &g_text_entry_target_class.descriptor, 1, nullptr));
    // luaL_typerror raises a Lua error and does not return, so t is not null below.
    if (!t) luaL_typerror(L, 1, "TextEntryTarget");
    // The text up to its first zero byte, as the controls keep it.
    const char* text = luaL_checkstring(L, 2);
    t->insert_text(text);
    return 0;
}
constexpr LuaMethod kMethods[] = {{"insert_text", insert_text}};
// Targets come from native code (their owner keeps the buffer): no construction from scripts.
const LuaClassSpec kTargetSpec{.name = "TextEntryTarget",
                               .bound = &g_text_entry_target_class,
                               .storage = kLuaStorageObject,
                               .alignment = 8,
                               .methods = kMethods};
}  // namespace

LUA_REGISTER_CLASS(kTargetSpec);
