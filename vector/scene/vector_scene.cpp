/*
 * Finds graphics by id, name, index or chance across the built-in table and whichever of two
 * stores is active. Ids are routed by range: 0 is no graphic, built-in ids go to the table, the
 * rest to the active store. Store lookups read the switch afresh, so a user id may give another
 * item, or none, once it changes.
 */
#include "vector/scene/vector_scene.h"

#include <cstring>
#include <new>

void VectorScene::destroy() {
    delete document_;
    document_ = nullptr;
    table.clear();
    id_map.destroy();
    store_b.destroy();
    store_a.destroy();
    table.destroy();
}

GraphicItem* VectorScene::object_by_id(int32_t id) {
    if (id == 0) return nullptr;
    if (graphic_id_is_builtin(static_cast<uint32_t>(id))) return table.get(static_cast<uint32_t>(id));
    return active_store().find_by_id(id);
}

void VectorScene::collect_items(DynArray8& out, bool include_builtin, bool only_with_data_id) {
    if (include_builtin) table.collect_present(out);
    GraphicStore& s = active_store();
    out.reserve(out.count + s.count);
    for (int32_t i = 0; i < s.count; ++i) {
        GraphicItem* it = &s.item(i);
        if (only_with_data_id && it->header.document_id == -1) continue;
        // A failed push ends the listing; what was added before it stays in out.
        if (!out.push(it)) return;
    }
}

GraphicItem* VectorScene::template_item(int32_t index) {
    if (index < 0 || index >= table.template_count()) return nullptr;
    return &table.template_at(index);
}

int32_t VectorScene::random_id(int32_t& state) {
    int32_t builtin[GraphicTable::kSlots];
    int32_t n = 0;
    // Slot i is bit i & 31 of word i >> 5, so slot 37 is bit 5 of word 1.
    for (int32_t i = 0; i < GraphicTable::kSlots; ++i)
        if (((table.present[i >> 5] >> (i & 31)) & 1u) && table.slots[i].id != 0) builtin[n++] = table.slots[i].id;
    const GraphicStore& s = active_store();
    const int32_t m = s.count;
    const int32_t advanced = lcg31_advance(state);
    if (n + m <= 0) return 0;
    // With 3 built-ins and 5 store items, an advanced value of 14 gives index 6, which is store
    // item 3.
    const int32_t index = advanced % (n + m);
    return index < n ? builtin[index] : s.item(index - n).id;
}

bool VectorScene::reset_item_data(int32_t id) {
    GraphicStore& s = active_store();
    GraphicItem* it = s.find_by_id(id);
    if (!it) return false;
    uint8_t block[sizeof(GraphicData) + kPathGraphicOverhead];
    auto* empty = reinterpret_cast<GraphicData*>(block);
    empty->capacity = empty->used = frame_path_stream(empty->bytes(), 0);
    return s.set_data(*it, *empty);
}

VectorDocument* VectorScene::document(ServiceRegistry* registry) {
    if (!document_) {
        // Only the call that creates the document loads it. A failed allocation leaves null, so
        // the next call tries again.
        document_ = new (std::nothrow) VectorDocument();
        if (document_) document_->load(registry);
    }
    return document_;
}

// The active store is searched first, so a user graphic hides a built-in of the same name. A store
// match with id 0 ends that search and moves on to the built-ins.
VectorScene::NameLookup VectorScene::find_id_by_name(const char* text) const {
    if (!text) return {0, false};
    const GraphicStore& s = active_store();
    for (int32_t i = 0; i < s.count; ++i) {
        const GraphicItem& it = s.item(i);
        if (std::strncmp(it.name, text, GraphicItem::kNameBytes) != 0) continue;
        if (it.id != 0) return {it.id, true};
        break;
    }
    for (int32_t i = 0; i < GraphicTable::kSlots; ++i) {
        if (!((table.present[i >> 5] >> (i & 31)) & 1u)) continue;
        if (std::strncmp(table.slots[i].name, text, GraphicItem::kNameBytes) == 0)
            return {table.slots[i].id, table.slots[i].id != 0};
    }
    return {0, false};
}

// Only the first source present is asked; an id it lacks is not looked for in the others.
GraphicData* GraphicSource::data_for_id(int32_t id) const {
    if (large) return large->data_for_id(id);
    if (small) return small->data_for_id(id);
    if (!scene) return nullptr;
    GraphicItem* it = scene->object_by_id(id);
    return it ? it->data : nullptr;
}
