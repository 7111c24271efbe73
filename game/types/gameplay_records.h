#pragma once
// Small script-bound records of the gameplay types: a tag holder, entity pairs and flags, an
// entity event with its kind, a keyed entity record and a named request.
#include <cstddef>
#include <cstdint>

#include "game/data/tags/mask128.h"
#include "game/state/packed_key.h"
#include "script/binding/lua_class.h"
#include "script/binding/name_handle.h"
#include "script/hosting/component_table.h"

struct alignas(16) TagsHolder {
    Mask128 tags;
};
static_assert(sizeof(TagsHolder) == 16);

struct EntityPair {
    EntityIndex entity_a;
    EntityIndex entity_b;
    static void clear(EntityPair* p) { p->entity_a = p->entity_b = kNoEntity; }
};
static_assert(sizeof(EntityPair) == 2 && alignof(EntityPair) == 1);

struct EntityFlags {
    EntityIndex entity;
    uint8_t count;
    uint8_t flag_a, flag_b, flag_c;
    static void clear(EntityFlags* f) { *f = EntityFlags{kNoEntity, 0, 0, 0, 0}; }
};
static_assert(sizeof(EntityFlags) == 5 && alignof(EntityFlags) == 1);

enum EntityEventKind : int32_t { kEntityEventNone = 0 };

struct EntityEvent {
    EntityIndex entity;  // starts at entity 0, not none
    float value;
    int64_t time;
    int32_t kind;  // EntityEventKind, 0 to 4
    uint8_t flag;
    static void clear(EntityEvent* e) {
        *e = EntityEvent{};
        e->entity = 0;
    }
};
static_assert(sizeof(EntityEvent) == 24 && offsetof(EntityEvent, time) == 8 && offsetof(EntityEvent, kind) == 16 &&
              offsetof(EntityEvent, flag) == 20);

struct KeyedEntityRecord {
    PackedKey64 key_a;
    PackedKey64 key_b;
    PackedKey64 owner;
    EntityIndex entity_a;
    EntityIndex entity_b;
    int64_t time;
    int32_t count;
    uint8_t flag;
    static void clear(KeyedEntityRecord* r) { *r = KeyedEntityRecord{}; }
};
static_assert(sizeof(KeyedEntityRecord) == 48 && offsetof(KeyedEntityRecord, entity_a) == 24 &&
              offsetof(KeyedEntityRecord, time) == 32 && offsetof(KeyedEntityRecord, count) == 40 &&
              offsetof(KeyedEntityRecord, flag) == 44);

struct NamedRequest {
    uint8_t active;
    int64_t reserved_a;
    int64_t time;
    uint64_t origin_buckets[2];
    uint64_t facing_bucket;
    int32_t name_hash;
    int32_t value;
    uint8_t flag;
    int64_t reserved_copy;
    int64_t pending_time;
    uint32_t reserved_b;
    uint32_t values[5];
    uint32_t reserved_c;
    int32_t index;
    NameHandle* name;  // null = none

    // Active, the time, the origin and default facing buckets, the folded name hash, the value;
    // pending time and index -1. The name is stored without a further reference: the request
    // takes over the caller's (its script class releases it when the request goes).
    static void fill(NamedRequest* r, NameHandle* name, int64_t time, int32_t value);
};
static_assert(sizeof(NamedRequest) == 120 && offsetof(NamedRequest, time) == 16 &&
              offsetof(NamedRequest, facing_bucket) == 40 && offsetof(NamedRequest, name_hash) == 48 &&
              offsetof(NamedRequest, flag) == 56 && offsetof(NamedRequest, pending_time) == 72 &&
              offsetof(NamedRequest, index) == 108 && offsetof(NamedRequest, name) == 112);

// 32-bit FNV-1a of the text with A-Z folded to a-z; the offset basis for null or empty text.
uint32_t folded_name_hash(const char* text, size_t length);

extern LuaBoundClass g_tags_holder_class;
extern LuaBoundClass g_entity_pair_class;
extern LuaBoundClass g_entity_flags_class;
extern LuaBoundClass g_entity_event_kind_enum;
extern LuaBoundClass g_entity_event_class;
extern LuaBoundClass g_keyed_entity_record_class;
extern LuaBoundClass g_named_request_class;
