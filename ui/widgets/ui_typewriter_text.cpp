/*
 * Reveals a laid-out text byte by byte by cutting its lines after layout. update() gathers time
 * and runs at most one step(), which lays out the full text, leaves lines before `line_index`
 * whole, cuts the current one to `char_count` bytes and empties the later ones. set_text() only
 * stores the name and rewinds the counters, so a new text reaches the base node at the next step.
 */
#include "ui/widgets/ui_typewriter_text.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "ui/controls/text_batch_entry.h"
#include "ui/core/ui_context.h"

LuaBoundClass g_ui_typewriter_text_class;

UiTypewriterText::UiTypewriterText(UiEnvironment* environment)
    : UiText(environment), full_text(name_add_ref(g_empty_name)), shown_text(name_add_ref(g_empty_name)) {}

UiTypewriterText::~UiTypewriterText() {
    name_release_and_clear(shown_text);
    name_release_and_clear(full_text);
}

void UiTypewriterText::set_text(NameHandle* name) {
    // The new reference is taken before the old one goes, so passing the current `full_text` back
    // in cannot free it midway.
    NameHandle* next = name_add_ref(name ? name : g_empty_name);
    name_release(full_text);
    full_text = next;
    line_index = 0;
    char_count = 0;
    accumulator = 0;
    done = 0;
}

void UiTypewriterText::set_text(const char* characters) {
    NameHandle* n = characters && *characters ? StringPool::instance().intern(characters) : name_add_ref(g_empty_name);
    set_text(n);
    name_release(n);
}

void UiTypewriterText::step() {
    const float s = world_scale();
    // Handles are compared, not characters. The call is qualified because this class's own
    // overloads hide the base's.
    if (text != full_text) UiText::set_text(full_text, s);
    if (context) {
        // The loop below cuts lines in place, so each step needs them whole again before it
        // applies the next, longer cut.
        ui_layout_text_lines(*context, lines, full_text->c_str(), font, s, wrap_mode, width(), kTextLineHeight);
        ++layouts;
    }
    const int32_t n = static_cast<int32_t>(lines.lines.size());
    for (int32_t i = 0; i < n; ++i) {
        TextLine& line = lines.lines[static_cast<size_t>(i)];
        if (i == line_index) {
            const int32_t length = static_cast<int32_t>(line.text.size());
            // Lines longer than the prefix buffer are revealed up to its capacity.
            const int32_t limit = length < kTypewriterPrefixCapacity ? length : kTypewriterPrefixCapacity;
            if (length == 0) {
                // An empty line costs no step: the next `i` equals the raised index and is handled
                // in this same pass.
                line_index += 1;
            } else if (char_count >= limit) {
                // The finished line stays uncut, and the next one starts in the same pass. "abc"
                // thus shows 0, 1 and 2 bytes, then all 3 on the fourth step.
                char_count = 0;
                line_index += 1;
            } else {
                prefix_length = char_count;
                std::memcpy(prefix, line.text.data(), static_cast<size_t>(prefix_length));
                prefix[prefix_length] = 0;
                if (utf8_is_valid(prefix, static_cast<size_t>(prefix_length))) {
                    NameHandle* shown = StringPool::instance().intern(prefix, static_cast<uint32_t>(prefix_length));
                    name_release(shown_text);
                    shown_text = shown;
                    line.text.assign(prefix, static_cast<size_t>(prefix_length));
                } else {
                    // The cut fell inside a character. For "aé" (bytes 61 C3 A9) a cut at 2 shows
                    // "a" again, and the following step shows the whole line.
                    line.text.assign(shown_text->c_str(), shown_text->length());
                }
                char_count += 1;
            }
        } else if (i > line_index) {
            line.text.clear();
        }
        if (line_index == n) done = 1;
    }
    // With no lines the loop never runs, so the end is noted here.
    if (n == 0) done = 1;
    invalidate();
    // Time beyond the interval is kept: at 0.055, an accumulated 0.12 leaves 0.065, enough for
    // another step at the next update.
    accumulator -= interval;
}

void UiTypewriterText::update(float dt) {
    accumulator += dt;
    if (accumulator > interval && !done) step();
    if (tweens.count() > 0) {
        tweens.update(dt);
        invalidate();
    }
    update_children(dt);
}

namespace {

UiTypewriterText* self(lua_State* L) {
    auto* t = lua_self<UiTypewriterText>(L, g_ui_typewriter_text_class);
    if (!t) luaL_argerror(L, 1, "UiTypewriterText expected");
    return t;
}
int typewriter_set_text(lua_State* L) {
    UiTypewriterText* t = self(L);
    t->set_text(luaL_checkstring(L, 2));
    return 0;
}
int typewriter_finish(lua_State* L) {
    self(L)->finish();
    return 0;
}

void typewriter_members(LuaClassBuilder& b) { b.add_bool_field("done", offsetof(UiTypewriterText, done)); }

const LuaMethod kTypewriterMethods[] = {{"set_text", typewriter_set_text}, {"finish", typewriter_finish}};
const LuaClassSpec kTypewriterSpec{.name = "UiTypewriterText",
                                   .bound = &g_ui_typewriter_text_class,
                                   .base = &g_ui_text_class,
                                   .storage = kLuaStorageFrameworkRef,
                                   .alignment = 8,
                                   .size_of = lua_size_of<UiTypewriterText>,
                                   .bound_part_offset = lua_bound_part_offset<UiTypewriterText>(),
                                   .push = ui_node_push_callback,
                                   .construct = ui_construct_from_environment<UiTypewriterText>,
                                   .ctor_arg_count = 1,
                                   .identity = LuaTypeIdentity::kFromInstance,
                                   .read_identity = ui_class_identity<UiTypewriterText>,
                                   .methods = kTypewriterMethods,
                                   .members = typewriter_members};
LUA_REGISTER_CLASS(kTypewriterSpec);

}  // namespace
