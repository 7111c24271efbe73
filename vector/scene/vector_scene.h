#pragma once
// The one object through which the game reaches every vector graphic it knows: the built-in
// graphics of the graphic table (ids 1 to 1,023), the user's graphics in the active one of two
// stores (ids from 1,024), and the vector document, created on first request.
#include <cstdint>

#include "vector/editor/vector_document.h"
#include "vector/graphics/graphic_sets.h"
#include "vector/graphics/graphic_store.h"
#include "vector/graphics/vector_id_map.h"
#include "geometry/random.h"

struct ServiceRegistry;

class VectorScene {
public:
    struct NameLookup {
        int32_t id;
        bool found;
    };

    VectorScene() = default;
    ~VectorScene() { destroy(); }
    VectorScene(const VectorScene&) = delete;
    VectorScene& operator=(const VectorScene&) = delete;

    void destroy();
    GraphicStore& active_store() { return use_store_b ? store_b : store_a; }
    const GraphicStore& active_store() const { return use_store_b ? store_b : store_a; }

    GraphicItem* object_by_id(int32_t id);
    void set_use_store_b(uint8_t value) { use_store_b = value; }
    // Built-in graphics first (when asked), then the active store's items; items without a data
    // id are skipped when asked.
    void collect_items(DynArray8& out, bool include_builtin, bool only_with_data_id);
    // The template at that index, or null outside the templates.
    GraphicItem* template_item(int32_t index);
    // Advances the state once and picks a built-in or store graphic by it; 0 without candidates.
    int32_t random_id(int32_t& state);
    void load_builtin_file(ServiceRegistry* registry) { table.load_file(registry); }
    // The item's data becomes the empty graphic, stored in the active store (refused while the
    // store is writing); unknown ids change nothing.
    bool reset_item_data(int32_t id);
    VectorDocument* document(ServiceRegistry* registry);
    NameLookup find_id_by_name(const char* text) const;

    VectorDocument* document_ = nullptr;
    GraphicTable table;
    GraphicStore store_a;
    GraphicStore store_b;
    uint8_t use_store_b = 0;
    VectorIdMap id_map;
};

// Where graphic data is looked up: the large set, else the small set, else the scene.
struct GraphicSource {
    GraphicSet666* large = nullptr;
    GraphicSet25* small = nullptr;
    uintptr_t word = 0;
    VectorScene* scene = nullptr;

    GraphicData* data_for_id(int32_t id) const;
};
