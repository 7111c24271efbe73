#pragma once
// Test writers of the catalogues the tile lists load: a graph catalogue with built-in entries
// (ids below 1024), overflow entries (1024 and above), entry flags, detail numbers, named
// entries and both group masks; and a picture catalogue.
#include <cstdint>
#include <memory>
#include <string>

#include "game/data/tags/mask128.h"
#include "game/state/catalogue/graph_catalogue.h"

struct TestCatalogueEntry {
    int32_t id;
    std::string name;
    std::string second = {};
    uint8_t flag = 0;  // bit value 2: flagged
    int32_t detail_a = 0;
    int32_t detail_b = 0;
    int32_t link_id = 0;
};

class TestCatalogue {
public:
    std::unique_ptr<IdTable> table = std::make_unique<IdTable>();

    // Built-in ids fill the direct array up to the id (gaps get id -1); others go to the overflow.
    TestCatalogue& entry(const TestCatalogueEntry& e) {
        GraphSlot* s = nullptr;
        GraphSlot overflow;
        if (e.id < 1024) {
            while (table->builtins.count <= e.id) table->builtins.append();
            s = &table->builtins.as<GraphSlot>(e.id);
        } else {
            overflow.construct();
            s = &overflow;
        }
        s->id = e.id;
        s->set_name(e.name.c_str());
        s->set_text(e.second.c_str());
        s->flag = e.flag;
        s->graphic_id = e.link_id;
        s->graph->int_params[0] = e.detail_a;
        s->graph->int_params[1] = e.detail_b;
        // One complete group, so the entry counts as a finished choice.
        auto* group = graph_new<SetupGroup>();
        group->complete = 1;
        s->graph->groups.push(group);
        if (s == &overflow) {
            table->library.append_copy(overflow);
            overflow.release_graph();
        }
        return *this;
    }
    // A named entry: a choice without an entry whose code follows from its name.
    TestCatalogue& named(const char* name) {
        table->named.names.push(StringPool::instance().intern(name));
        return *this;
    }
    TestCatalogue& group_a(uint32_t code) {
        Mask128::set_bit(&table->named.tags, code);
        return *this;
    }
    TestCatalogue& group_b(uint32_t code) {
        Mask128::set_bit(&table->named.group_tags[0], code);
        return *this;
    }
};
