// Script class of the tag rule table: twelve rows `row_0` ... `row_11`, each read as a table of
// four Mask128 copies under `required`, `preferred`, `secondary` and `excluded`, and set from a
// table of tag-name lists under the same keys (a missing key leaves that mask empty).
#include <iterator>

#include "game/bindings/move_schedule.h"
#include "game/sim/mask128_script.h"
#include "script/binding/lua_class.h"

LuaBoundClass g_tag_rule_table_class;

namespace {

// The row table's keys, in channel order.
constexpr const char* kChannelKeys[FourChannelCurve::kChannels] = {"required", "preferred", "secondary", "excluded"};

FourChannelCurve* self(lua_State* L) { return lua_self<FourChannelCurve>(L, g_tag_rule_table_class); }

int get_row(lua_State* L, int32_t row) {
    const FourChannelCurve* t = self(L);
    lua_createtable(L, 0, 10);
    const int table = lua_gettop(L);
    for (int32_t k = 0; k < FourChannelCurve::kChannels; ++k) {
        const Mask128 m = t->mask(k, row);
        g_mask128_class.descriptor.push(L, &g_mask128_class.descriptor, &m);
        lua_setfield(L, table, kChannelKeys[k]);
    }
    return 1;
}

int set_row(lua_State* L, int32_t row) {
    FourChannelCurve* t = self(L);
    luaL_checktype(L, 2, LUA_TTABLE);
    for (int32_t k = 0; k < FourChannelCurve::kChannels; ++k) t->set_mask(k, row, Mask128{{0, 0}});
    for (int32_t k = 0; k < FourChannelCurve::kChannels; ++k) {
        lua_getfield(L, 2, kChannelKeys[k]);
        if (!lua_isnil(L, -1)) t->set_mask(k, row, mask_from_tag_names(L, lua_gettop(L)));
        lua_pop(L, 1);
    }
    return 0;
}

template <int32_t Row>
int row_getter(lua_State* L) {
    return get_row(L, Row);
}
template <int32_t Row>
int row_setter(lua_State* L) {
    return set_row(L, Row);
}

#define TAG_RULE_ROWS(X) X(0) X(1) X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(11)
#define TAG_RULE_ROW_PROPERTY(r) {"row_" #r, row_getter<r>, row_setter<r>},
const LuaProperty kRowProperties[] = {TAG_RULE_ROWS(TAG_RULE_ROW_PROPERTY)};
#undef TAG_RULE_ROW_PROPERTY
static_assert(std::size(kRowProperties) == FourChannelCurve::kRows);

void construct_table(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<FourChannelCurve*>(object)->construct();
}
void destruct_table(LuaClassDescriptor*, void* object) { static_cast<FourChannelCurve*>(object)->clear_counts(); }

LuaBoundClass* const kPrerequisites[] = {&g_mask128_class};
const LuaClassSpec kTagRuleTableSpec{.name = "TagRuleTable",
                                     .bound = &g_tag_rule_table_class,
                                     .storage = kLuaStorageObject,
                                     .alignment = 16,
                                     .size_of = lua_size_of<FourChannelCurve>,
                                     .construct = construct_table,
                                     .destruct = destruct_table,
                                     .properties = kRowProperties,
                                     .prerequisites = kPrerequisites,
                                     .size_method = true};
LUA_REGISTER_CLASS(kTagRuleTableSpec);
// The name of the table's layout, which the move kernels read it by, stays as a second name.
const LuaClassSpec kTagRuleTableAlias{.name = "FourChannelCurve", .bound = &g_tag_rule_table_class, .shared = true};
LUA_REGISTER_CLASS(kTagRuleTableAlias);

}  // namespace
