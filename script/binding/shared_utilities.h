#pragma once
// Small functions of the binding core that other modules call: vector and record helpers,
// script-stack helpers, the completion adapter of external requests, text buffers with external
// or owned 16-bit storage, and the script class of engine objects updated with a time step.
#include <cstddef>
#include <cstdint>

#include "script/binding/lua_class.h"
#include "script/binding/value_classes.h"

// ---------------------------------------------------------------------------------------------
// Vectors (x, y, z, w) and records.

constexpr float kVec3LengthEpsilon = 1e-12f;   // squared lengths up to this give length 0
constexpr float kVec2NormalizeEpsilon = 1e-12f;

// The length of (x, y, z) in all four lanes; 0 for squared lengths up to the epsilon. The
// reciprocal square root is refined by two Newton steps.
Float4ValueA vec3_length_safe(const Float4ValueA& v);
// v / |v|, or the fallback when the squared length is below the epsilon.
Float2ValueA vec2_normalize_or(Float2ValueA v, Float2ValueA fallback);
// v rotated by the unit quaternion q = (x, y, z, w); w of the result is v.w.
Float4ValueA quat_rotate_vec3(const Float4ValueA& q, const Float4ValueA& v);
// Two three-component dot products side by side: (a0 . b0, a1 . b1).
Float2ValueA dot3_pair(const Float4ValueA& a0, const Float4ValueA& b0, const Float4ValueA& a1, const Float4ValueA& b1);

struct Int2 {
    int32_t x, y;
};
// Two 64-bit lanes narrowed to their low 32 bits.
Int2 int2_from_i64x2(int64_t a, int64_t b);
inline Float4ValueA float4(float x, float y, float z, float w) { return {x, y, z, w}; }

// A pose record: nine 16-byte vectors, a 64-bit word and two 32-bit words.
struct Block160 {
    Float4ValueA vectors[9];
    uint64_t word;
    uint32_t extra[2];

    static void copy(Block160* to, const Block160& from);
    // Nine zero vectors and zero words.
    static void init_default(Block160* block);
};
static_assert(sizeof(Block160) == 160 && offsetof(Block160, word) == 144 && offsetof(Block160, extra) == 152);

// The default of pointer members: makes the slot null and returns its address.
inline void** zero_init_ptr(void** slot) {
    *slot = nullptr;
    return slot;
}
// Returns its argument: the do-nothing constructor (and converter) of slots left as they are.
inline void* identity_ptr(void* p) { return p; }
// The sum of |a - b| over the 36 floats of two pose records' nine vectors (the words after them
// are not compared): lane sums over the nine rows, then the four lanes added first to last.
float vec4x9_abs_diff_sum(const Block160& a, const Block160& b);
// Zeroes the 32-bit word after a record's first two pointer-sized words.
void clear_object(void* record);
// Calls destroy on each of `count` elements of `stride` bytes, from the last to the first.
void reverse_destroy(void* first, size_t count, size_t stride, void (*destroy)(void* element));

// A zero word followed by a pointer.
struct PointerPair {
    uintptr_t word;
    void* pointer;
    static PointerPair make(void* p) { return {0, p}; }
};

// ---------------------------------------------------------------------------------------------
// Script stack.

// Sets table[key] = the value on top (raw), popping the value; `table` is a negative index
// counted before the call.
void lua_set_field_raw(lua_State* L, int table, const char* key);

struct LuaArg {
    // luaL_checklstring of the argument; the text pointer is also stored in *out.
    static const char* check_string(lua_State* L, int arg, const char** out, size_t* length = nullptr);
};

// A pass-through callback: returns its second argument.
inline uintptr_t return_second_arg(uintptr_t, uintptr_t second) { return second; }

// ---------------------------------------------------------------------------------------------
// Completion of an external library's requests.

using RequestCallback = void (*)(int32_t event, uint8_t code, void* first, void* second, uintptr_t word0,
                                 uintptr_t word1, void* user_data);

struct RequestResult {
    int32_t status;
    void* first;
    void* second;
    RequestCallback callback;
    void* user_data;
};

// The completion callback stored with a request. Event 0 sets status 0; event 1 stores the two
// pointers and sets status code + 1 (256 for code 0). The record's own callback, when set, is
// then called with the same arguments and its user data. A null record is ignored.
void request_completion_adapter(int32_t event, uint8_t code, void* first, void* second, uintptr_t word0,
                                uintptr_t word1, RequestResult* result);

// ---------------------------------------------------------------------------------------------
// Text buffers.

// Text in the caller's array.
struct ExternalTextBuffer {
    char* data;
    int32_t length;
    int32_t capacity;

    void init(char* storage, int32_t capacity_chars) {
        data = storage;
        length = 0;
        capacity = capacity_chars;
        if (storage) storage[0] = 0;
    }
};

// UTF-16 text whose storage grows from the engine heap when a longer text is assigned.
struct Utf16TextBuffer {
    char16_t* data;
    int32_t length;
    int32_t capacity;  // units, the terminator included
    uint8_t owned;

    void init(char16_t* storage = nullptr, int32_t capacity_units = 0);
    // Copies at most n units, stopping at a 0 unit. When n does not fit, owned storage of n + 1
    // units replaces the old; if that cannot be had, the text is cut to the old storage.
    // `length` is the count of units copied.
    void assign(const char16_t* text, int32_t n);
    void release();
};

// ---------------------------------------------------------------------------------------------
// Engine objects that scripts update with a time step.

class UpdatableObject {
public:
    virtual ~UpdatableObject() = default;
    // One step; true while the object wants further updates.
    virtual bool update(float dt) = 0;
};

// Calls the object's update with dt narrowed to float.
bool invoke_update_slot(UpdatableObject* object, double dt);
// Deletes the object through its virtual destructor; null is ignored.
void delete_polymorphic(UpdatableObject* object);

extern LuaBoundClass g_updatable_object_class;
