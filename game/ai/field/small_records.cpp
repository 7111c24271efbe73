// The activity span's update and the script classes of the small match AI records.
#include "game/ai/field/small_records.h"

#include <new>

#include "script/binding/lua_class.h"
#include "script/binding/value_classes.h"

// The class objects declared in the header are defined here, and each spec below points to its own
// through `.bound`. g_vec4_class is only declared, because VectorPair needs it as the class of its
// two fields and as a prerequisite.
LuaBoundClass g_float6_class;
LuaBoundClass g_timed_flag_class;
LuaBoundClass g_float_record5_class;
LuaBoundClass g_vector_pair_class;
LuaBoundClass g_activity_span_class;
LuaBoundClass g_ai_record_value_class;
extern LuaBoundClass g_vec4_class;

// Opens, keeps or closes the span. From a new record, a true condition at 100 gives start 100 and
// end -1; another at 150 leaves both alone; all clear at 180 sets end to 180; all clear at 200
// changes nothing; a true condition at 250 opens a new span with start 250 and end -1.
void ActivitySpan::update(int64_t time, bool c1, bool c2, bool c3, bool c4) {
    if (c1 || c2 || c3 || c4) {
        cond[0] = c1;
        cond[1] = c2;
        cond[2] = c3;
        cond[3] = c4;
        // Both the unset time and a closing time differ from -1, so the first activity and a later
        // restart take the same path. Without the test, start would move forward on each active
        // call.
        if (end != -1) {
            start = time;
            end = -1;
        }
        // Leaving here means the flags are written only while something is active, so after the
        // close cond still shows the last active combination.
        return;
    }
    // The end test lets the close happen once, so end keeps the first all-clear time. The start
    // test covers a record without a beginning, such as one loaded from a table with -1 in both
    // times.
    if (start != -1 && end == -1) end = time;
}

namespace {

// Constructs a fresh T over the given memory, so its default member initialisers apply again. The
// memory must have the size and alignment of T, and the old content is overwritten without a
// destructor call.
template <typename T>
void reset_default(uintptr_t, void* object) {
    new (object) T();
}

// Float6: a plain value with six number properties and an indexed read.
Float6* float6_self(lua_State* L) { return lua_self<Float6>(L, g_float6_class); }
// The index is a template argument, so each property gets a plain function of its own and needs no
// upvalue to know which float it serves.
template <int I>
int float6_get(lua_State* L) {
    lua_pushnumber(L, float6_self(L)->values[I]);
    return 1;
}
template <int I>
int float6_set(lua_State* L) {
    Float6* v = float6_self(L);
    // The check raises a Lua error for an argument that is not a number before the assignment
    // happens, so the old value survives a bad call.
    v->values[I] = static_cast<float>(luaL_checknumber(L, 2));
    return 0;
}
// Indexes from zero while the property names count from one: at(0) reads value_1 and at(5) reads
// value_6.
int float6_at(lua_State* L) {
    Float6* v = float6_self(L);
    // The index stays a lua_Integer until the range check, so a huge value is rejected instead of
    // being narrowed into the valid range.
    const lua_Integer i = luaL_checkinteger(L, 2);
    luaL_argcheck(L, i >= 0 && i < 6, 2, "index outside 0 to 5");
    lua_pushnumber(L, v->values[i]);
    return 1;
}
// value_n is bound to values[n - 1]; the number in the name and the template index must stay one
// apart.
const LuaProperty kFloat6Properties[] = {{"value_1", float6_get<0>, float6_set<0>}, {"value_2", float6_get<1>, float6_set<1>},
                                         {"value_3", float6_get<2>, float6_set<2>}, {"value_4", float6_get<3>, float6_set<3>},
                                         {"value_5", float6_get<4>, float6_set<4>}, {"value_6", float6_get<5>, float6_set<5>}};
const LuaMethod kFloat6Methods[] = {{"at", float6_at}};
// The only spec here with value storage and with to_native and push functions of its own.
const LuaClassSpec kFloat6Class{.name = "Float6",
                                .bound = &g_float6_class,
                                .storage = kLuaStorageValue,
                                .alignment = 4,
                                .size_of = lua_size_of<Float6>,
                                .to_native = lua_value_to_native<Float6>,
                                .push = lua_value_push<Float6>,
                                .construct = lua_construct_default<Float6>,
                                .value_size = sizeof(Float6),
                                .trivial = true,
                                .methods = kFloat6Methods,
                                .properties = kFloat6Properties};
LUA_REGISTER_CLASS(kFloat6Class);

// TimedFlag.
void timed_flag_members(LuaClassBuilder& b) {
    b.add_bool_field("update", offsetof(TimedFlag, update));
    b.add_value8_field("time", offsetof(TimedFlag, time));
}
// Assigns the whole record in argument 2 to the receiver in argument 1 and returns nothing to the
// script.
int timed_flag_copy(lua_State* L) {
    TimedFlag* self = lua_self<TimedFlag>(L, g_timed_flag_class);
    const auto* other = static_cast<const TimedFlag*>(LuaBinding::to_native(L, &g_timed_flag_class.descriptor, 2, nullptr));
    *self = *other;
    return 0;
}
const LuaMethod kTimedFlagMethods[] = {{"copy", timed_flag_copy}};
// Shared by TimedFlag and ActivitySpan, the two records that hold 64-bit times.
LuaBoundClass* const kTickPrerequisites[] = {&g_int64_value_class};
const LuaClassSpec kTimedFlagClass{.name = "TimedFlag",
                                   .bound = &g_timed_flag_class,
                                   .size_of = lua_size_of<TimedFlag>,
                                   .construct = lua_construct_default<TimedFlag>,
                                   .value_size = sizeof(TimedFlag),
                                   .methods = kTimedFlagMethods,
                                   .members = timed_flag_members,
                                   .prerequisites = kTickPrerequisites,
                                   .size_method = true};
LUA_REGISTER_CLASS(kTimedFlagClass);

// FloatRecord5.
void float_record5_members(LuaClassBuilder& b) {
    static const char* const kNames[5] = {"value_1", "value_2", "value_3", "value_4", "value_5"};
    // The offsets run from 0 for value_1 to 16 for value_5, with code following at 20. The padding
    // after code is not bound, though it counts in the record's size of 32.
    for (int i = 0; i < 5; ++i)
        b.add_float_field(kNames[i], static_cast<int32_t>(offsetof(FloatRecord5, values) + sizeof(float) * i));
    b.add_uint8_field("code", offsetof(FloatRecord5, code));
}
const LuaClassSpec kFloatRecord5Class{.name = "FloatRecord5",
                                      .bound = &g_float_record5_class,
                                      .alignment = 4,
                                      .size_of = lua_size_of<FloatRecord5>,
                                      .construct = lua_construct_default<FloatRecord5>,
                                      .value_size = sizeof(FloatRecord5),
                                      .members = float_record5_members,
                                      .size_method = true};
LUA_REGISTER_CLASS(kFloatRecord5Class);

// VectorPair: a component value scripts read and write but do not create.
void vector_pair_members(LuaClassBuilder& b) {
    b.add_value_field<g_vec4_class>("first", offsetof(VectorPair, first));
    b.add_value_field<g_vec4_class>("second", offsetof(VectorPair, second));
}
int vector_pair_size(lua_State* L) {
    // The receiver is resolved although its pointer goes unused: the size pushed is the constant
    // 32.
    lua_self<VectorPair>(L, g_vector_pair_class);
    lua_pushinteger(L, sizeof(VectorPair));
    return 1;
}
const LuaMethod kVectorPairMethods[] = {{kLuaClassSizeKey, vector_pair_size}};
LuaBoundClass* const kVectorPairPrerequisites[] = {&g_vec4_class};
// Has no construct entry; reset_default supplies the starting content, (0, 0, 0, 1) in both
// vectors. The size comes from the method table under kLuaClassSizeKey, where the other records
// set size_of.
const LuaClassSpec kVectorPairClass{.name = "VectorPair",
                                    .bound = &g_vector_pair_class,
                                    .alignment = 16,
                                    .init_default = reset_default<VectorPair>,
                                    .value_size = sizeof(VectorPair),
                                    .methods = kVectorPairMethods,
                                    .members = vector_pair_members,
                                    .prerequisites = kVectorPairPrerequisites};
LUA_REGISTER_CLASS(kVectorPairClass);

// ActivitySpan.
const char* const kSpanNames[6] = {"start", "end", "cond_1", "cond_2", "cond_3", "cond_4"};
ActivitySpan* span_self(lua_State* L) { return lua_self<ActivitySpan>(L, g_activity_span_class); }
// Pushes a time through the 64-bit value class. A plain Lua number is normally a double, which
// holds each whole number exactly only up to 2^53.
void push_tick(lua_State* L, const int64_t& tick) {
    g_int64_value_class.descriptor.push(L, &g_int64_value_class.descriptor, &tick);
}
// Takes the time as argument 2 and the conditions as 3 to 6. A missing condition reads as false,
// so a call with the time alone closes an open span; the number 0 counts as true in Lua.
int span_update(lua_State* L) {
    ActivitySpan* s = span_self(L);
    const int64_t time = lua_check_int64(L, 2);
    s->update(time, lua_toboolean(L, 3), lua_toboolean(L, 4), lua_toboolean(L, 5), lua_toboolean(L, 6));
    return 0;
}
// Fills the caller's table instead of returning a new one, and keys other than the six names keep
// their values.
int span_to_table(lua_State* L) {
    ActivitySpan* s = span_self(L);
    luaL_checktype(L, 2, LUA_TTABLE);
    push_tick(L, s->start);
    // lua_setfield pops the value just pushed, so the table stays at index 2 and the stack does
    // not grow.
    lua_setfield(L, 2, kSpanNames[0]);
    push_tick(L, s->end);
    lua_setfield(L, 2, kSpanNames[1]);
    for (int i = 0; i < 4; ++i) {
        lua_pushboolean(L, s->cond[i]);
        lua_setfield(L, 2, kSpanNames[2 + i]);
    }
    return 0;
}
// Accepts a partial table: a key that is absent leaves its field as it was. A table with only
// cond_2 = false clears that flag and keeps both times.
int span_from_table(lua_State* L) {
    ActivitySpan* s = span_self(L);
    luaL_checktype(L, 2, LUA_TTABLE);
    int64_t* times[2] = {&s->start, &s->end};
    for (int i = 0; i < 6; ++i) {
        lua_getfield(L, 2, kSpanNames[i]);
        // Tests for nil and not for truth, so that an explicit false still reaches its flag.
        if (!lua_isnil(L, -1)) {
            if (i < 2) *times[i] = lua_check_int64(L, lua_gettop(L));
            else s->cond[i - 2] = lua_toboolean(L, -1) ? 1 : 0;
        }
        // Pops on both paths, nil or not, which keeps the stack level over the six rounds.
        lua_pop(L, 1);
    }
    return 0;
}
// The fields are read-only to scripts, so a script changes a span through update or from_table.
void span_members(LuaClassBuilder& b) {
    b.add_tick_field_readonly("start", offsetof(ActivitySpan, start));
    b.add_tick_field_readonly("end", offsetof(ActivitySpan, end));
    // The flags are single bytes from offset 16, so cond_1 to cond_4 are bound at 16 to 19.
    for (int i = 0; i < 4; ++i) b.add_bool_field_readonly(kSpanNames[2 + i], static_cast<int32_t>(offsetof(ActivitySpan, cond) + i));
}
const LuaMethod kSpanMethods[] = {{"update", span_update}, {"to_table", span_to_table}, {"from_table", span_from_table}};
const LuaClassSpec kActivitySpanClass{.name = "ActivitySpan",
                                      .bound = &g_activity_span_class,
                                      .size_of = lua_size_of<ActivitySpan>,
                                      .construct = lua_construct_default<ActivitySpan>,
                                      .value_size = sizeof(ActivitySpan),
                                      .methods = kSpanMethods,
                                      .members = span_members,
                                      .prerequisites = kTickPrerequisites,
                                      .size_method = true};
LUA_REGISTER_CLASS(kActivitySpanClass);

// AiRecordValue: its `record` member is converted and pushed through Float6's class.
void ai_record_members(LuaClassBuilder& b) { b.add_value_field<g_float6_class>("record", offsetof(AiRecordValue, record)); }
// The record field is bound through Float6's class, so that class is named as a prerequisite.
LuaBoundClass* const kAiRecordPrerequisites[] = {&g_float6_class};
const LuaClassSpec kAiRecordValueClass{.name = "AiRecordValue",
                                       .bound = &g_ai_record_value_class,
                                       .alignment = 4,
                                       .size_of = lua_size_of<AiRecordValue>,
                                       .construct = lua_construct_default<AiRecordValue>,
                                       .members = ai_record_members,
                                       .prerequisites = kAiRecordPrerequisites,
                                       .size_method = true};
LUA_REGISTER_CLASS(kAiRecordValueClass);

}  // namespace
