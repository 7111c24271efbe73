/*
 * Keeps named body definitions in memory and replays them to a BodyBuilder, for the whole registry
 * or for one record. Definitions are created on first request and filled through set_body and
 * set_link, whose maps hold counted name references that the release methods give back. An export
 * walks the map slots and turns each live entry into one builder call. In a registry export, a
 * definition's links are sent only if the owner has a record with a link context under the same
 * name hash. The last part exposes both exports to Lua, where the registry export works on
 * g_body_definitions.
 */
#include "game/state/bodies/body_definitions.h"

#include <cstring>
#include <new>

#include "script/binding/heap.h"
#include "script/binding/lua_class.h"

BodyDefinitionRegistry g_body_definitions;

void BodyDefParts::init() {
    bodies.init(sizeof(BodyDefBody), -1);
    links.init(sizeof(BodyDefLink), -1);
}

void BodyDefParts::release() {
    // The second and third names lie in the value part of a link entry, so their references are
    // dropped by hand here, before the map that stores the entries is released. The key in first
    // is not touched by this loop.
    for (int32_t i = 0; i < links.capacity; ++i) {
        if (!links.is_live(i)) continue;
        auto* l = reinterpret_cast<BodyDefLink*>(links.slot(i));
        name_release_and_clear(l->second);
        name_release_and_clear(l->third);
    }
    links.release();
    bodies.release();
}

bool BodyDefParts::set_body(const char* name, float x, float y, float z, int32_t a, int32_t b) {
    bool found = false;
    const int32_t s = bodies.find_or_insert(NameArg(name), &found);
    // A negative slot means the map took no entry for this name, so nothing has been changed and
    // the caller gets false.
    if (s < 0) return false;
    auto* e = reinterpret_cast<BodyDefBody*>(bodies.slot(s));
    // The key is interned only for a new entry. An existing entry already holds its reference, and
    // interning again would add one that nobody gives back. The numbers below are overwritten in
    // both cases.
    if (!found) e->name = StringPool::instance().intern(name);
    e->x = x, e->y = y, e->z = z, e->a = a, e->b = b;
    return true;
}

bool BodyDefParts::set_link(const char* first, const char* second, const char* third, const void* data) {
    bool found = false;
    const int32_t s = links.find_or_insert(NameArg(first), &found);
    if (s < 0) return false;
    auto* e = reinterpret_cast<BodyDefLink*>(links.slot(s));
    // A new slot gets null names first, because the replacement below reads the old second and
    // third to release them.
    if (!found) {
        e->first = StringPool::instance().intern(first);
        e->second = nullptr;
        e->third = nullptr;
    }
    // Both new names are interned before the old ones are released. If a link is set again with
    // the same second name, its count goes up and then down, and never reaches zero in between.
    NameHandle* n2 = StringPool::instance().intern(second);
    NameHandle* n3 = StringPool::instance().intern(third);
    name_release(e->second);
    name_release(e->third);
    e->second = n2;
    e->third = n3;
    // Copies exactly 24 bytes, so data must point to at least that many; nothing keeps the pointer
    // afterwards.
    std::memcpy(e->data, data, BodyDefLink::kDataBytes);
    return true;
}

// An entry is a key pointer followed by a BodyDefinition pointer, 8 + 8 = 16 bytes. The
// definitions themselves live in separate heap blocks.
void BodyDefinitionRegistry::init() { definitions.init(16, -1); }

void BodyDefinitionRegistry::release() {
    for (int32_t i = 0; i < definitions.capacity; ++i) {
        if (!definitions.is_live(i)) continue;
        BodyDefinition* d;
        std::memcpy(&d, definitions.value_at(i), sizeof d);
        // The order matters: the parts and the name are reached through d, so they go before the
        // destructor and before the block returns to the engine heap it came from. Pointers handed
        // out by definition() are invalid after this.
        d->parts.release();
        name_release(d->name);
        d->~BodyDefinition();
        engine_heap().free(d);
    }
    definitions.release();
}

BodyDefinition* BodyDefinitionRegistry::definition(const char* name) {
    // A map whose fields are all still zero has not been set up, so the first request does it and
    // no earlier call to init is needed.
    if (!definitions.entries && definitions.capacity == 0 && definitions.entry_size == 0) init();
    BodyDefinition* d = nullptr;
    // find signals a miss with an index at or past capacity, so only a smaller index may be read.
    if (const int32_t at = definitions.find(NameArg(name)); at < definitions.capacity) {
        std::memcpy(&d, definitions.value_at(at), sizeof d);
        return d;
    }
    // What a new entry needs is made before the map takes its key, since a slot the map hands out
    // must be filled: the name and the block first, each std::bad_alloc when it cannot be had.
    NameHandle* interned = StringPool::instance().intern(name);
    void* memory = engine_heap().allocate(sizeof(BodyDefinition), alignof(BodyDefinition));
    bool found = false;
    int32_t s = -1;
    try {
        // A null block is turned into the same exception the map insert may throw, so one handler
        // undoes both the block and the name reference.
        if (!memory) throw std::bad_alloc();
        s = definitions.find_or_insert(NameArg(interned), &found);
    } catch (const std::bad_alloc&) {
        engine_heap().free(memory);
        name_release(interned);
        throw;
    }
    if (s < 0) {  // the empty name names no definition
        engine_heap().free(memory);
        name_release(interned);
        return nullptr;
    }
    d = new (memory) BodyDefinition();
    d->name = interned;
    d->parts.init();
    // Two references to the name exist from here on: the interned one kept in d->name, which the
    // registry's release drops, and this added one for the map key.
    definitions.key_at(s) = name_add_ref(d->name);
    std::memcpy(definitions.value_at(s), &d, sizeof d);
    return d;
}

// Stores the record pointer without copying the record, so the record must outlive its use through
// this owner. A repeated name is not rejected; it takes another of the 32 places, and find keeps
// returning the earlier one.
bool BodyDefinitionOwner::add(const char* definition_name, BodyDefinitionRecord* record) {
    if (count >= kCapacity) return false;
    // This hash has to agree with NameArg(...).hash(), which export_registry uses for the lookup;
    // otherwise a definition's links would be left out.
    keys[count] = {StringPool::string_hash(definition_name, std::strlen(definition_name)), count};
    records[count] = record;
    ++count;
    return true;
}

BodyDefinitionRecord* BodyDefinitionOwner::find(int32_t name_hash) const {
    for (int32_t i = 0; i < count; ++i)
        if (keys[i].hash == name_hash) return records[keys[i].index];
    return nullptr;
}

namespace BodyDefinitionExport {
namespace {

void add_bodies(BodyBuilder& builder, int32_t mode, const NameHashMap& bodies) {
    for (int32_t i = 0; i < bodies.capacity; ++i) {
        if (!bodies.is_live(i)) continue;
        const auto* b = reinterpret_cast<const BodyDefBody*>(bodies.slot(i));
        // The builder takes a and b ahead of the coordinates, the reverse of the order in set_body
        // and in the entry.
        builder.add_body(mode, b->name->c_str(), b->a, b->b, b->x, b->y, b->z);
    }
}
void add_links(BodyBuilder& builder, int32_t mode, const NameHashMap& links, void* context) {
    for (int32_t i = 0; i < links.capacity; ++i) {
        if (!links.is_live(i)) continue;
        const auto* l = reinterpret_cast<const BodyDefLink*>(links.slot(i));
        // The builder wants the second name first, then the context and the key. A null second or
        // third name is passed as an empty string, so the builder gets a string in both places.
        builder.add_link(mode, l->second ? l->second->c_str() : "", context, l->first->c_str(),
                         l->third ? l->third->c_str() : "", l->data);
    }
}

}  // namespace

void export_registry(BodyBuilder& builder, const BodyDefinitionRegistry& registry, const BodyDefinitionOwner& owner) {
    builder.begin(0);
    const NameHashMap& defs = registry.definitions;
    for (int32_t i = 0; i < defs.capacity; ++i) {
        if (!defs.entries || !defs.is_live(i)) continue;
        const BodyDefinition* d;
        std::memcpy(&d, defs.value_at(i), sizeof d);
        add_bodies(builder, 0, d->parts.bodies);
        // A definition without a record still has its bodies exported; only its links depend on
        // the record and its context.
        const BodyDefinitionRecord* record = owner.find(NameArg(d->name).hash());
        if (record && record->link_context) add_links(builder, 0, d->parts.links, record->link_context);
    }
    builder.finish(owner.finish_value);
}

void export_record(BodyBuilder& builder, const BodyDefinitionRecord& record) {
    builder.begin(1);
    if (!record.part) return;
    add_bodies(builder, 1, record.part->bodies);
    // Unlike the registry export, this passes the links on whatever the context is, null included.
    add_links(builder, 1, record.part->links, record.link_context);
}

}  // namespace BodyDefinitionExport

LuaBoundClass g_body_builder_class;
LuaBoundClass g_body_definition_owner_class;
LuaBoundClass g_body_definition_record_class;

namespace {

// The builder, the owner and the record reach scripts as values of their classes, which the
// engine pushes (scripts cannot make them); a value of another class is a script type error.
template <typename T>
T* engine_arg(lua_State* L, int arg, LuaBoundClass& bound) {
    return static_cast<T*>(LuaBinding::to_native(L, &bound.descriptor, arg, nullptr));
}

// export_registry(builder, owner) and export_record(builder, record).
int script_export_registry(lua_State* L) {
    // Lua arguments count from 1. Returning 0 tells Lua that the function leaves no results.
    auto* builder = engine_arg<BodyBuilder>(L, 1, g_body_builder_class);
    auto* owner = engine_arg<const BodyDefinitionOwner>(L, 2, g_body_definition_owner_class);
    BodyDefinitionExport::export_registry(*builder, g_body_definitions, *owner);
    return 0;
}
int script_export_record(lua_State* L) {
    auto* builder = engine_arg<BodyBuilder>(L, 1, g_body_builder_class);
    auto* record = engine_arg<const BodyDefinitionRecord>(L, 2, g_body_definition_record_class);
    BodyDefinitionExport::export_record(*builder, *record);
    return 0;
}

const LuaClassSpec kBuilderSpec{.name = "BodyBuilder", .bound = &g_body_builder_class, .storage = kLuaStorageObject};
const LuaClassSpec kOwnerSpec{.name = "BodyDefinitionOwner", .bound = &g_body_definition_owner_class,
                              .storage = kLuaStorageObject};
const LuaClassSpec kRecordSpec{.name = "BodyDefinitionRecord", .bound = &g_body_definition_record_class,
                               .storage = kLuaStorageObject};
LUA_REGISTER_CLASS(kBuilderSpec);
LUA_REGISTER_CLASS(kOwnerSpec);
LUA_REGISTER_CLASS(kRecordSpec);

const LuaMethod kExportFunctions[] = {{"export_registry", script_export_registry},
                                      {"export_record", script_export_record}};
LuaBoundClass* const kExportFirst[] = {&g_body_builder_class, &g_body_definition_owner_class,
                                       &g_body_definition_record_class};
// The module has functions but no value type of its own, hence the null bound class.
const LuaClassSpec kExportSpec{.name = "BodyDefinitionExport", .bound = nullptr, .module = "BodyDefinitionExport",
                               .module_functions = kExportFunctions, .prerequisites = kExportFirst};
LUA_REGISTER_CLASS(kExportSpec);

}  // namespace
