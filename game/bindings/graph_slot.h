#pragma once
// One named entry of the graph library: an id (graph-library ids start at 1,024; -1 none), a
// name of at most 29 and a text of at most 17 characters, a graphic id, the document link, a
// flag and the slot's own graph.
#include <cstdint>
#include <cstring>

#include "game/records/graphic_header.h"
#include "game/records/graphs/graph_heap.h"
#include "game/records/graphs/setup_graph.h"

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
};
