#pragma once
// A recording stand-in for the match world's queries: answers presence from a fixed set and keeps
// every call, and keeps a copy of every listed-entity evaluation. Installed for the lifetime of
// the object.
#include <cstring>
#include <mutex>
#include <vector>

#include "game/types/listed_entities.h"
#include "game/types/services/world_queries.h"

class RecordingWorldQueries : public WorldQueries {
public:
    struct PresenceCall {
        const ComponentTable* record;
        uint8_t entity;
    };
    struct Evaluation {
        void* element;
        ListedEntityContext context;
        uint64_t* word;
        uint64_t word_value;
        unsigned char element_head[32];
    };

    bool present[kMaxEntities] = {};
    std::vector<PresenceCall> presence_calls;
    std::vector<Evaluation> evaluations;
    // Written into the first byte of each evaluated element.
    uint8_t mark = 0xEE;

    RecordingWorldQueries() { set_world_queries(this); }
    ~RecordingWorldQueries() override { set_world_queries(nullptr); }

    bool entity_present(const ComponentTable* record, uint8_t e) override {
        std::lock_guard<std::mutex> lock(mutex_);
        presence_calls.push_back({record, e});
        return e < kMaxEntities && present[e];
    }
    void evaluate_listed_entity(void* element, const ListedEntityContext& context, uint64_t* word) override {
        std::lock_guard<std::mutex> lock(mutex_);
        Evaluation ev{element, context, word, *word, {}};
        std::memcpy(ev.element_head, element, 32);
        evaluations.push_back(ev);
        *static_cast<uint8_t*>(element) = mark;
    }

private:
    std::mutex mutex_;
};
