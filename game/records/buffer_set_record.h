#pragma once
// The buffer-set record of a live match state: its header (scene name, setup-graph id and
// settings) and the graphic ids the match takes from its setup graph and the scene. This is the
// least the record book's refresh relies on: the map of {graphic id, value} it is handed, and
// the setup's own graphics (a set of 19 that travels with the record).
#include <cstdint>
#include <cstring>

#include "game/records/match_record.h"
#include "vector/graphics/graphic_sets.h"

struct BufferSetRecord {
    static constexpr uint32_t kGraphAreaBytes = 34190;
    BufferSetHeader header;
    IdMap7088 graphic_ids;  // {id, value}, limit 665
    int32_t taken;          // ids taken by the last load
    uint32_t graph_length;  // bytes of the encoded setup graph in the graph area
    uint8_t graph_area[kGraphAreaBytes];
    GraphicSet19 graphics;  // the setup's graphics by id

    void init() {
        header.init();
        graphics.construct();
        graphic_ids.init(-1, 0, 8);
        graphic_ids.reserve(kIdMapLimit);
        taken = 0;
        graph_length = 0;
    }
    void assign(const BufferSetRecord& src) {
        if (&src == this) return;
        header.assign(src.header);
        copy_inline_map(graphic_ids, src.graphic_ids);
        taken = src.taken;
        graph_length = src.graph_length <= kGraphAreaBytes ? src.graph_length : 0;
        std::memcpy(graph_area, src.graph_area, graph_length);
        graphics = src.graphics;
    }
    // Takes the graphics named by the ids for the match (the scene resolves them once the vector
    // scene is built): the ids replace the record's own; ids beyond the map's room are not taken.
    // The ids come in any map of {int32 id, int32 value} entries (the collectors' VectorIdMap).
    template <typename IdMap>
    void load_graphic_ids(const IdMap& ids, const void* scene) {
        (void)scene;
        if (graphic_ids.capacity() == 0) init();
        graphic_ids.clear();
        taken = 0;
        for (int32_t s = 0; s < ids.capacity(); ++s) {
            if (!ids.is_live(s)) continue;
            if (graphic_ids.count() >= kIdMapLimit) break;
            const int32_t* e = reinterpret_cast<const int32_t*>(ids.slot(s));
            int32_t key = e[0];
            bool found = false;
            const int32_t slot = graphic_ids.find_or_insert(&key, &found);
            if (slot < 0) continue;
            std::memcpy(graphic_ids.slot(slot), e, 8);
            if (!found) ++taken;
        }
    }
};
