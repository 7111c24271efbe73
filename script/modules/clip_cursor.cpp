/*
 * Advances clip cursors, finishes poses in job outputs, turns sampled integers into a rate and
 * writes one 16-byte parameter into a shared constant block. The two kernels take their data from
 * component arrays and are registered as job types at the end. The cursor kernel checks sizes once
 * and then hands one cursor at a time to step, whose state lives in the cursor and its slot. The
 * rate channel carries its last value from one sample to the next. A parameter binding is found by
 * bind and used by apply, which does nothing while the binding is incomplete.
 */
#include "script/modules/clip_cursor.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "anim/pose_modifier.h"
#include "render/pose.h"
#include "render/material.h"
#include "render/pose_jobs.h"
#include "render/render_context.h"
#include "script/binding/arena.h"
#include "script/binding/fatal_error.h"
#include "game/state/jobs/job_record.h"

namespace ClipCursorJob {

// Serves a due clip request first, then advances the frame indices by one for each whole unit of
// accumulated time. The range is read after the switch, so what bind_clip writes to the cursor
// already counts in this step.
void step(ClipCursor& c, ClipSwitchSlot* slot, float dt, const ClipTimeline* timeline, const void* table) {
    const float t = c.countdown - dt;
    c.countdown = t > 0.0f ? t : c.countdown_period;
    // A request waits until the countdown falls below zero, unless force is set. If find_next has
    // no entry, the slot is left as it is and the request is tried again at a later due time, or
    // on the next step when forced.
    if (slot && slot->request && (slot->force || t < 0.0f)) {
        if (const ClipTimelineEntry* e = ClipPlayback::find_next(slot->request->clip_id, &c, timeline, dt)) {
            ClipPlayback::bind_clip(e, slot->request, &c, slot->request->clip_id, table);
            slot->playback = nullptr;
            slot->request = nullptr;
            slot->force = 0;
        }
    }
    // A once_start other than -1 selects the one-shot range, which holds on its last frame.
    // Otherwise the loop range applies, which goes from its last frame back to loop_start.
    const bool once = c.once_start != -1;
    const uint32_t start = once ? static_cast<uint32_t>(c.once_start) : c.loop_start;
    const uint32_t count = once ? c.once_count : c.frame_count;
    uint32_t current = once ? c.once_current : c.current;
    uint32_t next = once ? c.once_next : c.next;
    c.previous_current = static_cast<uint16_t>(current);
    c.previous_next = static_cast<uint16_t>(next);
    c.previous_time = c.frame_time_copy;
    float acc = c.frame_time + dt;
    bool stepped = false;
    if (count > 0) {  // an empty range never steps (no wrap below zero)
        const uint32_t wrap = once ? count - 1 : start;
        // Loop example: count 10, loop_start 2, current 8, next 9, frame_time 0.5 and dt 2.0 give
        // acc 2.5. The first pass gives 9 and 2, the second 2 and 3, and 0.5 stays for the next
        // step.
        while (acc >= 1.0f) {
            current = current + 1 >= count ? wrap : current + 1;
            next = next + 1 >= count ? wrap : next + 1;
            acc -= 1.0f;
            stepped = true;
        }
    }
    if (stepped) {
        if (once) {
            // The last frame ends the one-shot range, so the next step reads the loop fields.
            // These go on from the same frame, because current and next are stored below in both
            // modes.
            if (current >= count - 1) c.once_start = -1;
            c.once_current = current;
            c.once_next = next;
        }
        c.current = static_cast<uint16_t>(current);
        c.next = static_cast<uint16_t>(next);
    }
    c.frame_time = c.frame_time_copy = acc;
}

// The time step comes from input 1, not from the first parameter. Three cursors need exactly 240
// bytes and, when slots are given, 72 bytes of slots; without slots the cursors advance but switch
// no clips.
void run(float, EntityContext* context, const ComponentRef* in, void*, ComponentRef*) {
    const int32_t n = context->argument32();
    if (n <= 0 || !in[0].data || !in[1].data) return;
    if (in[0].size32() != 80 * n || in[1].size32() != 4) return;
    if (in[2].data && in[2].size32() != 24 * n) return;
    const float dt = *in[1].as<const float>();
    auto* cursors = in[0].as<ClipCursor>();
    auto* slots = in[2].as<ClipSwitchSlot>();
    const auto* timeline = in[3].as<const ClipTimeline>();
    for (int32_t i = 0; i < n; ++i) step(cursors[i], slots ? slots + i : nullptr, dt, timeline, in[4].data);
}

}  // namespace ClipCursorJob

namespace PoseEvalJob {

void run(float, EntityContext*, const ComponentRef* in, void*, ComponentRef* out) {
    auto* source = in[0].as<Pose>();
    auto* target = out[0].as<Pose>();
    auto* source_mask = in[2].as<JointMask>();
    auto* target_mask = out[1].as<JointMask>();
    if (!source || !target || !source_mask || !target_mask) fatal_error("clip cursor: a pose or mask is missing");
    const int32_t pose_size = source->block_size();
    // The target's own block_size is read before the copy, so the output must already hold a pose
    // header of the same layout size.
    if (in[0].size32() != pose_size || out[0].size32() != pose_size || target->block_size() != pose_size) fatal_error("clip cursor: a pose of the wrong size");
    if (in[1].data && in[1].size32() != PoseModifier::kRecordSize) fatal_error("clip cursor: a pose modifier of the wrong size");
    const int32_t mask_size = static_cast<int32_t>(source_mask->size());
    if (in[2].size32() != mask_size || out[1].size32() != mask_size || static_cast<int32_t>(target_mask->size()) != mask_size)
        fatal_error("clip cursor: a mask of the wrong size");
    // Source and target may be the same block, and memcpy on overlapping memory is undefined.
    if (source != target) std::memcpy(static_cast<void*>(target), source, static_cast<size_t>(pose_size));
    if (source_mask != target_mask) std::memcpy(static_cast<void*>(target_mask), source_mask, static_cast<size_t>(mask_size));
    auto* modifier = in[1].as<unsigned char>();
    // The first byte of the record turns the modifier on. pre_pass comes before the world
    // transforms are computed, so they include its pose changes; post_pass works on the computed
    // ones.
    if (modifier && modifier[0]) {
        PoseModifier::pre_pass(target, modifier);
        target->update_world_transforms();
        PoseModifier::post_pass(target, modifier);
    } else {
        target->update_world_transforms();
    }
    // Must follow the mask copy, which would overwrite it.
    target_mask->frame_selected = target_mask->selected;
}

}  // namespace PoseEvalJob

// On false neither the buffer nor the length has changed.
bool RateChannel::write_header(unsigned char* buffer, size_t* length, size_t capacity) {
    if (*length + 4 > capacity) return false;
    const int32_t one = 1;
    std::memcpy(buffer + *length, &one, 4);
    *length += 4;
    return true;
}

// Example: samples 1000 and 2000 at t 0.5 give 1500, scaled to 1.5. With last_value 1.0 and a
// factor of 2 the output is 1.0. A null target returns before the streams are read or advanced.
void RateChannel::sample(const unsigned char*& a, int32_t, const unsigned char*& b, int32_t, float t) {
    if (!target) return;
    int32_t va, vb;
    std::memcpy(&va, a, 4);
    std::memcpy(&vb, b, 4);
    a += 4;
    b += 4;
    // The difference of two 32-bit samples can need 33 bits, hence 64-bit integers; double holds
    // it exactly, which float would not. The cast drops the fraction toward zero.
    const int64_t v = int64_t{va} + static_cast<int64_t>(static_cast<double>(int64_t{vb} - va) * static_cast<double>(t));
    const float value = static_cast<float>(v) * kRateScale;
    // A last_value of exactly 0 counts as having no earlier sample, so the output starts from
    // kRateStartDelta instead of a jump.
    const float delta = last_value == 0.0f ? kRateStartDelta : std::fabs(value - last_value);
    last_value = value;
    target[0] = delta * target[1] * kRateGain;
}

// A null arena gives null too. The count is widened before the multiplication, so 4 * n is not
// computed in 32 bits.
void* arena_alloc_words(ArenaScope* arena, int32_t n) {
    if (!arena || n <= 0) return nullptr;
    return arena->allocate(4 * static_cast<size_t>(n), 4);
}

namespace {
bool equals_folding_ascii_case(const char* a, const char* b) {
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (; *a && *b; ++a, ++b)
        if (fold(*a) != fold(*b)) return false;
    // True only if both strings ended together: "ab" against "ABc" leaves the loop with a
    // terminator against 'c'.
    return *a == *b;
}
}  // namespace

// The result may be partial: a block without an entry means that the layout or the parameter was
// not found. The entry points into the layout's parameter array, so the binding must not outlive
// it. The first matching name wins.
SharedParameterBinding SharedParameterBinding::bind() {
    SharedParameterBinding out;
    out.block = g_shared_constant_blocks.find(kSharedParameterBlock);
    if (!out.block || !out.block->layout) return out;
    const ConstantBufferLayout* layout = out.block->layout;
    const auto* params = reinterpret_cast<const LayoutParameter*>(resolve_rel(&layout->parameters));
    for (uint32_t i = 0; params && i < layout->parameter_count; ++i) {
        const auto* name = reinterpret_cast<const char*>(resolve_rel(&params[i].name));
        if (name && equals_folding_ascii_case(name, kSharedParameterName)) {
            out.entry = &params[i];
            break;
        }
    }
    return out;
}

void SharedParameterBinding::apply(int32_t value, const int32_t* p, RenderContext* context) const {
    if (!block || !entry || !block->data || !p) return;
    // Added in 64 bits so that a large offset cannot wrap past the check. In a 64-byte block
    // offset 48 just fits, while 52 would end at 68 and is refused.
    if (uint64_t{entry->byte_offset} + 16 > block->size) return;
    uint8_t* at = block->data + entry->byte_offset;
    const int64_t zero = 0;
    std::memcpy(at, &value, 4);
    std::memcpy(at + 4, p, 4);
    std::memcpy(at + 8, &zero, 8);
    // Without a context the CPU copy is still updated, just not uploaded.
    if (context) context->upload_constant_buffer(block->handle);
}

const JobTypeDescriptor kClipCursorJobType = make_job_type(ClipCursorJob::run, 0x5C3E0301);
const JobTypeDescriptor kPoseEvalJobType = make_job_type(PoseEvalJob::run, 0x5C3E0302);
// Statics in one source file are initialized in order of definition, so the descriptors above are
// ready when the registrations receive them.
static const JobTypeRegistration s_clip_cursor_job(kClipCursorJobType);
static const JobTypeRegistration s_pose_eval_job(kPoseEvalJobType);
