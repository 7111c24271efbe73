/*
 * Gathers the graphics that a match's text entries use and keeps copies of their data inside one
 * block. One pass walks the entries and notes the graphic ids in a map; a second walks that map,
 * finds the graphics in the scene and copies their data into the set. The passes share only the
 * map, so the collecting pass has to run before the loading one.
 */
#include "game/bindings/buffer_block.h"

#include <cstring>

#include "script/binding/name_handle.h"
#include "startup/name_constants.h"
#include "startup/property_types.h"
#include "vector/scene/vector_scene.h"

namespace {

// The set's item for an id, as the set names its items.
void store_graphic(GraphicSet25& set, int32_t id, const GraphicData& data) {
    const int32_t held = set.entry_of(id);
    // Tested before the full check, so an id already held gets its new data even when the set is
    // full.
    if (held >= 0) {
        GraphicSetEntryMap::copy_block(set.payloads[held], data);
        GraphicSetEntryMap::name_item(set.items[held], GraphicSet25::kEntries, id, set.payloads[held]);
        return;
    }
    if (set.is_full()) return;  // a 26th graphic is not taken
    set.set(id, data);
}

}  // namespace

void BufferBlock::construct() {
    graphics.construct();
    ids.init(-1, 0, 8);
    ids.reserve(kIdMapLimit);
    texts.init();
}

void BufferBlock::clear() {
    texts.clear();
    ids.clear();
    graphics.clear();
}

BufferBlock& BufferBlock::assign(BufferBlock& d, const BufferBlock& s) {
    std::memcpy(d.graphics.slot_map.slots, s.graphics.slot_map.slots, sizeof d.graphics.slot_map.slots);
    d.graphics.slot_map.fields = s.graphics.slot_map.fields;
    if (&d != &s) std::memcpy(d.graphics.payloads, s.graphics.payloads, sizeof d.graphics.payloads);
    // Has to follow the copies above, because items are named from the map and from this block's
    // own payloads.
    d.graphics.name_items();
    copy_inline_map(d.ids, s.ids);
    d.texts.assign(s.texts);
    return d;
}

void BufferBlock::collect_graphic_ids(const VectorScene& scene) {
    const PropertyTypeRegistry& registry = property_type_registry();
    const PropertyKeyRecord* record = registry.find_record(kGraphicIdRecord);
    if (!record) return;
    const GraphicStore& store = scene.active_store();
    for (int32_t k = 0; k < record->count; ++k) {
        for (int32_t i = 0; i < texts.count; ++i) {
            // A fresh cursor for each pair of key and entry; the single search below takes at most
            // one id from it.
            PropertyKeyCursor cursor{0, record->keys[k]};
            int32_t id = texts.entries[i].main_values.find_graphic_id(registry, cursor);
            if (id == 0) continue;
            int32_t value = -1;
            if (graphic_id_is_user(static_cast<uint32_t>(id))) {
                const GraphicItem* obj = store.find_by_id(id);
                if (!obj) continue;
                const GraphicHeader& h = obj->header;
                // Both references must be set and the low 16 bits of linked non-zero: linked
                // 0x10000 has zero there, so value stays -1.
                if ((h.linked & 0xFFFF) != 0 && h.ref_a != -1 && h.ref_b != -1) value = h.document_id;
            }
            bool found = false;
            const int32_t s = ids.try_insert(&id, &found);
            if (s < 0) continue;  // a full map takes no further ids
            // Slot layout: the id in bytes 0 to 3, the value in bytes 4 to 7. load_graphics reads
            // the same offsets, so change both together.
            std::memcpy(ids.slot(s), &id, 4);
            std::memcpy(ids.slot(s) + 4, &value, 4);
        }
    }
}

void BufferBlock::load_graphics(VectorScene& scene, bool include_user) {
    GraphicStore& store = scene.active_store();
    for (int32_t s = 0; s < ids.capacity(); ++s) {
        if (!ids.is_live(s)) continue;
        int32_t id, data_id;
        std::memcpy(&id, ids.slot(s), 4);
        std::memcpy(&data_id, ids.slot(s) + 4, 4);
        const GraphicItem* obj = store.find_by_data_id(static_cast<uint32_t>(data_id));
        if (!obj) {
            const bool user = graphic_id_is_user(static_cast<uint32_t>(id));
            // include_user matters only here, after the data id lookup failed; a user graphic
            // found by data id is taken regardless. Id 0 is left for the last step.
            if ((user && !include_user) || id == 0) continue;
            obj = user ? store.find_by_id(id) : scene.table.get(static_cast<uint32_t>(id));
            if (!obj) continue;
        }
        if (graphics.entry_of(id) >= 0 || !obj->data) continue;
        // Leaves only the loop; the id 0 step below still runs.
        if (graphics.is_full()) break;
        graphics.set(id, *obj->data);
    }
    // The scene's built-in graphic 1 under id 0.
    const GraphicItem* first = scene.table.get(1);
    // Unlike the ids in the loop, a held id 0 is overwritten, so it follows the scene on each
    // load.
    if (first && first->data) store_graphic(graphics, 0, *first->data);
}

void BufferBlock::relabel_entries(bool force) {
    for (int32_t i = 0; i < texts.count; ++i) texts.entries[i].relabel(force);
}

EntryRecord* BufferBlock::append_entry_copy(const EntryRecord& e) {
    if (texts.count >= TextEntryList::kCapacity) return nullptr;
    EntryRecord* slot = texts.insert_at(texts.count);
    if (slot) EntryRecord::assign(*slot, e);
    return slot;
}

namespace {
// Interned when the module starts, with the engine's other name constants: a name a script's first
// call made would outlive the run unaccounted.
const NameConstant kBufferBlockTag{NameLiteral(BufferBlock::kTagText)};
}  // namespace

// The constant keeps its own reference; the added one belongs to the caller, who has to release
// it.
NameHandle* BufferBlock::tag() { return name_add_ref(kBufferBlockTag.get()); }
