// Struct values: defaults, typed reads and writes of fields, computed fields, comparison.
#include <cmath>
#include <cstring>

#include "records/structs/struct_schema.h"
#include "records/structs/struct_script.h"
#include "script/binding/heap.h"
#include "script/binding/value_classes.h"

namespace {

// The bytes an access touches: element `index` (-2: element 0) or, for -1, all count elements.
// Null when the field has no storage or the range does not lie inside the value's data, so no
// accessor reads or writes outside the value whatever field or index it is given.
uint8_t* element_range(StructValue* value, const StructField& field, int32_t index, uint32_t* bytes) {
    if (field.offset < 0 || field.kind == StructFieldKind::Function) return nullptr;
    uint64_t start = static_cast<uint64_t>(field.offset);
    uint64_t length = field.width;
    if (index == kStructIndexWhole) {
        length = static_cast<uint64_t>(field.count) * field.width;
    } else {
        if (index == kStructNoIndex) index = 0;
        if (index < 0 || index >= field.count) return nullptr;
        start += static_cast<uint64_t>(index) * field.width;
    }
    if (start + length > value->length()) return nullptr;
    *bytes = static_cast<uint32_t>(length);
    return value->data() + start;
}

uint32_t load_uint(const uint8_t* p, uint32_t bytes) {
    switch (bytes) {
        case 1: return p[0];
        case 2: {
            uint16_t v;
            std::memcpy(&v, p, 2);
            return v;
        }
        case 4: {
            uint32_t v;
            std::memcpy(&v, p, 4);
            return v;
        }
        default: return 0;
    }
}

void store_uint(uint8_t* p, uint32_t width, uint32_t v) {
    switch (width) {
        case 1: p[0] = static_cast<uint8_t>(v); break;
        case 2: {
            const uint16_t s = static_cast<uint16_t>(v);
            std::memcpy(p, &s, 2);
            break;
        }
        case 4: std::memcpy(p, &v, 4); break;
        default: break;
    }
}

float decode_number(const uint8_t* p, uint32_t width, float lower, float upper) {
    float t;
    if (width == 4) {
        float f;
        std::memcpy(&f, p, 4);
        return f;
    }
    if (width == 1 || width == 2) {
        const float scale = width == 1 ? StructSchema::kScale1 : StructSchema::kScale2;
        const uint32_t code = load_uint(p, width);
        t = static_cast<float>(code) > scale ? 1.0f : static_cast<float>(code) * (1.0f / scale);
        return lower + (upper - lower) * t;
    }
    return StructSchema::kUnstoredNumber;
}

void copy_text_into(uint8_t* element, uint32_t width, const char* text) {
    if (width == 0) return;
    size_t n = text ? std::strlen(text) : 0;
    if (n > width - 1) n = width - 1;
    if (n) std::memcpy(element, text, n);
    element[n] = 0;
}

// Runs `store` on every element the index selects (-1 all, -2 element 0, i element i).
template <typename Store>
void for_elements(StructValue* value, const StructField& field, int32_t index, Store store) {
    if (index == kStructIndexWhole) {
        for (int32_t i = 0; i < field.count; ++i) {
            uint32_t bytes = 0;
            if (uint8_t* p = element_range(value, field, i, &bytes)) store(p, i);
        }
        return;
    }
    uint32_t bytes = 0;
    if (uint8_t* p = element_range(value, field, index, &bytes)) store(p, index < 0 ? 0 : index);
}

// ---- computed fields -----------------------------------------------------------------------

// Calls the field's function with (value, index + 1 or nil) and leaves its one result on top.
// The script object the function is given refers to the value in place, and the engine reader may
// free the value once the read is done (a document builder reads a working copy), so the object is
// detached when the call returns: a function that kept it finds it destroyed instead of reading
// freed bytes, and so do the nested values it took from it. An error of the function passes
// through once the object is detached.
lua_State* call_computed(StructValue* value, const StructField& field, int32_t index) {
    lua_State* L = script_calling_state();
    push_struct_value(L, value);
    const int view = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, field.function);
    lua_pushvalue(L, view);
    if (index == kStructNoIndex) lua_pushnil(L);
    else lua_pushinteger(L, index + 1);
    int status = 0;
    {
        const StructSchema::ComputedCallScope computing;
        status = lua_pcall(L, 2, 1, 0);
    }
    if (LuaBinding::test_native(L, &g_struct_value_class.descriptor, view))
        LuaBinding::take_native(L, &g_struct_value_class.descriptor, view);
    lua_remove(L, view);
    if (status != 0) lua_error(L);
    return L;
}

bool computed(const StructField& field) { return field.function != -1 && script_calling_state(); }

int32_t g_computed_calls = 0;

// The text of the last computed string read, kept until the next one.
Name g_computed_text;

StructVec4 filled(float fill) { return {{fill, fill, fill, fill}}; }

}  // namespace

const StructKind* StructValue::kind() const {
    if (!g_struct_registry || kind_index >= g_struct_registry->kinds.count) return nullptr;
    return &g_struct_registry->kinds.kinds[kind_index];
}

StructValue* StructValue::create(const StructKind& kind) {
    if (kind.data_size < 0 || kind.data_size > 0xFFFF) return nullptr;
    auto* value = static_cast<StructValue*>(engine_heap().allocate(kHeader + static_cast<size_t>(kind.data_size), 1));
    if (!value) return nullptr;
    std::memset(value, 0, kHeader + static_cast<size_t>(kind.data_size));
    value->kind_index = kind.index;
    value->set_length(static_cast<uint16_t>(kind.data_size));
    StructSchema::reset_defaults(value);
    return value;
}

void StructValue::destroy(StructValue* value) { engine_heap().free(value); }

bool StructValue::assign(StructValue* dst, const StructValue* src) {
    if (dst->kind_index != src->kind_index) {
        const StructKind* k = src->kind();
        if (!k || k->data_size > dst->length()) return false;
    }
    dst->kind_index = src->kind_index;
    const uint16_t n = src->length() < dst->length() ? src->length() : dst->length();
    std::memmove(dst->data(), src->data(), n);
    return true;
}

bool StructValue::equals(const StructValue* a, const StructValue* b, bool bytewise) {
    if (a->kind_index != b->kind_index) return false;
    if (bytewise) {
        if (a->length() < b->length()) return false;
        return std::memcmp(a->data(), b->data(), b->length()) == 0;
    }
    const StructKind* kind = a->kind();
    if (!kind) return false;
    for (int32_t s = 0; s < kind->fields.capacity; ++s) {
        if (!kind->fields.is_live(s)) continue;
        const StructField& f = *kind->field_at_slot(s);
        if (f.kind == StructFieldKind::Function || f.transient || f.read_only) continue;
        if (f.kind == StructFieldKind::Struct) {
            for (int32_t i = 0; i < f.count; ++i) {
                uint32_t bytes = 0;
                uint8_t* ea = element_range(const_cast<StructValue*>(a), f, i, &bytes);
                uint8_t* eb = element_range(const_cast<StructValue*>(b), f, i, &bytes);
                if (!ea || !eb) {
                    if (ea != eb) return false;
                    continue;
                }
                if (!equals(reinterpret_cast<StructValue*>(ea), reinterpret_cast<StructValue*>(eb), false)) return false;
            }
            continue;
        }
        uint32_t na = 0, nb = 0;
        uint8_t* pa = element_range(const_cast<StructValue*>(a), f, kStructIndexWhole, &na);
        uint8_t* pb = element_range(const_cast<StructValue*>(b), f, kStructIndexWhole, &nb);
        if (!pa || !pb) {
            if (pa != pb) return false;
            continue;
        }
        if (std::memcmp(pa, pb, na) != 0) return false;
    }
    return true;
}

namespace StructSchema {

// ---- defaults ------------------------------------------------------------------------------

void store_scaled(uint8_t* out, uint32_t width, float v, float lower, float upper) {
    if (width == 4) {
        std::memcpy(out, &v, 4);
        return;
    }
    if (width != 1 && width != 2) return;
    float t;
    if (lower < upper) {
        t = v < lower ? 0.0f : v > upper ? 1.0f : (v - lower) / (upper - lower);
    } else {
        t = v > lower ? 0.0f : v < upper ? 1.0f : (lower == upper ? 0.0f : (v - lower) / (upper - lower));
    }
    if (!(t >= 0.0f)) t = 0.0f;  // NaN in, code 0 out
    if (t > 1.0f) t = 1.0f;
    const float scale = width == 1 ? kScale1 : kScale2;
    const uint32_t code = static_cast<uint32_t>(t * scale + kRounding);
    store_uint(out, width, code);
}

void set_field_default(StructValue* value, const StructField& field, int32_t index) {
    switch (field.kind) {
        case StructFieldKind::Bool:
        case StructFieldKind::Integer:
            for_elements(value, field, index, [&](uint8_t* p, int32_t) {
                store_uint(p, field.width, static_cast<uint32_t>(field.default_int()));
            });
            break;
        case StructFieldKind::Number:
            for_elements(value, field, index, [&](uint8_t* p, int32_t) {
                store_scaled(p, field.width, field.default_float(), field.lower, field.upper);
            });
            break;
        case StructFieldKind::String:
            for_elements(value, field, index, [&](uint8_t* p, int32_t) { copy_text_into(p, field.width, field.default_text()); });
            break;
        case StructFieldKind::Struct:
            for_elements(value, field, index, [&](uint8_t* p, int32_t) {
                auto* element = reinterpret_cast<StructValue*>(p);
                element->kind_index = field.nested_kind;
                element->set_length(static_cast<uint16_t>(field.width - StructValue::kHeader));
                reset_defaults(element);
            });
            break;
        case StructFieldKind::Function: break;
    }
}

void reset_defaults(StructValue* value) {
    const StructKind* kind = value->kind();
    if (!kind) return;
    for (int32_t s = 0; s < kind->fields.capacity; ++s) {
        if (kind->fields.is_live(s)) set_field_default(value, *kind->field_at_slot(s), kStructIndexWhole);
    }
}

// ---- reads ---------------------------------------------------------------------------------

bool field_bool(StructValue* value, const StructField& field, int32_t index) {
    if (computed(field)) {
        lua_State* L = call_computed(value, field, index);
        const bool b = lua_toboolean(L, -1) != 0;
        lua_pop(L, 1);
        return b;
    }
    uint32_t bytes = 0;
    const uint8_t* p = element_range(value, field, index, &bytes);
    return p && load_uint(p, bytes) != 0;
}

uint32_t field_int(StructValue* value, const StructField& field, int32_t index) {
    if (computed(field)) {
        lua_State* L = call_computed(value, field, index);
        const uint32_t v = static_cast<uint32_t>(luaL_checkinteger(L, -1));
        lua_pop(L, 1);
        return v;
    }
    uint32_t bytes = 0;
    const uint8_t* p = element_range(value, field, index, &bytes);
    return p ? load_uint(p, bytes) : 0;
}

float field_number(StructValue* value, const StructField& field, int32_t index) {
    if (computed(field)) {
        lua_State* L = call_computed(value, field, index);
        const float v = static_cast<float>(luaL_checknumber(L, -1));
        lua_pop(L, 1);
        return v;
    }
    uint32_t bytes = 0;
    const uint8_t* p = element_range(value, field, index, &bytes);
    if (!p) return 0.0f;
    if (index == kStructIndexWhole && bytes != field.width) {
        // The field as a whole: its count * width bytes read as one code of the field's width.
        if (field.width == 4) return decode_number(p, 4, field.lower, field.upper);
        const float scale = field.width == 1 ? kScale1 : field.width == 2 ? kScale2 : 0.0f;
        if (scale == 0.0f) return kUnstoredNumber;
        const uint32_t code = load_uint(p, bytes);
        const float t = static_cast<float>(code) > scale ? 1.0f : static_cast<float>(code) * (1.0f / scale);
        return field.lower + (field.upper - field.lower) * t;
    }
    return decode_number(p, field.width, field.lower, field.upper);
}

const char* field_string(StructValue* value, const StructField& field, int32_t index) {
    if (computed(field)) {
        lua_State* L = call_computed(value, field, index);
        const char* text = nullptr;
        if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER) {
            size_t length = 0;
            const char* s = lua_tolstring(L, -1, &length);
            g_computed_text = Name(s, static_cast<uint32_t>(length));
            text = g_computed_text.c_str();
        }
        lua_pop(L, 1);
        return text;
    }
    if (field.width == 0) return "";
    uint32_t bytes = 0;
    // Texts give element 0 for the field as a whole.
    uint8_t* p = element_range(value, field, index == kStructIndexWhole ? 0 : index, &bytes);
    if (!p) return "";
    // A stored text ends at its zero byte; one whose last byte was overwritten still ends
    // inside the element.
    if (std::memchr(p, 0, bytes) == nullptr) p[bytes - 1] = 0;
    return reinterpret_cast<const char*>(p);
}

uint8_t* field_address(StructValue* value, const StructField& field, int32_t index) {
    if (field.function != -1) return nullptr;
    uint32_t bytes = 0;
    return element_range(value, field, index < 0 ? 0 : index, &bytes);
}

StructVec4 field_vec(StructValue* value, const StructField& field, float fill, int32_t start, int32_t lanes) {
    StructVec4 out = filled(fill);
    if (computed(field)) {
        lua_State* L = call_computed(value, field, start);
        if (auto* v2 = static_cast<const Float2ValueA*>(LuaBinding::test_native(L, &g_float2_value_class.descriptor, -1))) {
            out.v[0] = v2->x;
            if (lanes > 1) out.v[1] = v2->y;
        } else if (auto* v4 = static_cast<const Float4ValueA*>(
                       LuaBinding::test_native(L, &g_float4_value_class.descriptor, -1))) {
            const float lanes4[4] = {v4->x, v4->y, v4->z, v4->w};
            for (int32_t j = 0; j < lanes; ++j) out.v[j] = lanes4[j];
        } else if (lua_istable(L, -1)) {
            static const char* const kLaneKeys[4] = {"x", "y", "z", "w"};
            for (int32_t j = 0; j < lanes; ++j) {
                lua_rawgeti(L, -1, j + 1);
                if (lua_isnil(L, -1)) {
                    lua_pop(L, 1);
                    lua_getfield(L, -1, kLaneKeys[j]);
                }
                if (lua_isnumber(L, -1)) out.v[j] = static_cast<float>(lua_tonumber(L, -1));
                lua_pop(L, 1);
            }
        }
        lua_pop(L, 1);
        return out;
    }
    if (field.width != 1 && field.width != 2 && field.width != 4) return {{0.0f, 0.0f, 0.0f, 0.0f}};
    const int32_t s = start > 0 ? start : 0;
    const int32_t end = s + lanes < field.count ? s + lanes : field.count;
    for (int32_t j = 0; s + j < end; ++j) {
        uint32_t bytes = 0;
        const uint8_t* p = element_range(value, field, s + j, &bytes);
        if (p) out.v[j] = decode_number(p, field.width, field.lower, field.upper);
    }
    return out;
}

StructVec4 field_vec2(StructValue* value, const StructField& field, float fill, int32_t start) {
    return field_vec(value, field, fill, start, 2);
}
StructVec4 field_vec3(StructValue* value, const StructField& field, float fill, int32_t start) {
    return field_vec(value, field, fill, start, 3);
}
StructVec4 field_vec4(StructValue* value, const StructField& field, float fill, int32_t start) {
    return field_vec(value, field, fill, start, 4);
}

namespace {
StructVec4 vec_by_name(StructValue* value, const char* name, float fill, int32_t index, int32_t lanes) {
    const StructKind* kind = value->kind();
    if (!kind) return filled(fill);
    int32_t start = index;
    const StructField* field =
        index == kStructNoIndex ? find_field_indexed(*kind, name, &start) : find_field(*kind, NameArg(name));
    if (!field) return filled(fill);
    return field_vec(value, *field, fill, start, lanes);
}
}  // namespace

StructVec4 field_vec2_by_name(StructValue* value, const char* name, float fill, int32_t index) {
    return vec_by_name(value, name, fill, index, 2);
}
StructVec4 field_vec3_by_name(StructValue* value, const char* name, float fill, int32_t index) {
    return vec_by_name(value, name, fill, index, 3);
}
StructVec4 field_vec4_by_name(StructValue* value, const char* name, float fill, int32_t index) {
    return vec_by_name(value, name, fill, index, 4);
}

// ---- writes --------------------------------------------------------------------------------

void set_field_bool(StructValue* value, const StructField* field, bool b, int32_t index) {
    if (!field || field->read_only || field->kind == StructFieldKind::Struct) return;
    for_elements(value, *field, index, [&](uint8_t* p, int32_t) { store_uint(p, field->width, b ? 1u : 0u); });
}

void set_field_int(StructValue* value, const StructField* field, uint32_t v, int32_t index) {
    if (!field || field->read_only || field->kind == StructFieldKind::Struct) return;
    for_elements(value, *field, index, [&](uint8_t* p, int32_t) { store_uint(p, field->width, v); });
}

void set_field_number(StructValue* value, const StructField* field, float x, int32_t index) {
    if (!field || field->read_only) return;
    // The bytes of nested values are headers and fields, never a number or an integer.
    if (field->kind == StructFieldKind::Struct) return;
    for_elements(value, *field, index, [&](uint8_t* p, int32_t) { store_scaled(p, field->width, x, field->lower, field->upper); });
}

void set_field_string(StructValue* value, const StructField* field, const char* text, int32_t index) {
    if (!field || field->kind != StructFieldKind::String) return;
    for_elements(value, *field, index, [&](uint8_t* p, int32_t) { copy_text_into(p, field->width, text); });
}

void set_field_bool_by_name(StructValue* value, const char* name, bool b) {
    const StructKind* kind = value->kind();
    if (!kind) return;
    int32_t index = 0;
    set_field_bool(value, find_field_indexed(*kind, name, &index), b, index);
}

int32_t computed_calls() { return g_computed_calls; }
ComputedCallScope::ComputedCallScope() { ++g_computed_calls; }
ComputedCallScope::~ComputedCallScope() { --g_computed_calls; }

int32_t field_function_ref(StructValue* value, const NameArg& name) {
    const StructKind* kind = value->kind();
    if (!kind || !script_calling_state()) return -1;
    const StructField* field = find_field(*kind, name);
    if (!field || field->function == -1) return -1;
    lua_rawgeti(script_calling_state(), LUA_REGISTRYINDEX, field->function);
    return luaL_ref(script_calling_state(), LUA_REGISTRYINDEX);
}

}  // namespace StructSchema
