#pragma once
// One named entry of the graph library: an id (graph-library ids start at 1,024; -1 none), a
// name of at most 29 and a text of at most 17 characters, a graphic id, the document link, a
// flag and the slot's own graph.
#include <cstdint>
#include <cstring>

#include "game/records/graphic_header.h"
#include "game/records/graphs/graph_heap.h"
#include "game/records/graphs/setup_graph.h"
#include "platform/text/text_filter.h"
#include "script/binding/dyn_array.h"
#include "script/binding/name_handle.h"
#include "vector/graphics/vector_id_map.h"
#include "vector/scene/vector_scene.h"

// Graphic ids: 0 none, 1 to 1023 built-in, 1024 to 0x3FFFFF local user graphics of the scene's
// store, 0x400000 and above published ids, -1 none.
inline constexpr uint32_t kFirstLocalGraphicId = 1024;
inline constexpr uint32_t kFirstPublishedGraphicId = 0x400000;
// The word that replaces a masked name after its first character and a hyphen.
inline constexpr char kNameMaskWord[] = "withheld";
// What joins the names that a filter selects, and the room of the joined text with its terminator.
inline constexpr char kNameListSeparator[] = ", ";
inline constexpr size_t kNameListBytes = 261;

struct GraphSlot {
    static constexpr int32_t kNameBytes = 30;
    static constexpr int32_t kTextBytes = 18;

    int32_t id;
    char name[kNameBytes];
    char text[kTextBytes];
    int32_t graphic_id;
    GraphicHeader link;
    uint8_t flag;
    SetupGraph* graph;  // owned

    // id -1, empty texts, the link's defaults and a new empty graph.
    void construct() {
        id = -1;
        std::memset(name, 0, sizeof name);
        std::memset(text, 0, sizeof text);
        graphic_id = 0;
        link.init();
        flag = 0;
        graph = graph_new<SetupGraph>();
    }
    void release_graph() {
        graph_delete(graph);
        graph = nullptr;
    }
    // Copies at most n - 1 characters (up to the first zero), zero-filled.
    static void set_text(char* field, int32_t n, const char* source, size_t length) {
        std::memset(field, 0, static_cast<size_t>(n));
        size_t k = 0;
        while (k < length && k + 1 < static_cast<size_t>(n) && source[k]) ++k;
        std::memcpy(field, source, k);
    }
    void set_name(const char* s) { set_text(name, kNameBytes, s, std::strlen(s)); }
    void set_text(const char* s) { set_text(text, kTextBytes, s, std::strlen(s)); }

    void set_flag_bit0(bool on) { flag = static_cast<uint8_t>(on ? flag | 1u : flag & ~1u); }
    void set_flag_bit1(bool on) { flag = static_cast<uint8_t>(on ? flag | 2u : flag & ~2u); }

    // The fields, and the graph deep-copied when asked and the graphs differ.
    void assign_fields(const GraphSlot& src, bool with_graph) {
        id = src.id;
        std::memcpy(name, src.name, sizeof name);
        std::memcpy(text, src.text, sizeof text);
        graphic_id = src.graphic_id;
        copy_graphic_header(link, src.link);
        flag = src.flag;
        if (with_graph) assign_graph(src);
    }
    void assign_graph(const GraphSlot& src) {
        if (graph && src.graph && graph != src.graph) graph->assign(*src.graph);
    }

    // The graphic ids the slot refers to, in visiting order: its own, then the graph's
    // references 4, 5, 6, 0, 1, 2, 3 (none without a graph).
    template <typename F>
    void visit_ids(F&& f) {
        f(graphic_id);
        if (!graph) return;
        for (int32_t r : {4, 5, 6, 0, 1, 2, 3}) {
            int32_t v = static_cast<int32_t>(graph->graphic_ref(r).id);
            f(v);
            graph->graphic_ref(r).id = static_cast<uint32_t>(v);
        }
    }
    // The published id of the scene's item for id, or -1 when the item (or the scene) is missing,
    // unpublished or published without an id.
    static int32_t published_id_of(VectorScene* scene, int32_t id) {
        const GraphicItem* item = scene ? scene->object_by_id(id) : nullptr;
        return item && item->header.in_force() ? item->header.document_id : -1;
    }
    // Published ids appended unchanged, local ids by their item's published id.
    void collect_published_ids(DynArray4& out, VectorScene* scene) {
        out.release();
        out.init(-1);
        if (!graph) return;
        visit_ids([&](int32_t& x) {
            if (x == -1) return;
            if (static_cast<uint32_t>(x) >= kFirstPublishedGraphicId) {
                out.push(x);
            } else if (const int32_t p = published_id_of(scene, x); p != -1) {
                out.push(p);
            }
        });
    }
    // Local ids become published ids (-1 when unpublished); -1 becomes 0; built-in ids stay; a
    // published id stays only when something in the slot publishes it, else 0.
    void remap_graphic_ids(VectorScene* scene) {
        DynArray4 published;
        published.init(-1);
        collect_published_ids(published, scene);
        auto listed = [&](int32_t x) {
            for (int32_t i = 0; i < published.count; ++i)
                if (published.as<int32_t>(i) == x) return true;
            return false;
        };
        visit_ids([&](int32_t& x) {
            if (x == -1) {
                x = 0;
            } else if (static_cast<uint32_t>(x) >= kFirstPublishedGraphicId) {
                x = listed(x) ? x : 0;
            } else if (static_cast<uint32_t>(x) >= kFirstLocalGraphicId) {
                x = published_id_of(scene, x);
            }
        });
        published.release();
    }
    // Published ids back to the own ids of the store's items that carry them.
    void resolve_published_ids(VectorScene& scene) {
        visit_ids([&](int32_t& x) {
            if (static_cast<uint32_t>(x) < kFirstLocalGraphicId) return;
            if (const GraphicItem* item = scene.active_store().find_by_data_id(static_cast<uint32_t>(x))) x = item->id;
        });
    }
    // The graph's graphic ids (references 0 to 6; not the slot's own) with their published ids:
    // ids outside 1 to 0x3FFFFF are skipped, built-in ids map to -1, a local id whose item the
    // scene lacks is skipped, others map to the item's published id (-1 while unpublished). An id
    // the full map has no room for is skipped. Without a scene no local id has an item.
    void collect_graphic_ids(VectorScene* scene, VectorIdMap& map) {
        if (!graph) return;
        for (int32_t r = 0; r < 7; ++r) {
            const uint32_t x = graph->graphic_ref(r).id;
            if (x < 1 || x >= kFirstPublishedGraphicId) continue;
            int32_t value = -1;
            if (x >= kFirstLocalGraphicId) {
                const GraphicItem* item = scene ? scene->object_by_id(static_cast<int32_t>(x)) : nullptr;
                if (!item) continue;
                value = item->header.in_force() ? item->header.document_id : -1;
            }
            map.try_set(static_cast<int32_t>(x), value);
        }
    }
    // The name, the short name and the graph's group names that the filter accepts, joined in
    // that order; a joined text longer than the list's room is cut. The caller owns the name.
    NameHandle* matching_names(const TextFilter& filter) const {
        char list[kNameListBytes] = {};
        size_t used = 0;
        auto append = [&](const char* text, size_t n) {
            const size_t k = n < kNameListBytes - 1 - used ? n : kNameListBytes - 1 - used;
            std::memcpy(list + used, text, k);
            used += k;
        };
        auto offer = [&](const char* field, size_t bytes) {
            char item[SetupGroup::kNameBytes + 1] = {};
            std::memcpy(item, field, strnlen(field, bytes));
            if (!filter.test(item)) return;
            if (used > 0) append(kNameListSeparator, sizeof kNameListSeparator - 1);
            append(item, std::strlen(item));
        };
        offer(name, kNameBytes);
        offer(this->text, kTextBytes);
        if (graph)
            for (int32_t i = 0; i < graph->group_count(); ++i) offer(graph->group_at(i)->name, SetupGroup::kNameBytes);
        return StringPool::instance().intern(list, static_cast<uint32_t>(used));
    }
    // Each text becomes its first character, a hyphen and the mask word; empty texts stay empty.
    static void mask_text(char* field, int32_t n) {
        if (field[0] == 0) return;
        char masked[2 + sizeof kNameMaskWord] = {field[0], '-'};
        std::memcpy(masked + 2, kNameMaskWord, sizeof kNameMaskWord);
        set_text(field, n, masked, std::strlen(masked));
    }
    void mask_names() {
        mask_text(name, kNameBytes);
        mask_text(text, kTextBytes);
        if (!graph) return;
        for (int32_t i = 0; i < graph->group_count(); ++i) mask_text(graph->group_at(i)->name, SetupGroup::kNameBytes);
    }
};
