/*
 * Fills, copies and frees a texture description that holds two resources: a name reference and a
 * byte buffer. The init functions write every field without reading one, so they suit raw storage;
 * the copy constructor runs one before assign, which reads the destination's buffer state to
 * decide whether to reuse it.
 */
#include "platform/render/named_texture_desc.h"

#include <cstring>
#include <new>

#include "script/binding/fatal_error.h"
#include "script/binding/heap.h"

namespace {

void set_defaults(NamedTextureDesc* d) {
    d->width = 0;
    d->height = 0;
    d->array_size = 1;
    d->count_a = 0;
    std::memset(d->flags, 0, sizeof(d->flags));
    d->value_a = 0;
    d->sample_count = 1;
    d->format = 0;
    d->initial_data = OwnedBytes{};
    d->value_b = 0;
    d->value_c = 0;
    d->values_d[0] = d->values_d[1] = 0;
    d->flag = 0;
}

}  // namespace

void NamedTextureDesc::init(NamedTextureDesc* desc) { init_named(desc, NameArg()); }

void NamedTextureDesc::init_named(NamedTextureDesc* desc, const NameArg& name) {
    // Called on a live description, this would drop its name reference and its owned bytes without
    // releasing them.
    desc->name = nullptr;
    name_handle_from_text(name, &desc->name);
    set_defaults(desc);
}

NamedTextureDesc::~NamedTextureDesc() {
    if (initial_data.owned) engine_heap().free(initial_data.data);
    name_release_and_clear(name);
}

void NamedTextureDesc::assign(NamedTextureDesc* desc, const NamedTextureDesc& other) {
    // Borrowed bytes assigned to themselves would otherwise have their pointer replaced before the
    // copy reads it.
    if (desc == &other) return;
    // The bytes' block first: one that cannot be had throws std::bad_alloc with the description as
    // it was (its sizes never describe other bytes).
    OwnedBytes& mine = desc->initial_data;
    // A buffer that is not owned is never written into, whatever its capacity. An owned one of 64
    // bytes takes 16 new bytes in place: length becomes 16 and capacity stays 64.
    const bool new_block = other.initial_data.length > mine.capacity || !mine.owned;
    uint8_t* block = nullptr;
    if (new_block && other.initial_data.length) {
        block = static_cast<uint8_t*>(engine_heap().allocate(other.initial_data.length));
        if (!block) throw std::bad_alloc();
    }
    name_assign(desc->name, other.name);
    desc->width = other.width;
    desc->height = other.height;
    desc->array_size = other.array_size;
    desc->count_a = other.count_a;
    for (size_t i = 0; i < sizeof(desc->flags); ++i) desc->flags[i] = other.flags[i];
    desc->value_a = other.value_a;
    desc->sample_count = other.sample_count;
    desc->format = other.format;
    if (new_block) {
        if (mine.owned) engine_heap().free(mine.data);
        mine.data = block;
        mine.capacity = other.initial_data.length;
        // With no bytes to copy, the block is null and the description owns nothing.
        mine.owned = block ? 1 : 0;
    }
    if (other.initial_data.length) std::memcpy(mine.data, other.initial_data.data, other.initial_data.length);
    mine.length = other.initial_data.length;
    desc->value_b = other.value_b;
    desc->value_c = other.value_c;
    desc->values_d[0] = other.values_d[0];
    desc->values_d[1] = other.values_d[1];
    desc->flag = other.flag;
}
