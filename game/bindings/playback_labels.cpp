// Labelled playback items, fixed labels and the timed playback conversions.
#include "game/bindings/playback_labels.h"
#include "game/bindings/tunables_group.h"

#include <cstddef>
#include <cstring>

#include "script/binding/lua_class.h"
#include "script/binding/name_handle.h"
#include "script/binding/tick_time.h"
#include "script/binding/value_classes.h"

LuaBoundClass g_playback_item_class;

NameHandle* format_item_label(const LabelledItem& item) {
    PathString text;
    text.init();
    text.format(kItemLabelFormat, static_cast<int>(item.item.words[0]), static_cast<int>(item.item.words[6]),
                static_cast<int>(item.item.words[12]), static_cast<int>(item.item.words[18]));
    return StringPool::instance().intern(text.data, static_cast<uint32_t>(text.length));
}

NameHandle* format_fixed_label() {
    PathString text;
    text.init();
    text.format("%s", kFixedLabelText);
    return StringPool::instance().intern(text.data, static_cast<uint32_t>(text.length));
}

namespace timed_playback {
float length_seconds(const TimedPlayback& p) { return ticks_to_seconds(p.end - p.start); }
float elapsed_seconds(const TimedPlayback& p) { return p.state < 0.0f ? ticks_to_seconds(p.current - p.start) : 0.0f; }
float seconds_since_start(const TimedPlayback& p, float t) {
    const float scaled = t * kTicksPerSecond;
    const int64_t ticks = scaled >= 9.2e18f ? INT64_MAX : scaled <= -9.2e18f ? INT64_MIN : (scaled == scaled ? static_cast<int64_t>(scaled) : 0);
    return ticks_to_seconds(ticks - p.start);
}
}  // namespace timed_playback

namespace {

int push_label(lua_State* L, NameHandle* name) {
    lua_pushlstring(L, name->c_str(), name->length());
    name_release(name);
    return 1;
}
int item_text(lua_State* L) { return push_label(L, format_item_label(*lua_self<LabelledItem>(L, g_labelled_item_class))); }
int fixed_text(lua_State* L) {
    lua_self<void>(L, g_fixed_label_class);
    return push_label(L, format_fixed_label());
}

const LuaClassSpec kItemValueSpec = lua_value_class<PlaybackLabelItem>(
    {.name = "PlaybackLabelItem",
     .bound = &g_playback_item_class,
     .alignment = 4});
LUA_REGISTER_CLASS(kItemValueSpec);

void item_members(LuaClassBuilder& b) {
    b.add_value_field_readonly<g_playback_item_class>("item", offsetof(LabelledItem, item))
        .add_member("code", &LabelledItem::code, nullptr, push_uint32_field)
        .field_readonly("amount", &LabelledItem::amount)
        .field_readonly("index_value", &LabelledItem::index_value)
        .add_value_field_readonly<g_int64_value_class>("extra_a", offsetof(LabelledItem, extra_a))
        .add_value_field_readonly<g_int64_value_class>("extra_b", offsetof(LabelledItem, extra_b));
}
const LuaMethod kItemMethods[] = {{"to_text", item_text}, {"as_text", item_text}};
LuaBoundClass* const kItemPrerequisites[] = {&g_playback_item_class, &g_int64_value_class};
constexpr LuaClassSpec kItemSpec{.name = "LabelledItem",
                             .bound = &g_labelled_item_class,
                             .alignment = 4,
                             .methods = kItemMethods,
                             .members = item_members,
                             .prerequisites = kItemPrerequisites};

const LuaMethod kFixedMethods[] = {{"to_text", fixed_text}, {"as_text", fixed_text}};
constexpr LuaClassSpec kFixedSpec{.name = "FixedLabel", .bound = &g_fixed_label_class, .alignment = 16, .methods = kFixedMethods};

}  // namespace

const LuaClassSpec g_labelled_item_spec = kItemSpec;

const LuaClassSpec g_fixed_label_spec = kFixedSpec;
