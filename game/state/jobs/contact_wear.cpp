/*
 * Turns contact totals and elapsed time into six bounded wear levels per entity. A new weight
 * blends two parameter sets into `current`, which update reads to step the stored levels before it
 * publishes them to the model objects. The writer samples the models, not the level table, so it
 * records what was last published. The reader sets interpolated values on the models alone, so a
 * later update publishes the stored levels again.
 */
#include "game/state/jobs/contact_wear.h"

#include <cmath>

#include "anim/model_link.h"
#include "game/state/constants.h"
#include "game/state/jobs/node_trail.h"

using namespace wear_constants;

namespace {

// A NaN x comes out as hi, since fmin and fmax drop a NaN operand.
float clamp(float x, float lo, float hi) { return std::fmax(std::fmin(x, hi), lo); }

ModelObject* model_of(ComponentTable* table, EntityIndex e) {
    const auto* link = table ? static_cast<const ModelLink*>(table->element(e)) : nullptr;
    return link ? link->model : nullptr;
}

}  // namespace

// min and rate stay zero, so by default time changes nothing and only contact raises levels 0 to
// 4.
WearParams WearParams::make_default() {
    WearParams p{};
    for (int k = 0; k < 6; ++k) {
        p.max[k] = kMaxLevel;
        p.gain[k] = k < 5 ? 0.01f : 0.0f;
    }
    p.flag[0] = true;
    return p;
}

WearController::WearController()
    : set_a(WearParams::make_default()), set_b(WearParams::make_default()), current(WearParams::make_default()),
      stats_table(nullptr), levels_table(nullptr), pose_table(nullptr), weight(0.0f), reset_level_5(0) {}

void WearController::set_weight(float w) {
    // An unchanged weight skips the blend, so edits to set_a or set_b then need a direct blend().
    if (!(w < weight || w > weight)) return;  // equal or unordered
    weight = w;
    blend();
}

void WearController::blend() {
    // Only this copy is clamped; update uses the stored weight as it is for level 5.
    const float b = std::fmax(std::fmin(weight, state_constants::kUnit), 0.0f);
    auto mix = [b](float* out, const float* a, const float* bb) {
        for (int k = 0; k < 6; ++k) out[k] = (bb[k] - a[k]) * b + a[k];
    };
    mix(current.min, set_a.min, set_b.min);
    mix(current.max, set_a.max, set_b.max);
    mix(current.rate, set_a.rate, set_b.rate);
    mix(current.gain, set_a.gain, set_b.gain);
}

void WearController::update(const EntityList& list, float step) {
    const int32_t n = list.size();
    if (n == 0 || !levels_table) return;
    WearParams& c = current;
    if (c.flag[3]) step = kFixedStep;
    // Flag 1 wins over flag 2 and works once; the early return above leaves it pending.
    if (c.flag[1]) {
        for (int32_t i = 0; i < n; ++i)
            if (auto* l = static_cast<WearLevels*>(levels_table->element(list.entities[i])))
                for (float& v : l->level) v = 0.0f;
        c.flag[1] = false;
    } else if (c.flag[2]) {
        for (int32_t i = 0; i < n; ++i)
            if (auto* l = static_cast<WearLevels*>(levels_table->element(list.entities[i])))
                for (int k = 0; k < 6; ++k) l->level[k] = c.min[k];
    } else {
        for (int32_t i = 0; i < n; ++i) {
            const EntityIndex e = list.entities[i];
            auto* s = stats_table ? static_cast<NodeTrailStats*>(stats_table->element(e)) : nullptr;
            auto* l = static_cast<WearLevels*>(levels_table->element(e));
            if (!s || !l) continue;
            const float* t = s->totals;
            float* L = l->level;
            // With gain 0.01, rate 0 and a total of 5, a level of 0.2 becomes 0.25.
            L[0] = clamp(c.gain[0] * t[4] + (c.rate[0] * step + L[0]), c.min[0], c.max[0]);
            L[1] = clamp(c.gain[1] * t[5] + (c.rate[1] * step + L[1]), c.min[1], c.max[1]);
            L[2] = clamp(((t[8] + t[6]) + t[7]) * c.gain[2] + (c.rate[2] * step + L[2]), c.min[2], c.max[2]);
            L[3] = clamp((t[3] + t[2]) * c.gain[3] + (c.rate[3] * step + L[3]), c.min[3], c.max[3]);
            L[4] = clamp((t[1] + t[0]) * c.gain[4] + (c.rate[4] * step + L[4]), c.min[4], c.max[4]);
            // The weight is applied after the clamp, so it can lift level 5 above max[5]; a reset
            // ignores min[5] and the weight.
            L[5] = reset_level_5 ? 0.0f : std::fmax(clamp(c.rate[5] * step + L[5], c.min[5], c.max[5]), weight);
            s->reset = 1;
        }
        // Cleared after the loop so that each listed entity sees the request; the flag branches
        // leave it pending.
        reset_level_5 = 0;
    }
    for (int32_t i = 0; i < n; ++i) {
        const EntityIndex e = list.entities[i];
        const auto* l = static_cast<const WearLevels*>(levels_table->element(e));
        ModelObject* m = model_of(pose_table, e);
        if (!l || !m) continue;
        for (int k = 0; k < 6; ++k) m->set_wear(k, l->level[k], kPublishDelta);
    }
}

WearLevelsWriter::WearLevelsWriter(void* target_object, NameHandle* name_handle)
    : NamedTargetRef(target_object, name_handle), list(EntityList::make()) {}

bool WearLevelsWriter::write_frame(FrameBytes& buffer) {
    const int32_t n = list.size();
    for (int32_t i = 0; i < n; ++i) {
        const ModelObject* m = model_of(pose_table, list.entities[i]);
        for (int k = 0; k < 6; ++k) {
            const float v = m ? clamp(m->wear[k], 0.0f, state_constants::kUnit) : 0.0f;
            // The cast truncates: 0.5 x 255 = 127.5 is stored as 127.
            buffer.data[buffer.length++] = static_cast<uint8_t>(v * kQuantise);
        }
    }
    return true;
}

float WearLevelsWriter::value_ceiling() const { return state_constants::kUnit; }

WearLevelsReader::WearLevelsReader(void* target_object, NameHandle* name_handle)
    : NamedTargetReader(target_object, name_handle), list(EntityList::make()) {}

void WearLevelsReader::read_frames(FrameCursor& previous, void*, FrameCursor& next, void*, float t) {
    const int32_t n = list.size();
    for (int32_t i = 0; i < n; ++i) {
        ModelObject* m = model_of(pose_table, list.entities[i]);
        for (int k = 0; k < 6; ++k) {
            // Both cursors advance even without a model, or later entities would read shifted
            // bytes. Bytes 51 and 102 at t = 0.5 give 0.3.
            const float a = previous.data[previous.position++] * kDequantise;
            const float b = next.data[next.position++] * kDequantise;
            if (m) m->set_wear(k, (b - a) * t + a, kPublishDelta);
        }
    }
}
