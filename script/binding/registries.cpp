#include "script/binding/registries.h"

#include "script/binding/registry_slots.h"

#include <cstring>

#include "script/binding/fatal_error.h"
#include "script/binding/hash.h"

// Zero-initialised; never constructed or torn down.
constinit LuaClassRegistry g_lua_class_registry{};
constinit TypeRegistry g_type_registry{};
constinit JobTypeList g_job_type_list{};
constinit StaticNodeChain g_static_node_chain{};

void registry_full() { fatal_error("start-up registry: a fixed-size registry is full"); }

namespace {

// Module groups seen so far; a full table counts further groups under its last entry.
constexpr int32_t kMaxGroups = 256;
constinit RegistryGroupCount g_groups[kMaxGroups]{};
constinit int32_t g_group_count = 0;
// Open addressing over the folders' hashes: group index + 1 (0 = free). Twice the groups' room,
// so a probe always ends at a free slot.
constexpr uint32_t kGroupIndexSize = 2 * kMaxGroups;
constinit int16_t g_group_index[kGroupIndexSize]{};

// The group of each LuaClassRegistry slot, an index into g_groups.
constinit int16_t g_lua_slot_groups[LuaClassRegistry::kCapacity]{};

// Returns the index of the group counted.
int32_t note_origin(RegistryKind kind, const std::source_location& where) {
    // The registrations of one file come one after another with the same file name: its group
    // is found once for the run of them.
    static const char* s_last_file = nullptr;
    static int32_t s_last_group = -1;
    if (where.file_name() == s_last_file && s_last_group >= 0) {
        g_groups[s_last_group].counts[kind] += 1;
        return s_last_group;
    }
    const char* path = where.file_name();
    constexpr const char kRoot[] = ENGINE_SOURCE_ROOT "/";
    // Sources are named either from the source root or relative to a build folder inside it.
    if (std::strncmp(path, kRoot, sizeof kRoot - 1) == 0) path += sizeof kRoot - 1;
    while (std::strncmp(path, "../", 3) == 0) path += 3;
    const char* slash = std::strrchr(path, '/');
    const int32_t length = slash ? static_cast<int32_t>(slash - path) : 0;
    // The group is found through its folder's hash (one probe in the common case) rather than by
    // comparing the folder with every group seen so far.
    const uint32_t hash = hash_bytes32(path, static_cast<size_t>(length));
    uint32_t at = hash & (kGroupIndexSize - 1);
    int32_t i = -1;
    for (;;) {
        const int16_t held = g_group_index[at];
        if (held == 0) break;
        const RegistryGroupCount& g = g_groups[held - 1];
        if (g.group_length == length && std::strncmp(g.group, path, static_cast<size_t>(length)) == 0) {
            i = held - 1;
            break;
        }
        at = (at + 1) & (kGroupIndexSize - 1);
    }
    if (i < 0) {
        if (g_group_count == kMaxGroups) {
            i = kMaxGroups - 1;
        } else {
            i = g_group_count;
            g_groups[i] = {path, length, {}};
            g_group_count += 1;
            g_group_index[at] = static_cast<int16_t>(i + 1);
        }
    }
    g_groups[i].counts[kind] += 1;
    s_last_file = where.file_name();
    s_last_group = i;
    return i;
}

}  // namespace

int32_t registry_counts_by_group(RegistryGroupCount* out, int32_t capacity) {
    for (int32_t i = 0; i < g_group_count && i < capacity; ++i) out[i] = g_groups[i];
    return g_group_count;
}

const char* lua_class_registry_group(int32_t slot, int32_t* length) {
    if (slot < 0 || slot >= g_lua_class_registry.count) {
        *length = 0;
        return nullptr;
    }
    const RegistryGroupCount& g = g_groups[g_lua_slot_groups[slot]];
    *length = g.group_length;
    return g.group;
}

int32_t LuaClassRegistry::add(LuaRegistrationFunction function, int32_t* slot_index, std::source_location where) {
    const int32_t slot = count;
    if (slot >= kCapacity) registry_full();
    if (this == &g_lua_class_registry)
        g_lua_slot_groups[slot] = static_cast<int16_t>(note_origin(kRegistryLuaClass, where));
    *slot_index = slot;
    entries[slot] = function;
    count = slot + 1;
    return slot;
}

void LuaClassRegistry::run_once(int32_t slot, LuaRegistrationContext* context) {
    if (done[slot]) return;
    done[slot] = 1;
    entries[slot](context);
}

void LuaClassRegistry::run_all(LuaRegistrationContext* context) {
    for (int32_t i = 0; i < count; ++i) run_once(i, context);
}

int32_t TypeRegistry::add(EnsureTypeFunction function, int32_t* slot_index, std::source_location where) {
    const int32_t slot = count;
    if (slot >= kCapacity) registry_full();
    if (this == &g_type_registry) note_origin(kRegistryType, where);
    *slot_index = slot;
    entries[slot] = function;
    count = slot + 1;
    return slot;
}

void TypeRegistry::run_pending() {
    const int32_t n = count;
    for (int32_t i = 0; i < n; ++i) {
        if (done[i]) continue;
        done[i] = 1;
        entries[i]();
    }
}

void JobTypeList::add(const JobTypeDescriptor* descriptor, std::source_location where) {
    if (count >= kCapacity) registry_full();
    if (this == &g_job_type_list) note_origin(kRegistryJobType, where);
    entries[count] = descriptor;
    count += 1;
}

void StaticNodeChain::push(StaticNode* node, std::source_location where) {
    if (this == &g_static_node_chain) note_origin(kRegistryStaticNode, where);
    node->next = head;
    head = node;
}
