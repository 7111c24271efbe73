/*
 * Supplies largely independent helpers for vector arithmetic, pose records, request completion and
 * UTF-16 text, together with one script class. Most functions work only on what they are given,
 * while text buffers also draw on the engine heap. A buffer has to be initialised before assign,
 * which reads its capacity and ownership flag, and released at the end so that owned storage goes
 * back. Script calls to update and destroy resolve the object through the class record and end in
 * its virtual functions.
 */
#include "script/binding/shared_utilities.h"

#include <cmath>
#include <cstring>

#include "script/binding/heap.h"

LuaBoundClass g_updatable_object_class;

Float4ValueA vec3_length_safe(const Float4ValueA& v) {
    const float s = v.x * v.x + v.y * v.y + v.z * v.z;
    // The negated comparison also catches NaN, which would fail a plain "s <= epsilon" test and
    // spread through the result.
    if (!(s > kVec3LengthEpsilon)) return {0, 0, 0, 0};
    float r = 1.0f / std::sqrt(s);
    // With s = 25, r is about 0.2 and the factor 3 - 25 * 0.04 is 2, so an exact r stays put while
    // an error shrinks.
    r = 0.5f * r * (3.0f - s * r * r);
    r = 0.5f * r * (3.0f - s * r * r);
    // s / sqrt(s) is sqrt(s): 25 * 0.2 = 5.
    const float l = s * r;
    return {l, l, l, l};
}

Float2ValueA vec2_normalize_or(Float2ValueA v, Float2ValueA fallback) {
    const float s = v.x * v.x + v.y * v.y;
    // NaN fails this test too and yields the fallback.
    if (!(s >= kVec2NormalizeEpsilon)) return fallback;
    const float l = std::sqrt(s);
    return {v.x / l, v.y / l};
}

Float4ValueA quat_rotate_vec3(const Float4ValueA& q, const Float4ValueA& v) {
    // v' = v + 2w (u x v) + 2 u x (u x v), u = (q.x, q.y, q.z).
    const float tx = 2.0f * (q.y * v.z - q.z * v.y);
    const float ty = 2.0f * (q.z * v.x - q.x * v.z);
    const float tz = 2.0f * (q.x * v.y - q.y * v.x);
    // A quarter turn about z, q = (0, 0, 0.7071, 0.7071), takes (1, 0, 0) to (0, 1, 0): t is (0,
    // 1.4142, 0), so x = 1 - 0.7071 * 1.4142 = 0 and y = 0.7071 * 1.4142 = 1.
    return {v.x + q.w * tx + (q.y * tz - q.z * ty), v.y + q.w * ty + (q.z * tx - q.x * tz),
            v.z + q.w * tz + (q.x * ty - q.y * tx), v.w};
}

Float2ValueA dot3_pair(const Float4ValueA& a0, const Float4ValueA& b0, const Float4ValueA& a1, const Float4ValueA& b1) {
    return {a0.x * b0.x + a0.y * b0.y + a0.z * b0.z, a1.x * b1.x + a1.y * b1.y + a1.z * b1.z};
}

Int2 int2_from_i64x2(int64_t a, int64_t b) {
    return {static_cast<int32_t>(static_cast<uint32_t>(a)), static_cast<int32_t>(static_cast<uint32_t>(b))};
}

void Block160::copy(Block160* to, const Block160& from) {
    for (int i = 0; i < 9; ++i) to->vectors[i] = from.vectors[i];
    to->word = from.word;
    to->extra[0] = from.extra[0];
    to->extra[1] = from.extra[1];
}

void Block160::init_default(Block160* block) { std::memset(block, 0, sizeof *block); }

float vec4x9_abs_diff_sum(const Block160& a, const Block160& b) {
    float lanes[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int row = 0; row < 9; ++row) {
        const float* x = &a.vectors[row].x;
        const float* y = &b.vectors[row].x;
        for (int k = 0; k < 4; ++k) {
            // The absolute value by clearing the sign bit.
            uint32_t bits;
            const float d = x[k] - y[k];
            std::memcpy(&bits, &d, 4);
            bits &= 0x7FFFFFFFu;
            float magnitude;
            std::memcpy(&magnitude, &bits, 4);
            lanes[k] += magnitude;
        }
    }
    // Float addition is not associative, so another order could change the last bits of the sum.
    return ((lanes[0] + lanes[1]) + lanes[2]) + lanes[3];
}

void clear_object(void* record) {
    const uint32_t zero = 0;
    std::memcpy(static_cast<unsigned char*>(record) + 2 * sizeof(void*), &zero, sizeof zero);
}

void reverse_destroy(void* first, size_t count, size_t stride, void (*destroy)(void* element)) {
    unsigned char* base = static_cast<unsigned char*>(first);
    // Counting from count down to 1 keeps the unsigned index from wrapping, and a count of 0 calls
    // nothing. Three elements of 16 bytes are visited at offsets 32, 16 and 0.
    for (size_t i = count; i > 0; --i) destroy(base + (i - 1) * stride);
}

void lua_set_field_raw(lua_State* L, int table, const char* key) {
    lua_pushstring(L, key);
    lua_insert(L, -2);
    // Pushing the key made the stack one deeper, so a table given as -2 is now at -3.
    lua_rawset(L, table - 1);
}

const char* LuaArg::check_string(lua_State* L, int arg, const char** out, size_t* length) {
    const char* text = luaL_checklstring(L, arg, length);
    *out = text;
    return text;
}

void request_completion_adapter(int32_t event, uint8_t code, void* first, void* second, uintptr_t word0,
                                uintptr_t word1, RequestResult* result) {
    if (!result) return;
    if (event == 0) {
        result->status = 0;
    } else if (event == 1) {
        result->first = first;
        result->second = second;
        // Code 4 gives 5 and code 0 gives 256, so a completed event 1 never shows the 0 of event
        // 0.
        result->status = code == 0 ? 256 : code + 1;
    }
    // Called last, so the callback can already read the updated record; other events reach it too,
    // with the record unchanged.
    if (result->callback) result->callback(event, code, first, second, word0, word1, result->user_data);
}

void Utf16TextBuffer::init(char16_t* storage, int32_t capacity_units) {
    data = storage;
    length = 0;
    capacity = storage ? capacity_units : 0;
    owned = 0;
    if (storage && capacity_units > 0) storage[0] = 0;
}

void Utf16TextBuffer::assign(const char16_t* text, int32_t n) {
    if (n < 0) n = 0;
    // The comparison leaves room for the terminator: a capacity of 8 takes n = 7, while n = 8
    // allocates 9 units.
    if (n >= capacity) {
        auto* fresh = static_cast<char16_t*>(engine_heap().allocate(2 * (static_cast<size_t>(n) + 1)));
        if (fresh) {
            // The caller's own array is never freed, only storage taken from the heap earlier.
            if (owned) engine_heap().free(data);
            data = fresh;
            capacity = n + 1;
            owned = 1;
        }
    }
    if (!data || capacity < 1) {
        length = 0;
        return;
    }
    // This cuts the text when allocation failed and the old storage was kept.
    const int32_t limit = n < capacity - 1 ? n : capacity - 1;
    int32_t i = 0;
    for (; i < limit && text[i] != 0; ++i) data[i] = text[i];
    data[i] = 0;
    length = i;
}

void Utf16TextBuffer::release() {
    if (owned) engine_heap().free(data);
    data = nullptr;
    length = 0;
    capacity = 0;
    owned = 0;
}

bool invoke_update_slot(UpdatableObject* object, double dt) { return object->update(static_cast<float>(dt)); }

void delete_polymorphic(UpdatableObject* object) { delete object; }

namespace {

int updatable_update(lua_State* L) {
    UpdatableObject* object = lua_self<UpdatableObject>(L, g_updatable_object_class);
    lua_pushboolean(L, invoke_update_slot(object, luaL_checknumber(L, 2)));
    return 1;
}

// Deletes the object; the script value is detached first, so a later call raises a script error
// instead of reaching freed memory. A value already destroyed is left alone.
int updatable_destroy(lua_State* L) {
    LuaClassDescriptor* d = LuaBinding::descriptor_of(L, 1);
    auto* h = static_cast<LuaBinding::UserdataHeader*>(lua_touserdata(L, 1));
    // A matching class with a null object means already destroyed, so this returns before lua_self
    // can raise an error.
    if (d && d->is_a(&g_updatable_object_class.descriptor) && !h->object) return 0;
    UpdatableObject* object = lua_self<UpdatableObject>(L, g_updatable_object_class);
    // Only objects held by reference came from the engine heap through new.
    if (!(h->descriptor_word & LuaBinding::kReferenceFlag)) return 0;
    h->object = nullptr;
    delete_polymorphic(object);
    return 0;
}

const LuaMethod kUpdatableMethods[] = {{"update", updatable_update}, {"destroy", updatable_destroy}};
const LuaClassSpec kUpdatableSpec{.name = "UpdatableObject", .bound = &g_updatable_object_class,
                                  .storage = kLuaStorageObject, .alignment = 8, .methods = kUpdatableMethods};
LUA_REGISTER_CLASS(kUpdatableSpec);

}  // namespace
