// The segment value, the segment list's script class (the shared record-array vocabulary), the
// chart's band queries and the band enumeration.
#include "ui/elements/segment_chart.h"

#include "platform/text/text_table.h"
#include "script/binding/script_record_array.h"

// Lets scripts fill a small list of segments and ask a chart for the middle, the band text and the
// band colour of one of them. Segments pass between Lua and the list through the element functions
// of the traits, which the shared record-array code calls. The chart holds such a list as a field,
// and its queries fetch a segment by script index before handing it to the static calculations.
// Classes that use another class name it as a prerequisite.
LuaBoundClass g_segment_class;
LuaBoundClass g_segment_list_class;
LuaBoundClass g_segment_chart_class;
LuaBoundClass g_segment_band_enum;

// The order of the tests decides the result. A count of 3 is special even with a value of 10,
// while a count of 2 leaves the choice to the value. The high test must precede the mid test,
// since 75 exceeds both thresholds; exactly 70 is mid and exactly 40 is low.
SegmentBand SegmentChart::band(const Segment& s) {
    if (s.count > kBandCountThreshold) return kBandSpecial;
    if (s.value > kBandHighValue) return kBandHigh;
    if (s.value > kBandMidValue) return kBandMid;
    return kBandLow;
}

namespace {

// Returns a copy, so later changes to the script's segment do not reach the caller. luaL_argerror
// does not return, so the dereference is reached only with a converted segment.
Segment check_segment(lua_State* L, int arg) {
    auto* s = static_cast<Segment*>(LuaBinding::to_native(L, &g_segment_class.descriptor, arg, nullptr));
    if (!s) luaL_argerror(L, arg, "Segment expected");
    return *s;
}

void push_segment(lua_State* L, const Segment& s) { LuaBinding::push_object(L, &g_segment_class.descriptor, &s); }

// A segment made by a script starts with all four fields at zero.
void construct_segment(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    *static_cast<Segment*>(object) = Segment{};
}
void segment_members(LuaClassBuilder& b) {
    b.field("position", &Segment::position)
        .field("end_position", &Segment::end_position)
        .field("value", &Segment::value)
        .field("count", &Segment::count);
}
const LuaClassSpec kSegmentSpec = lua_value_class<Segment>(
    {.name = "Segment",
     .bound = &g_segment_class,
     .alignment = 4,
     .construct = construct_segment,
     .members = segment_members});
LUA_REGISTER_CLASS(kSegmentSpec);

// Adapts the fixed list to the operations ScriptRecordArray expects. Indices are passed on
// unchanged.
struct SegmentListTraits {
    using View = SegmentList;
    using Element = Segment;
    static constexpr const char* kName = "SegmentList expected";
    static LuaBoundClass& bound() { return g_segment_list_class; }
    static constexpr const char* kCountKey = "length";
    static constexpr const char* kTableKey = "to_table";
    static int32_t count(const View& v) { return v.count; }
    // Reads items directly with no range check of its own, so i must already lie within 0 to count
    // - 1.
    static void push(lua_State* L, const View& v, int32_t i) { push_segment(L, v.items[i]); }
    static Element take(lua_State* L, int arg) { return check_segment(L, arg); }
    // The list takes the element first and the index second, the reverse of this signature. Its
    // bool result is handed back to the shared code.
    static bool insert(View& v, int32_t i, const Element& e) { return v.insert(e, i); }
    static void set(View& v, int32_t i, const Element& e) { v.set(i, e); }
    static void clear(View& v) { v.clear(); }
};
using SegmentListArray = ScriptRecordArray<SegmentListTraits>;

// The storage arrives without a list in it, so the constructor is run in place rather than
// assigning to an object.
void construct_segment_list(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    new (object) SegmentList();
}
LuaBoundClass* const kSegmentListPrerequisites[] = {&g_segment_class};
const LuaClassSpec kSegmentListSpec = lua_value_class<SegmentList>(
    {.name = "SegmentList",
     .bound = &g_segment_list_class,
     .alignment = 4,
     .construct = construct_segment_list,
     .shared = true,
     .methods = SegmentListArray::kMethods,
     .properties = SegmentListArray::kProperties,
     .prerequisites = kSegmentListPrerequisites});
LUA_REGISTER_CLASS(kSegmentListSpec);

SegmentChart* chart_self(lua_State* L) {
    auto* c = static_cast<SegmentChart*>(LuaBinding::to_native(L, &g_segment_chart_class.descriptor, 1, nullptr));
    if (!c) luaL_argerror(L, 1, "SegmentChart expected");
    return c;
}
// The segment at a script index (less `base`), or a script error naming the valid range.
const Segment& chart_segment(lua_State* L, const SegmentChart& c, int32_t base) {
    // The range is tested in lua_Integer before narrowing, so a huge index cannot wrap round to a
    // valid one. With base 1 and three segments, 1 to 3 map to elements 0 to 2, and 4 raises
    // "segment index 4 outside 1-3".
    const lua_Integer i = luaL_checkinteger(L, 2);
    const Segment* s = i >= base && i - base < c.segments.count ? c.segment(static_cast<int32_t>(i - base)) : nullptr;
    if (!s) {
        luaL_error(L, "segment index %d outside %d-%d", static_cast<int>(i), base,
                   static_cast<int>(c.segments.count) + base - 1);
    }
    return *s;
}

// position(i): i is 0-based, as stored.
int chart_position(lua_State* L) {
    // A segment from 10 to 20 answers 15.
    lua_pushnumber(L, SegmentChart::position(chart_segment(L, *chart_self(L), 0)));
    return 1;
}
int chart_band_label(lua_State* L) {
    // Unlike position, the two band queries count from 1. The band value then indexes the key
    // table directly, so that table must keep the enumeration's order.
    const SegmentBand band = SegmentChart::band(chart_segment(L, *chart_self(L), 1));
    NameHandle** text = text_lookup(kBandTextKeys[band]);
    // A band without a text gives the script an empty string, not nil.
    lua_pushstring(L, text && *text ? (*text)->c_str() : "");
    return 1;
}
int chart_band_colour(lua_State* L) {
    const SegmentBand band = SegmentChart::band(chart_segment(L, *chart_self(L), 1));
    // Points into a constant table that lives as long as the program, in the same order as the
    // enumeration.
    return LuaBinding::push_object(L, &g_float4_value_class.descriptor, &kBandColours[band]);
}
// load_entries(value, integer, integer): the arguments must convert; the segments empty.
int chart_load_entries(lua_State* L) {
    // All the checks come before the clear and each raises a Lua error, so a rejected call leaves
    // the segments as they were.
    SegmentChart* c = chart_self(L);
    if (!LuaBinding::descriptor_of(L, 2)) luaL_argerror(L, 2, "bound value expected");
    luaL_checkinteger(L, 3);
    luaL_checkinteger(L, 4);
    c->segments.clear();
    return 0;
}

void construct_chart(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) SegmentChart(); }
void chart_members(LuaClassBuilder& b) {
    // The field is exposed through the list's class, which is why that class is among the chart's
    // prerequisites.
    b.add_value_field<g_segment_list_class>("segments", offsetof(SegmentChart, segments));
}
constexpr LuaMethod kChartMethods[] = {{"position", chart_position},
                                       {"load_entries", chart_load_entries},
                                       {"band_label", chart_band_label},
                                       {"band_colour", chart_band_colour}};
LuaBoundClass* const kChartPrerequisites[] = {&g_segment_list_class, &g_float4_value_class};
const LuaClassSpec kChartSpec = lua_value_class<SegmentChart>(
    {.name = "SegmentChart",
     .bound = &g_segment_chart_class,
     .alignment = 4,
     .construct = construct_chart,
     .methods = kChartMethods,
     .members = chart_members,
     .prerequisites = kChartPrerequisites});
LUA_REGISTER_CLASS(kChartSpec);

constexpr LuaEnumValue kBands[] = {
    {"band_low", kBandLow}, {"band_mid", kBandMid}, {"band_high", kBandHigh}, {"band_special", kBandSpecial}};
// The one-byte alignment matches the enumeration's uint8_t base, and the default is the first
// entry, band_low.
const LuaClassSpec kBandSpec{.name = "SegmentBand", .bound = &g_segment_band_enum, .storage = kLuaStorageEnum,
                             .alignment = 1, .enum_values = kBands, .enum_default = &kBands[0]};
LUA_REGISTER_CLASS(kBandSpec);

}  // namespace
