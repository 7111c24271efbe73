/*
 * Gives scripts a growable array of two-float vectors, and a record holding two of them. Vec2Array
 * adds insertion and deep copying to DynArray8, and the traits struct adapts it to
 * ScriptRecordArray, which supplies the script methods and properties. Pushing an array to a
 * script makes a separate copy, and converting one into a native field copies the elements into
 * that field. Script positions count from 1, native ones from 0.
 */
#include "ui/controls/vec2_array.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "script/binding/script_record_array.h"

LuaBoundClass g_vec2_array_class;
LuaBoundClass g_vec2_array_pair_class;

Vec2Array::Vec2Array(const Vec2Array& other) {
    // init has to come first, because assign reads this array's capacity. The copy also takes over
    // the source's grow step.
    init(other.grow_step);
    assign(other);
}

// Copies elements and count only; this array keeps its own grow step.
Vec2Array& Vec2Array::operator=(const Vec2Array& other) {
    if (this != &other) assign(other);
    return *this;
}

bool Vec2Array::insert(Float2ValueA v, int32_t i) {
    // insert_at opens an 8-byte gap at position i, or gives null, in which case nothing is
    // written.
    void* slot = insert_at(i);
    if (!slot) return false;
    std::memcpy(slot, &v, sizeof v);
    return true;
}

bool Vec2Array::assign(const Vec2Array& other) {
    if (this == &other) return true;
    // Storage is reserved before anything is written, so a refusal leaves the old contents whole.
    // A source that fits reuses the present block: 3 elements into a capacity of 8 need no
    // allocation.
    if (other.count > capacity && !reserve(other.count)) return false;
    // The test keeps memcpy from being given a null pointer by an empty array; 8 is the byte size
    // of one element.
    if (other.count > 0) std::memcpy(data, other.data, static_cast<size_t>(other.count) * 8);
    count = other.count;
    return true;
}

namespace {

Float2ValueA vector_arg(lua_State* L, int arg) {
    // Starts as zeros, which stand if the conversion writes nothing.
    Float2ValueA v{};
    g_float2_value_class.descriptor.to_native(L, &g_float2_value_class.descriptor, arg, &v);
    return v;
}
int push_vector(lua_State* L, const Float2ValueA& v) {
    return g_float2_value_class.descriptor.push(L, &g_float2_value_class.descriptor, &v);
}
// A 1-based position from 1 to last, as a 0-based index; a script error otherwise.
int32_t position_arg(lua_State* L, int arg, int32_t last) {
    // The range test is made on the full lua_Integer before narrowing, so a huge number can't wrap
    // into the valid range. With last 5, 1 becomes 0 and 5 becomes 4; with last 0 every position
    // is refused.
    const lua_Integer i = luaL_checkinteger(L, arg);
    if (i < 1 || i > last)
        luaL_error(L, "Vec2Array index %d outside 1..%d", static_cast<int>(i), static_cast<int>(last));
    return static_cast<int32_t>(i - 1);
}

// The array stores vectors by value and grows; only an allocation that fails refuses one.
struct Vec2ArrayTraits {
    using View = Vec2Array;
    using Element = Float2ValueA;
    static constexpr const char* kName = "Vec2Array";
    static constexpr const char* kTableKey = "to_table";
    static constexpr const char* kRefusedMessage = "Vec2Array cannot grow";
    static LuaBoundClass& bound() { return g_vec2_array_class; }
    static int32_t count(const View& a) { return a.count; }
    static int32_t position(lua_State* L, int arg, int32_t last) { return position_arg(L, arg, last); }
    static void push(lua_State* L, const View& a, int32_t i) { push_vector(L, a.item(i)); }
    static Element take(lua_State* L, int arg) { return vector_arg(L, arg); }
    // The position just past the end goes to append. With 3 elements, i 3 appends and i 1 inserts
    // before the second element.
    static bool insert(View& a, int32_t i, Element v) { return i == a.count ? a.append(v) : a.insert(v, i); }
    static void set(View& a, int32_t i, Element v) { a.item(i) = v; }
    // Only the count is reset; the storage stays for later elements.
    static void clear(View& a) { a.count = 0; }
};
using Vec2ScriptArray = ScriptRecordArray<Vec2ArrayTraits>;

// Conversion copies the elements into `out` when a field is the target.
void* array_to_native(lua_State* L, LuaClassDescriptor* d, int arg, void* out) {
    // p is the script's own array and is what the caller gets back, whether or not a copy was
    // made. A null p leaves out untouched, and a field converted onto itself skips the copy.
    auto* p = static_cast<Vec2Array*>(LuaBinding::to_native(L, d, arg, nullptr));
    if (out && p && out != p && !static_cast<Vec2Array*>(out)->assign(*p)) luaL_error(L, "Vec2Array cannot grow");
    return p;
}
// Pushes a new script array holding a copy of the elements.
int array_push(lua_State* L, LuaClassDescriptor* d, const void* object) {
    if (!object) {
        lua_pushnil(L);
        return 1;
    }
    // Lua owns the instance's memory, so the copy is built in place with placement new. Later
    // changes to either array do not affect the other.
    void* memory = LuaBinding::new_instance(L, d, sizeof(Vec2Array), 0);
    new (memory) Vec2Array(*static_cast<const Vec2Array*>(object));
    return 1;
}

// The destruct hook is needed because the elements live in a block outside the instance, which
// ~Vec2Array releases.
const LuaClassSpec kVec2ArraySpec{.name = "Vec2Array",
                                  .bound = &g_vec2_array_class,
                                  .alignment = 8,
                                  .size_of = lua_size_of<Vec2Array>,
                                  .to_native = array_to_native,
                                  .push = array_push,
                                  .construct = lua_construct_default<Vec2Array>,
                                  .destruct = lua_destruct<Vec2Array>,
                                  .shared = true,
                                  .methods = Vec2ScriptArray::kMethods,
                                  .properties = Vec2ScriptArray::kProperties};
LUA_REGISTER_CLASS(kVec2ArraySpec);

void pair_members(LuaClassBuilder& b) {
    add_value_field_d(b, offsetof(Vec2ArrayPair, first), "first");
    add_value_field_d(b, offsetof(Vec2ArrayPair, second), "second");
}
// The pair's two fields are bound through the Vec2Array class, so that class is named as a
// prerequisite.
LuaBoundClass* const kPairFirst[] = {&g_vec2_array_class};
const LuaClassSpec kVec2ArrayPairSpec{.name = "Vec2ArrayPair",
                                      .bound = &g_vec2_array_pair_class,
                                      .alignment = 8,
                                      .size_of = lua_size_of<Vec2ArrayPair>,
                                      .construct = lua_construct_default<Vec2ArrayPair>,
                                      .destruct = lua_destruct<Vec2ArrayPair>,
                                      .members = pair_members,
                                      .prerequisites = kPairFirst};
LUA_REGISTER_CLASS(kVec2ArrayPairSpec);

}  // namespace

// The offset must be that of a Vec2Array inside the bound object, because array_to_native casts
// the field's address to that type. Returning the builder lets calls be chained.
LuaClassBuilder& add_value_field_d(LuaClassBuilder& builder, int32_t offset, const char* name) {
    return builder.add_value_field<g_vec2_array_class>(name, offset);
}
