// Key scale records and the KeyScalePair script class.
#include "script/modules/key_scale.h"

#include <cstdio>
#include <cstring>

#include "script/binding/lua_class.h"

// The whole record is assigned, so nothing of a slot's earlier contents stays. A default record
// has id -1, scale 1, level -127 and the hash seed.
void KeyScaleHash::init(KeyScaleHash* r) { *r = {-1, 1.0f, 0.0f, 0.0f, -127, kFnvOffsetBasis}; }

// Rebuilds both records from scratch. Where the source has no item, id, scale and second keep the
// defaults from init, while value, level and hash are still written.
void KeyScalePair::fill(const KeyScaleSource& source) {
    records.count = 0;
    for (int32_t i = 0; i < 2; ++i) {
        auto* r = static_cast<KeyScaleHash*>(records.insert_at(records.count));
        // A refused insertion leaves a shorter pair, for which at returns null past the count.
        if (!r) break;
        KeyScaleHash::init(r);
        if (const KeyScaleItem* item = source.items[i]) {
            r->id = static_cast<int32_t>(item->words[2]);
            // The words hold float bits and are copied as bytes, not converted. Their order is
            // crossed against the record's fields: word 3 is second, word 4 is scale.
            std::memcpy(&r->second, &item->words[3], 4);
            std::memcpy(&r->scale, &item->words[4], 4);
        }
        r->value = source.values[i];
        r->level = source.levels[i];
        // A filled record carries 0 here, not the seed that init stored.
        r->hash = 0;
    }
}

// Returns a handle the caller must release, as describe_fn does. Records with id, value and level
// (7, 1.5, 2) and (9, 0, -127) give "7 1.5 2; 9 0 -127".
NameHandle* KeyScalePair::describe() const {
    char text[160];
    int n = 0;
    for (int32_t i = 0; i < records.count && i < 2; ++i) {
        const KeyScaleHash* r = at(i);
        // One record needs at most 36 characters (11 per integer, 12 for the float, two spaces),
        // so two with the separator take 74 and n stays below the buffer size.
        n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "%s%d %g %d", i ? "; " : "", r->id,
                           static_cast<double>(r->value), r->level);
    }
    text[sizeof text - 1] = '\0';
    return StringPool::instance().intern(text, static_cast<uint32_t>(std::strlen(text)));
}

// Compares instead of subtracting, which could overflow for counts of opposite sign. Neither data
// pointer may be null.
int compare_item_counts(const void* a, const void* b, void*) {
    const int32_t x = static_cast<const CountedItem*>(a)->data[0];
    const int32_t y = static_cast<const CountedItem*>(b)->data[0];
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Ignores the element size and moves 16 bytes. memmove covers a == b, where memcpy would get
// overlapping blocks.
void swap16(void* a, void* b, size_t, void*) {
    unsigned char t[16];
    std::memcpy(t, a, 16);
    std::memmove(a, b, 16);
    std::memcpy(b, t, 16);
}

LuaBoundClass g_key_scale_hash_class;
LuaBoundClass g_key_scale_pair_class;
LuaBoundClass g_key_scale_source_class;

namespace {

void hash_members(LuaClassBuilder& b) {
    b.field_readonly("id", &KeyScaleHash::id)
        .field_readonly("scale", &KeyScaleHash::scale)
        .field_readonly("second", &KeyScaleHash::second)
        .field_readonly("value", &KeyScaleHash::value)
        .field_readonly("level", &KeyScaleHash::level)
        .add_member("hash", &KeyScaleHash::hash, nullptr, push_uint32_field);
}

KeyScalePair* pair_self(lua_State* L) { return lua_self<KeyScalePair>(L, g_key_scale_pair_class); }

int push_record(lua_State* L, const KeyScaleHash* r) {
    return g_key_scale_hash_class.descriptor.push(L, &g_key_scale_hash_class.descriptor, r);
}
int first_get(lua_State* L) { return push_record(L, pair_self(L)->at(0)); }
int second_get(lua_State* L) { return push_record(L, pair_self(L)->at(1)); }
int describe_fn(lua_State* L) {
    NameHandle* text = pair_self(L)->describe();
    // Lua makes its own copy of the bytes, so the handle can be released right after.
    lua_pushlstring(L, text->c_str(), text->length());
    name_release(text);
    return 1;
}

int fill_from_fn(lua_State* L) {
    KeyScalePair* pair = pair_self(L);
    const auto* source =
        static_cast<const KeyScaleSource*>(LuaBinding::to_native(L, &g_key_scale_source_class.descriptor, 2, nullptr));
    pair->fill(*source);
    return 0;
}

const LuaProperty kPairProperties[] = {{"first", first_get, nullptr}, {"second", second_get, nullptr}};
const LuaMethod kPairMethods[] = {{"describe", describe_fn}, {"fill_from", lua_writes<fill_from_fn>}};
LuaBoundClass* const kPairPrerequisites[] = {&g_key_scale_hash_class, &g_key_scale_source_class};

// items is left out, so scripts see the values and levels but not the item words.
void source_members(LuaClassBuilder& b) {
    b.add_float_field_readonly("value_1", offsetof(KeyScaleSource, values))
        .add_float_field_readonly("value_2", offsetof(KeyScaleSource, values) + 4)
        .add_int32_field_readonly("level_1", offsetof(KeyScaleSource, levels))
        .add_int32_field_readonly("level_2", offsetof(KeyScaleSource, levels) + 4);
}
const LuaClassSpec kSourceSpec{.name = "KeyScaleSource",
                               .bound = &g_key_scale_source_class,
                               .storage = kLuaStorageObject,
                               .alignment = 8,
                               .members = source_members};

const LuaClassSpec kHashSpec = lua_value_class<KeyScaleHash>(
    {.name = "KeyScaleHash",
     .bound = &g_key_scale_hash_class,
     .alignment = 4,
     .members = hash_members});
// Construction runs the KeyScalePair constructor, which asks for two default records, so first and
// second can be read before fill_from is called.
const LuaClassSpec kPairSpec{.name = "KeyScalePair",
                             .bound = &g_key_scale_pair_class,
                             .storage = kLuaStorageObject,
                             .alignment = 4,
                             .size_of = lua_size_of<KeyScalePair>,
                             .construct = lua_construct_default<KeyScalePair>,
                             .destruct = empty_destruct,
                             .trivial = true,
                             .methods = kPairMethods,
                             .properties = kPairProperties,
                             .prerequisites = kPairPrerequisites};

LUA_REGISTER_CLASS(kHashSpec);
LUA_REGISTER_CLASS(kSourceSpec);
LUA_REGISTER_CLASS(kPairSpec);

}  // namespace
