#pragma once
// One entity's planning inputs, each a block of the size its kernel checks, and a ball on a
// parabolic track: 256 samples 10 ms apart, flying along +x from (-10, _, 0) at 20 m/s, rising
// from height 1 at 10 m/s under gravity 10 (peak 6 at 1 s, back to height 1 at 2 s, the last
// sample at 2.55 s).
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "game/bindings/tunables_record.h"
#include "game/data/defs/match_progress.h"
#include "game/sim/plan/plan_records.h"
#include "game/state/path_track.h"
#include "game/state/world_context.h"
#include "script/binding/fatal_error.h"
#include "script/hosting/component_table.h"

namespace plan_test {

inline void throwing_hook(uintptr_t, uintptr_t, uintptr_t, uintptr_t) { throw std::runtime_error("fatal"); }

struct FatalThrows {
    FatalErrorHook saved = g_fatal_error_hook;
    FatalThrows() { g_fatal_error_hook = throwing_hook; }
    ~FatalThrows() { g_fatal_error_hook = saved; }
};

inline float parabola_height(float t) { return 1.0f + 10.0f * t - 5.0f * t * t; }

// A block of n zeroed bytes, 16-byte aligned.
struct Block {
    std::vector<uint8_t> storage;
    uint8_t* data;
    int32_t size;
    explicit Block(int32_t n) : storage(static_cast<size_t>(n) + 16, 0), size(n) {
        data = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(storage.data()) + 15) & ~uintptr_t(15));
    }
    template <class T>
    T* as() {
        return reinterpret_cast<T*>(data);
    }
    ComponentRef ref() { return ComponentRef{size, data}; }
};

inline void build_parabola(PathTrack* track, int64_t start, int32_t samples = 256) {
    track->clear();
    for (int32_t i = 0; i < samples; ++i) {
        const float t = 0.01f * static_cast<float>(i);
        track->append(start + 10 * i, 1000 + i, -10.0f + 20.0f * t, 0.0f, parabola_height(t), i < samples - 1 ? 2u : 0u);
    }
}

struct PlanInputs {
    Block set{144}, progress{409120}, side{1}, tuning{1920}, polygon{224}, scale{16}, clock{16}, owner{448}, anchor{16},
        enable{16}, track{PathTrack::size_for(256)}, big11280{11280}, profile{192}, keys{2688}, c3184{3184};
    EntityIndex entity = 5;

    PlanInputs() {
        new (tuning.data) TunablesRecord();
        set.as<EntitySet>()->clear();
        set.as<EntitySet>()->add(entity);
        progress.data[offsetof(MatchProgress, batting_side)] = 1;
        side.data[0] = 2;
        *scale.as<float>() = 1.0f;
        clock.as<PlanClock>()->now = 0;
        auto* o = owner.as<PlanOwnerRecord>();
        o->entity = kNoEntity;
        o->owner = 7;
        o->owner_key = 0x1234;
        o->state = 1;
        auto* a = anchor.as<float>();
        a[0] = 10.0f, a[1] = 0.0f, a[2] = 0.0f, a[3] = 1.0f;  // at (10, 0), facing +z
        enable.data[0] = 1;
        build_parabola(PathTrack::construct(track.data, 256), 0);
        auto* p = profile.as<MovementProfile>();
        p->set(8, 0.5f), p->set(56, 2.0f);  // the low band of the time windows
        p->set(12, 0.5f), p->set(16, 0.6f), p->set(20, 2.0f), p->set(24, 2.1f), p->set(28, 4.0f);
        p->set(32, 4.1f), p->set(40, 6.0f), p->set(44, 6.1f), p->set(48, 9.0f);
        p->set(4, 1.5f), p->set(100, 5.0f), p->set(104, 7.0f);
        auto* k = keys.as<PathKeyRecord>();
        k->time_limit = k->key_time = k->first_limit = k->second_limit = -1;
    }
    PathTrack* path() { return track.as<PathTrack>(); }
    TunablesRecord* tunables() { return tuning.as<TunablesRecord>(); }
    void set_tunable(int32_t byte, float v) { std::memcpy(tuning.data + byte, &v, 4); }
    EntityContext context() const {
        EntityContext c{};
        c.argument = entity;
        return c;
    }
};

}  // namespace plan_test
