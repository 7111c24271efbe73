// Instance pools: block storage with a free list, named and basic spawns, the parameter copy and
// the two pool classes.
#include "game/bindings/instance_pool.h"
#include "game/bindings/tunables_group.h"

#include <cstring>
#include <new>

#include "game/bindings/clip_ref.h"
#include "script/binding/heap.h"
#include "script/binding/lua_class.h"


// ---- Parameters.

float InstanceParams::start_time() const {
    // The float's bits live in an int32 slot; memcpy moves them without breaking the aliasing
    // rules or converting the number.
    float t;
    std::memcpy(&t, &tail_ints[6], 4);
    return t;
}
void InstanceParams::set_start_time(float t) { std::memcpy(&tail_ints[6], &t, 4); }

namespace {
// An absent source item leaves the destination item as it was, presence byte included, so a copy
// never clears an item.
void copy_item(InstanceParamItem& d, const InstanceParamItem& s) {
    if (!s.present) return;
    d.value = s.value;
    std::memcpy(d.words, s.words, sizeof d.words);
    std::memcpy(d.vector, s.vector, sizeof d.vector);
    d.present = 1;
}
}  // namespace

// The result is a merge: plain fields are overwritten, while an optional field the source lacks
// keeps the destination's value and presence byte. For an exact copy of the options the
// destination must start zeroed, as it does in spawn_named. Copying onto itself returns early
// because memcpy must not be given overlapping ranges.
void InstanceParams::copy(InstanceParams* d, const InstanceParams* s) {
    if (d == s) return;
    std::memcpy(d->vectors, s->vectors, sizeof d->vectors);
    d->value = s->value;
    d->d0 = s->d0;
    d->d1 = s->d1;
    std::memcpy(d->ints, s->ints, sizeof d->ints);
    if (s->has_value_a) d->opt_value_a = s->opt_value_a, d->has_value_a = 1;
    if (s->has_double) d->opt_double = s->opt_double, d->has_double = 1;
    if (s->has_value_b) d->opt_value_b = s->opt_value_b, d->has_value_b = 1;
    std::memcpy(d->bytes_a, s->bytes_a, sizeof d->bytes_a);
    d->spawn_id = s->spawn_id;
    copy_item(d->items[0], s->items[0]);
    copy_item(d->items[1], s->items[1]);
    if (s->has_group) d->group = s->group, d->has_group = 1;
    std::memcpy(d->tail_ints, s->tail_ints, sizeof d->tail_ints);
    d->half = s->half;
    std::memcpy(d->bytes_b, s->bytes_b, sizeof d->bytes_b);
    d->spawn_value = s->spawn_value;
    if (s->has_start_option) d->start_option = s->start_option, d->has_start_option = 1;
    d->word = s->word;
    std::memcpy(d->flags, s->flags, sizeof d->flags);
    std::memcpy(d->tail, s->tail, sizeof d->tail);
}

// ---- Names.

void copy_instance_pool_name(char out[kPoolNameBytes], const char* name) {
    std::memset(out, 0, kPoolNameBytes);
    if (!name) return;
    int32_t copied = 0, characters = 0, last_start = 0;
    for (const char* p = name; *p && copied < kPoolNameBytes; ++p) {
        // UTF-8 continuation bytes have the form 10xxxxxx; any other byte starts a character, and
        // last_start remembers where.
        const bool starts = (static_cast<unsigned char>(*p) & 0xC0) != 0x80;
        if (starts) {
            if (characters == kPoolNameBytes) break;
            ++characters;
            last_start = copied;
        }
        out[copied++] = *p;
    }
    // A full buffer has no terminator, so its last character is dropped whole, even when the name
    // is exactly 64 bytes. With 62 ASCII letters and a three-byte character, two of its bytes fit,
    // last_start is 62, and bytes 62 and 63 are zeroed. A 63-byte name is kept entire.
    if (copied == kPoolNameBytes) std::memset(out + last_start, 0, static_cast<size_t>(kPoolNameBytes - last_start));
}

// ---- Pools.

void InstancePool::construct(int32_t size) {
    // Overwrites every field without freeing anything, so it is meant for raw memory or a pool
    // that holds no storage.
    std::memset(this, 0, sizeof *this);
    block_size = size;
    next_id = 1;
}

// Leaves in_use, high_water and next_id alone. Afterwards pop_block returns null and give_back
// refuses every block until init supplies new storage.
void InstancePool::release() {
    if (storage) engine_heap().free(storage);
    storage = nullptr;
    free_head = nullptr;
    block_count = 0;
}

bool InstancePool::init(int32_t n, const char* pool_name, int32_t align, bool pool_flag) {
    release();
    in_use = 0;
    flag = pool_flag ? 1 : 0;
    copy_instance_pool_name(name, pool_name);
    // A free block stores the next-block pointer in its own first bytes, so the stride must leave
    // room for one. give_back computes the same stride and must stay in step with this.
    const size_t stride = static_cast<size_t>(block_size > 8 ? block_size : 8);
    alignment = align < 8 ? 8 : align;
    // Zero blocks is a valid, empty pool: init succeeds and every spawn then returns null.
    if (n <= 0) return true;
    storage = static_cast<unsigned char*>(engine_heap().allocate(stride * static_cast<size_t>(n), static_cast<size_t>(alignment)));
    if (!storage) return false;
    block_count = n;
    for (int32_t i = 0; i < n; ++i) {
        void* next = i + 1 < n ? storage + stride * static_cast<size_t>(i + 1) : nullptr;
        std::memcpy(storage + stride * static_cast<size_t>(i), &next, sizeof next);
    }
    free_head = storage;
    return true;
}

void* InstancePool::pop_block() {
    if (!free_head) return nullptr;
    void* block = free_head;
    // The link must be read before the caller writes to the block, since it shares the instance's
    // first bytes. The last block's link is null, which marks the pool as exhausted.
    std::memcpy(&free_head, block, sizeof free_head);
    ++in_use;
    if (in_use > high_water) high_water = in_use;
    return block;
}

bool InstancePool::give_back(void* block) {
    const size_t stride = static_cast<size_t>(block_size > 8 ? block_size : 8);
    auto* b = static_cast<unsigned char*>(block);
    // The address must lie inside the storage and on a block boundary: with a stride of 512,
    // offset 1024 is accepted and 1030 refused. The block then becomes the list head, so it is the
    // next one handed out.
    if (!b || !storage || b < storage || b >= storage + stride * static_cast<size_t>(block_count) ||
        static_cast<size_t>(b - storage) % stride != 0 || in_use <= 0)
        return false;
    std::memcpy(b, &free_head, sizeof free_head);
    free_head = b;
    --in_use;
    return true;
}

namespace {
// Chains two lookups, hash to value and value to record, then follows the record's offset. Null
// comes back if either map or either key is missing, or the record pointer is null; spawn_named
// then turns to the context's definition.
const unsigned char* find_record(const SpawnValueMap* definitions, const SpawnRecordMap* records, uint32_t hash) {
    if (!definitions || !records) return nullptr;
    const int32_t i = definitions->find(static_cast<int32_t>(hash));
    // The map signals a missing key with an index at or beyond its capacity, so this test must
    // come before the slot is read.
    if (i >= definitions->capacity()) return nullptr;
    const int32_t v = reinterpret_cast<const SpawnValueSlot*>(definitions->slot(i))->value;
    const int32_t j = records->find(v);
    if (j >= records->capacity()) return nullptr;
    const unsigned char* record = reinterpret_cast<const SpawnRecordSlot*>(records->slot(j))->record;
    if (!record) return nullptr;
    int32_t offset;
    std::memcpy(&offset, record, 4);
    return record + offset;
}
}  // namespace

PooledInstance* InstancePool::spawn_named(const char* instance_name, const InstanceParams* params, uint8_t value, float time,
                                          const SpawnValueMap* definitions, const SpawnRecordMap* records,
                                          const SpawnContext* context) {
    // Lookups use the lower-cased hash, so letter case does not matter to them, while name_hash
    // below is taken from the name as written.
    const uint32_t h = fnv1a_lower(instance_name);
    const unsigned char* d = find_record(definitions, records, h);
    const SpawnDefinition* def = context && context->definition ? context->definition(context, h) : nullptr;
    // Checked before a block is popped, so a pool of small blocks refuses the spawn without losing
    // one.
    if (block_size < static_cast<int32_t>(sizeof(PooledInstance))) return nullptr;
    void* block = pop_block();
    if (!block) return nullptr;
    std::memset(block, 0, sizeof(PooledInstance));
    auto* inst = static_cast<PooledInstance*>(block);
    // Marks the start time as unset. The parameter copy may replace it, and whatever is still
    // negative afterwards becomes `time`: a source holding 2.5 keeps 2.5 when time is 10, while
    // null params give 10.
    inst->params.set_start_time(-1.0f);
    inst->name_hash = hash_name32(instance_name ? instance_name : "");
    inst->definition = def;
    new (&inst->player) ClipPlayer();
    inst->player.rate = 1.0f;
    inst->owner = this;
    if (params) InstanceParams::copy(&inst->params, params);
    // Written after the copy so that the caller's parameter block cannot override the id or the
    // spawn value.
    inst->params.spawn_id = next_id++;
    inst->params.spawn_value = value;
    if (inst->params.start_time() < 0.0f) inst->params.set_start_time(time);
    // The record wins over the context's definition. With neither, both flags keep what the
    // parameters supplied, or zero.
    if (d) {
        inst->params.flags[2] = d[5] != 0;
        inst->params.flags[0] = d[4] != 0;
    } else if (def) {
        inst->params.flags[2] = def->flags[0];
        inst->params.flags[0] = def->flags[1];
    }
    inst->params.flags[5] = 0;
    // Start option 2 applies unless the parameters carry one. The player starts at `time`, even
    // where the parameters gave a different start time.
    const ClipStartOptions request{static_cast<int32_t>(inst->params.spawn_value),
                                   inst->params.has_start_option ? inst->params.start_option : uint8_t{2}, {}};
    inst->player.start_by_name(instance_name ? instance_name : "", context ? context->library : nullptr,
                               context ? context->groups : nullptr, request, time);
    return inst;
}

BasicInstance* InstancePool::spawn_basic(const char* instance_name, const void* data) {
    if (block_size < static_cast<int32_t>(sizeof(BasicInstance))) return nullptr;
    void* block = pop_block();
    if (!block) return nullptr;
    std::memset(block, 0, sizeof(BasicInstance));
    auto* r = static_cast<BasicInstance*>(block);
    copy_instance_pool_name(r->name, instance_name);
    r->base_time = kBasicBaseTime;
    r->times[0] = r->times[1] = -1;
    r->index = -1;
    r->scale = 1.0f;
    r->codes[0] = 4, r->codes[1] = 6, r->codes[2] = 4, r->codes[3] = 0;
    SmoothingParams::init(r->smoothing[0]);
    SmoothingParams::init(r->smoothing[1]);
    r->counter = 0;
    r->limit = 4.0f;
    r->words[5] = -1;
    // Only the pointer is stored, so the data must outlive the record.
    r->data = data;
    // Hashes the full name, not the stored field, which may have been cut to fit.
    r->name_hash = hash_name32(instance_name ? instance_name : "");
    r->owner = this;
    r->id = next_id++;
    return r;
}

// ---- Script classes.

namespace {

template <LuaBoundClass& C>
InstancePool* pool_self(lua_State* L) {
    return lua_self<InstancePool>(L, C);
}
// Both script classes share the InstancePool type; this template argument alone fixes the block
// size, and with it which kind of spawn the pool can serve.
template <int32_t Size>
void construct_pool(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<InstancePool*>(object)->construct(Size);
}
template <int32_t Size>
void init_pool(uintptr_t, void* object) {
    static_cast<InstancePool*>(object)->construct(Size);
}
// Frees the storage whatever in_use says, so instances last no longer than the pool object they
// came from.
void destruct_pool(LuaClassDescriptor*, void* object) { static_cast<InstancePool*>(object)->release(); }

template <LuaBoundClass& C>
int pool_init(lua_State* L) {
    InstancePool* pool = pool_self<C>(L);
    const lua_Integer n = luaL_checkinteger(L, 2);
    const char* name = luaL_checkstring(L, 3);
    const lua_Integer alignment = luaL_checkinteger(L, 4);
    const bool flag = lua_toboolean(L, 5) != 0;
    // Caps the storage at 2 GiB, which also keeps the count within int32: 4,194,304 blocks of 512
    // bytes, or 228,261 of 9,408.
    if (n < 0 || n > (int64_t{1} << 31) / (pool->block_size > 8 ? pool->block_size : 8))
        return luaL_argerror(L, 2, "block count out of range");
    if (alignment < 1 || alignment > 4096 || (alignment & (alignment - 1)) != 0)
        return luaL_argerror(L, 4, "alignment: a power of two up to 4096 expected");
    // init frees the old storage and zeroes in_use, so it must not run while instances still point
    // into that storage.
    if (pool->in_use > 0) return luaL_error(L, "pool '%s' has %d blocks in use", pool->name, pool->in_use);
    if (!pool->init(static_cast<int32_t>(n), name, static_cast<int32_t>(alignment), flag))
        return luaL_error(L, "pool storage of %d blocks unavailable", static_cast<int>(n));
    return 0;
}
template <LuaBoundClass& C>
int pool_release(lua_State* L) {
    InstancePool* pool = pool_self<C>(L);
    if (pool->in_use > 0) return luaL_error(L, "pool '%s' has %d blocks in use", pool->name, pool->in_use);
    pool->release();
    return 0;
}

// Each class needs its own table because the methods check self against the class they were
// instantiated for.
const LuaMethod kLargeMethods[] = {{"init", pool_init<g_instance_pool_class>}, {"release", pool_release<g_instance_pool_class>}};
const LuaMethod kSmallMethods[] = {{"init", pool_init<g_basic_instance_pool_class>},
                                   {"release", pool_release<g_basic_instance_pool_class>}};

constexpr LuaClassSpec kLargeSpec{.name = "InstancePool",
                              .bound = &g_instance_pool_class,
                              .alignment = 8,
                              .size_of = lua_size_of<InstancePool>,
                              .construct = construct_pool<kLargeBlockSize>,
                              .destruct = destruct_pool,
                              .init_default = init_pool<kLargeBlockSize>,
                              .value_size = sizeof(InstancePool),
                              .methods = kLargeMethods};
constexpr LuaClassSpec kSmallSpec{.name = "BasicInstancePool",
                              .bound = &g_basic_instance_pool_class,
                              .alignment = 8,
                              .size_of = lua_size_of<InstancePool>,
                              .construct = construct_pool<kSmallBlockSize>,
                              .destruct = destruct_pool,
                              .init_default = init_pool<kSmallBlockSize>,
                              .value_size = sizeof(InstancePool),
                              .methods = kSmallMethods};

}  // namespace

const LuaClassSpec g_basic_instance_pool_spec = kSmallSpec;

const LuaClassSpec g_instance_pool_spec = kLargeSpec;
