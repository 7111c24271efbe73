// Struct kinds: the registry, field descriptors and the definition walk over script tables.
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "records/structs/struct_schema.h"
#include "script/binding/lua_class.h"
#include "script/binding/script_state.h"
#include "script/binding/stack_ref.h"

// Turns script tables into struct kinds and keeps them in a registry that maps a kind's name to
// its position. define_all enters the walk under a protected call, define_kinds takes each named
// table, define_kind appends a kind, and define_field fills one descriptor and advances the
// running size that becomes the kind's data size. A struct field is resolved against the registry
// as it stands at that moment, so a nested kind has to be defined before the kind that holds it.
// Descriptors own a name reference and possibly a script function reference, and both are given
// back through StructField::release.
StructRegistry* g_struct_registry = nullptr;

namespace {

struct Bounds {
    float lower;
    float upper;
};

// Default bounds of integer fields by width, unsigned and signed.
Bounds integer_bounds(uint16_t width, bool is_signed) {
    switch (width) {
        case 1: return is_signed ? Bounds{-128.0f, 127.0f} : Bounds{0.0f, StructSchema::kScale1};
        case 2: return is_signed ? Bounds{-32768.0f, 32767.0f} : Bounds{0.0f, StructSchema::kScale2};
        case 4: return is_signed ? Bounds{-2147483648.0f, 2147483647.0f} : Bounds{0.0f, 4294967295.0f};
        default: return {0.0f, 1.0f};
    }
}

// Only four-byte numbers get the full float range; another width starts from 0 to 1 until the
// table gives its own bounds.
Bounds number_bounds(uint16_t width) {
    if (width == 4) return {-FLT_MAX, FLT_MAX};
    return {0.0f, 1.0f};
}

// A number truncated toward zero into int32, saturating (the conversion of an out-of-range double
// is undefined).
int32_t truncate_to_int32(double d) {
    // NaN fails both range comparisons below, so it has to be caught before the cast.
    if (std::isnan(d)) return 0;
    if (d >= 2147483647.0) return INT32_MAX;
    if (d <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(d);
}

// The low 32 bits of a number's truncation, as two's complement (0 for what has none). Taken
// modulo 2^32 so that adding the modulus to a small negative value stays exact in a double.
uint32_t low_bits(double d) {
    if (!std::isfinite(d)) return 0;
    // For -1 the remainder is -1, and adding the modulus gives 4294967295, so a caller that masks
    // with 0xFF gets 255.
    d = std::trunc(std::fmod(d, 4294967296.0));
    if (d < 0) d += 4294967296.0;
    return d >= 4294967296.0 ? 0u : static_cast<uint32_t>(d);
}

// Pushes t[key] for the key text, read raw (a field's settings are data); true when the value is
// not nil.
bool get_key(lua_State* L, int table, const char* key) {
    // The index is made absolute first, because the pushes below would shift what a relative index
    // refers to. On true the value stays on the stack for the caller to pop; on false the stack is
    // as before.
    table = lua_absindex_compat(L, table);
    lua_pushstring(L, key);
    lua_rawget(L, table);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    return true;
}

// Consumes the value that get_key left on top, so callers must not pop it again. lua_isnumber also
// accepts numeric strings, so "4" passes as 4; anything else raises a script error and does not
// return.
lua_Number check_number_key(lua_State* L, const char* field, const char* key) {
    if (!lua_isnumber(L, -1)) {
        luaL_error(L, "struct field '%s': '%s' must be a number, got %s", field, key, luaL_typename(L, -1));
    }
    lua_Number n = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return n;
}

// The key's text without converting the key in place (that would confuse next).
NameHandle* key_name(lua_State* L, int key) {
    const int type = lua_type(L, key);
    if (type != LUA_TSTRING && type != LUA_TNUMBER) return nullptr;
    lua_pushvalue(L, key);
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    NameHandle* name = StringPool::instance().intern(text, static_cast<uint32_t>(length));
    lua_pop(L, 1);
    return name;
}

// The string default: whole when shorter than 16 bytes, else cut back to the start of the last
// UTF-8 character that begins within the first 16 bytes.
void copy_string_default(uint8_t* out, const char* text, size_t length) {
    std::memset(out, 0, 16);
    size_t keep = length;
    if (length >= 16) {
        keep = 0;
        for (size_t p = 0; p < 16; ++p) {
            // Bytes of the form 10xxxxxx continue a character, so keep stops at the last lead
            // byte. Sixteen or more ASCII bytes keep 15; fourteen ASCII bytes followed by a
            // two-byte character and more text keep 14. At least one zero byte from the memset
            // remains as terminator.
            if ((static_cast<unsigned char>(text[p]) & 0xC0) != 0x80) keep = p;
        }
    }
    std::memcpy(out, text, keep);
}

struct DefineAllArgs {
    StructRegistry* registry;
    int config_ref;
};

// Runs inside lua_pcall, so an error raised anywhere in the walk unwinds to define_all. The
// arguments arrive as a light userdata pointing at define_all's local, which outlives the call.
int define_all_protected(lua_State* L) {
    auto* args = static_cast<DefineAllArgs*>(lua_touserdata(L, 1));
    // Clearing the stack fixes the configuration at index 1 and its kinds list at index 2. A
    // configuration or list that is not a table ends the walk without an error and defines
    // nothing.
    lua_settop(L, 0);
    lua_rawgeti(L, LUA_REGISTRYINDEX, args->config_ref);
    if (!lua_istable(L, 1)) return 0;
    // The configuration is data: its list is read raw, by its own length, and no metamethod runs
    // (a __len could give any length, an __index any code).
    lua_pushstring(L, StructSchema::kKindsKey);
    lua_rawget(L, 1);
    if (!lua_istable(L, 2)) return 0;
    const size_t length = lua_objlen(L, 2);
    // The list is walked by ascending index, so a kind in an earlier entry can be nested by kinds
    // in later entries.
    for (size_t i = 1; i <= length; ++i) {
        lua_rawgeti(L, 2, static_cast<int>(i));
        if (lua_istable(L, -1)) StructSchema::define_kinds(L, -1, *args->registry);
        lua_pop(L, 1);
    }
    return 0;
}

}  // namespace

// ---- descriptors ---------------------------------------------------------------------------

void StructField::init() {
    name = nullptr;
    function = -1;
    offset = -1;
    lower = 0.0f;
    upper = 1.0f;
    std::memset(default_value, 0, sizeof(default_value));
    kind = StructFieldKind::Integer;
    width = 0;
    nested_kind = 255;
    count = 1;
    transient = read_only = is_signed = 0;
}

void StructField::release() {
    // The reference can only be returned while a script state exists. Resetting function to -1
    // afterwards keeps a second release from returning the same reference twice.
    if (function != -1 && script_calling_state()) luaL_unref(script_calling_state(), LUA_REGISTRYINDEX, function);
    function = -1;
    name_release_and_clear(name);
}

int32_t StructField::default_int() const {
    int32_t v;
    // The default is a byte array that integers and floats share, so it is copied out instead of
    // being read through a cast pointer. For a Number field this returns the bit pattern of its
    // float.
    std::memcpy(&v, default_value, 4);
    return v;
}

float StructField::default_float() const {
    float v;
    std::memcpy(&v, default_value, 4);
    return v;
}

// Tells whether a pointer is the descriptor of a live field in this kind. It must lie within the
// slot array, sit exactly at the descriptor's place in a slot, and that slot must be live; a
// pointer into the middle of a descriptor fails the remainder test.
bool StructKind::owns(const StructField* field) const {
    if (!fields.entries || fields.capacity <= 0) return false;
    const auto* first = static_cast<const unsigned char*>(fields.entries);
    const auto* p = reinterpret_cast<const unsigned char*>(field);
    if (p < first || p >= first + static_cast<size_t>(fields.capacity) * sizeof(StructFieldSlot)) return false;
    const size_t at = static_cast<size_t>(p - first);
    return at % sizeof(StructFieldSlot) == offsetof(StructFieldSlot, field) &&
           fields.is_live(static_cast<int32_t>(at / sizeof(StructFieldSlot)));
}

void StructKindList::release() {
    for (int32_t k = count - 1; k >= 0; --k) {
        StructKind& kind = kinds[k];
        // The descriptors' references are given back while the map still exists; destroying the
        // map first would lose the way to them.
        StructSchema::release_fields(kind);
        kind.fields.destroy();
        name_release_and_clear(kind.name);
    }
    count = 0;
}

void StructRegistry::init() {
    kind_by_name.init(16, -1);
    kinds.init();
}

void StructRegistry::destroy() {
    kinds.release();
    kind_by_name.destroy();
}

namespace StructSchema {

void release_fields(StructKind& kind) {
    // Live slots are scattered through the map, so the whole capacity is scanned. Clearing comes
    // last because it ends the liveness that the scan relies on.
    for (int32_t i = 0; i < kind.fields.capacity; ++i) {
        if (kind.fields.is_live(i)) kind.field_at_slot(i)->release();
    }
    kind.fields.clear();
}

StructKind* find_kind(const StructRegistry& registry, const NameArg& name) {
    const int32_t i = registry.kind_by_name.find(name);
    // A failed lookup shows as a slot at or past the capacity. The index stored under the name is
    // checked against the count as well, before it selects a kind.
    if (i >= registry.kind_by_name.capacity) return nullptr;
    const uint8_t index = *registry.kind_by_name.value_at(i);
    if (index >= registry.kinds.count) return nullptr;
    return const_cast<StructKind*>(&registry.kinds.kinds[index]);
}

StructField* find_field(const StructKind& kind, const NameArg& name) {
    const int32_t i = kind.fields.find(name);
    return i < kind.fields.capacity ? kind.field_at_slot(i) : nullptr;
}

// Splits a name such as "items#3" into the field "items" and index 3. Without a '#', or with text
// after it that is not numeric, the index is 0; "items#-2" gives -2. The index is not compared
// with the field's count here. When index_out is null, a '#' is treated as part of the name.
StructField* find_field_indexed(const StructKind& kind, const char* name, int32_t* index_out) {
    const char* hash_sign = name && index_out ? std::strchr(name, '#') : nullptr;
    if (!hash_sign) {
        if (index_out) *index_out = 0;
        return find_field(kind, NameArg(name ? name : ""));
    }
    char buffer[262];
    size_t n = std::strlen(name);
    // Leaves room for the terminator in the 262-byte buffer.
    if (n > 261) n = 261;
    std::memcpy(buffer, name, n);
    buffer[n] = 0;
    char* split = std::strchr(buffer, '#');
    if (!split) {  // the '#' was cut off with the rest of a long name
        *index_out = 0;
        return find_field(kind, NameArg(buffer));
    }
    *split = 0;
    // The rest is read only when it starts with a digit or a sign (strtol would also skip
    // leading white space).
    const char* rest = split + 1;
    const bool numeric = *rest == '+' || *rest == '-' || (*rest >= '0' && *rest <= '9');
    const long index = numeric ? std::strtol(rest, nullptr, 10) : 0;
    *index_out = index > INT32_MAX ? INT32_MAX : index < INT32_MIN ? INT32_MIN : static_cast<int32_t>(index);
    return find_field(kind, NameArg(buffer));
}

// ---- the definition walk -------------------------------------------------------------------

void traverse_table(lua_State* L, int table, void (*visit)(lua_State* L, int key, int value, void* user), void* user) {
    lua_for_each_pair(L, table, [&](int key, int value) { visit(L, key, value, user); });
}

// Returns false when the walk raised an error. Kinds finished before the error stay registered,
// since nothing here rolls them back.
bool define_all(StructRegistry& registry, lua_State* L, int config_ref, std::string* error) {
    DefineAllArgs args{&registry, config_ref};
    const int top = lua_gettop(L);
    lua_pushcfunction(L, define_all_protected);
    lua_pushlightuserdata(L, &args);
    const bool ok = lua_pcall(L, 1, 0, 0) == 0;
    if (!ok) {
        // The message must be copied or reported before the stack is reset, because the stack slot
        // is what keeps the string alive.
        const char* message = lua_tostring(L, -1);
        if (error) *error = message ? message : "";
        else if (g_script_error_reporter) g_script_error_reporter(message ? message : "");
    }
    lua_settop(L, top);
    return ok;
}

void define_kinds(lua_State* L, int table, StructRegistry& registry) {
    lua_for_each_pair(L, table, [&](int key, int value) {
        if (!lua_istable(L, value)) return;
        NameHandle* name = key_name(L, key);
        if (!name) return;
        define_kind(L, registry, name->c_str(), value);
        // define_kind interns the text for itself, so the reference from key_name ends here.
        name_release(name);
    });
}

// Appends a kind even when the name is taken: the name is then pointed at the new index, while the
// older kind keeps its place, so descriptors that nest it by index still mean the same kind.
StructKind* define_kind(lua_State* L, StructRegistry& registry, const char* name_text, int field_table) {
    field_table = lua_absindex_compat(L, field_table);
    if (registry.kinds.count >= registry.kinds.capacity) {
        luaL_error(L, "struct kind '%s': no room for more than %d kinds", name_text, StructKindList::kCapacity);
        return nullptr;
    }
    NameHandle* name = StringPool::instance().intern(name_text);
    const uint8_t index = static_cast<uint8_t>(registry.kinds.count & 0xFF);
    bool found = false;
    const int32_t slot = registry.kind_by_name.find_or_insert(NameArg(name), &found);
    if (slot >= 0) {
        // The map takes its own reference only for a new key; the reference from intern passes to
        // kind.name.
        if (!found) registry.kind_by_name.key_at(slot) = name_add_ref(name);
        *registry.kind_by_name.value_at(slot) = index;
    }
    StructKind& kind = registry.kinds.kinds[registry.kinds.count++];
    kind.name = name;
    kind.index = index;
    kind.data_size = 0;
    kind.fields.init(sizeof(StructFieldSlot), -1);
    // The running size is kept apart from kind.data_size, which stays 0 until every field has been
    // placed.
    int32_t size = 0;
    lua_for_each_pair(L, field_table, [&](int key, int value) {
        NameHandle* field_name = key_name(L, key);
        if (!field_name) return;
        define_field(L, registry, kind, size, field_name, value);
        name_release(field_name);
    });
    kind.data_size = size;
    return &kind;
}

void define_field(lua_State* L, StructRegistry& registry, StructKind& kind, int32_t& size, NameHandle* name,
                  int value) {
    value = lua_absindex_compat(L, value);
    bool found = false;
    const int32_t slot = kind.fields.find_or_insert(NameArg(name), &found);
    if (slot < 0) return;  // the empty name cannot be a field
    StructField& field = *kind.field_at_slot(slot);
    // Two keys can give one name, such as the number 1 and the string "1". The later one replaces
    // the earlier descriptor, whose references are released before init wipes them, and is placed
    // at the current end of the data.
    if (found) {
        field.release();
    } else {
        kind.fields.key_at(slot) = name_add_ref(name);
    }
    field.init();
    field.name = name_add_ref(name);
    const char* field_name = name->c_str();

    if (lua_isfunction(L, value)) {
        field.kind = StructFieldKind::Function;
        field.width = 0;
        // luaL_ref pops what it stores, so a copy is pushed. Returning here leaves the offset at
        // -1 and the size unchanged: functions take no room in a value.
        lua_pushvalue(L, value);
        field.function = luaL_ref(L, LUA_REGISTRYINDEX);
        return;
    }

    const char* type = nullptr;
    if (lua_istable(L, value)) {
        auto read_flag = [&](const char* key, uint8_t& flag) {
            if (!get_key(L, value, key)) return;
            // Script truth applies, so the number 0 sets the flag; only false clears it, and a
            // missing key leaves it at 0.
            flag = lua_toboolean(L, -1) ? 1 : 0;
            lua_pop(L, 1);
        };
        read_flag(kTransientKey, field.transient);
        read_flag(kReadOnlyKey, field.read_only);
        read_flag(kSignedKey, field.is_signed);
        if (get_key(L, value, kCountKey)) {
            // The count keeps eight bits and the width sixteen, so a count of 300 becomes 44.
            // Width and signedness must be read before the type branches, which derive bounds from
            // them.
            field.count = static_cast<uint8_t>(low_bits(check_number_key(L, field_name, kCountKey)) & 0xFF);
        }
        if (get_key(L, value, kWidthKey)) {
            field.width = static_cast<uint16_t>(low_bits(check_number_key(L, field_name, kWidthKey)) & 0xFFFF);
        }
        if (get_key(L, value, kTypeKey)) {
            if (lua_type(L, -1) != LUA_TSTRING) {
                luaL_error(L, "struct field '%s': '%s' must be a string, got %s", field_name, kTypeKey,
                           luaL_typename(L, -1));
            }
            type = lua_tostring(L, -1);  // the description table keeps the string alive
            lua_pop(L, 1);
        }
    }

    // Each bound is replaced on its own: a signed one-byte integer that gives only a lower bound
    // of 0 ends up with 0 to 127.
    auto read_bounds = [&](Bounds b) {
        if (get_key(L, value, kLowerKey)) b.lower = static_cast<float>(check_number_key(L, field_name, kLowerKey));
        if (get_key(L, value, kUpperKey)) b.upper = static_cast<float>(check_number_key(L, field_name, kUpperKey));
        field.lower = b.lower;
        field.upper = b.upper;
    };
    auto set_default_int = [&](int32_t v) { std::memcpy(field.default_value, &v, 4); };

    if (!type) {
        // no type: an integer field with the initial bounds and default
    } else if (std::strcmp(type, kStructType) == 0) {
        StructKind* nested = nullptr;
        if (get_key(L, value, kKindNameKey)) {
            if (lua_type(L, -1) == LUA_TSTRING) nested = find_kind(registry, NameArg(lua_tostring(L, -1)));
            lua_pop(L, 1);
        }
        // A kind cannot hold itself (its name already refers to the kind being defined), and an
        // element must fit a value's 16-bit length.
        if (nested && nested != &kind && nested->data_size + StructValue::kHeader <= 0xFFFF) {
            // The width covers the nested value's header plus its data, fixed at this moment. When
            // no usable kind is found, the field remains an Integer with the width read above.
            field.width = static_cast<uint16_t>(nested->data_size + StructValue::kHeader);
            field.nested_kind = nested->index;
            field.kind = StructFieldKind::Struct;
        }
    } else if (std::strcmp(type, kIntegerType) == 0) {
        read_bounds(integer_bounds(field.width, field.is_signed));
        if (get_key(L, value, kDefaultKey)) {
            // 3.9 becomes 3 and -3.9 becomes -3. A default that is not of number type, numeric
            // strings included, becomes 0 without an error, while bounds of the wrong type raise
            // one.
            set_default_int(lua_type(L, -1) == LUA_TNUMBER ? truncate_to_int32(lua_tonumber(L, -1)) : 0);
            lua_pop(L, 1);
        }
        field.kind = StructFieldKind::Integer;
    } else if (std::strcmp(type, kBoolType) == 0) {
        // Overrides any width or bounds given in the table.
        field.width = 1;
        field.lower = 0.0f;
        field.upper = 1.0f;
        if (get_key(L, value, kDefaultKey)) {
            int32_t v = 0;
            if (lua_type(L, -1) == LUA_TBOOLEAN) v = lua_toboolean(L, -1) ? 1 : 0;
            else if (lua_type(L, -1) == LUA_TNUMBER) v = truncate_to_int32(lua_tonumber(L, -1));
            set_default_int(v);
            lua_pop(L, 1);
        }
        field.kind = StructFieldKind::Bool;
    } else if (std::strcmp(type, kNumberType) == 0) {
        read_bounds(number_bounds(field.width));
        if (get_key(L, value, kDefaultKey)) {
            const float v = static_cast<float>(check_number_key(L, field_name, kDefaultKey));
            std::memcpy(field.default_value, &v, 4);
        }
        field.kind = StructFieldKind::Number;
    } else if (std::strcmp(type, kStringType) == 0) {
        if (get_key(L, value, kDefaultKey)) {
            if (lua_type(L, -1) == LUA_TSTRING) {
                size_t length = 0;
                const char* text = lua_tolstring(L, -1, &length);
                copy_string_default(field.default_value, text, length);
            }
            lua_pop(L, 1);
        }
        field.kind = StructFieldKind::String;
    }

    // A value's data length is 16 bits wide: a kind that outgrows it could never have values, and
    // its offsets would leave every value.
    const int64_t grown = static_cast<int64_t>(size) + static_cast<int64_t>(field.count) * field.width;
    if (grown > 0xFFFF - static_cast<int64_t>(StructValue::kHeader)) {
        luaL_error(L, "struct kind '%s': field '%s' takes the data past %d bytes", kind.name ? kind.name->c_str() : "",
                   field_name, 0xFFFF - static_cast<int>(StructValue::kHeader));
    }
    // Fields are packed without padding: at size 10, three elements of width 4 get offset 10 and
    // move the size to 22. Elements may therefore be unaligned and need byte copies.
    field.offset = size;
    size = static_cast<int32_t>(grown);
}

}  // namespace StructSchema
