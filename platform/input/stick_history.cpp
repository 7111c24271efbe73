/*
 * Pairs separate x and y axis events into timed stick samples and searches them for sweep
 * gestures. feed() merges a frame's events and hands the pairs to record(), which filters them and
 * writes the ring; detect_at() then walks that ring from oldest to newest. In each ring head is
 * the next slot to write and tail the oldest sample. Equal indices mean empty, so a ring holds at
 * most 255 samples.
 */
#include "platform/input/stick_history.h"
#include "script/binding/saturating_cast.h"

#include <cmath>
#include <cstring>

// Takes the short way round: 350 and 10 differ by 340, which gives 20. Both angles should lie
// within one turn, or the result can leave 0 to 180.
float angular_distance(float a, float b) {
    float d = std::fabs(a - b);
    return d > 180.0f ? 360.0f - d : d;
}

StickHistory::StickHistory() {
    std::memset(samples, 0, sizeof samples);
    std::memset(gestures, 0, sizeof gestures);
}

StickSample StickHistory::record(int32_t ring, const StickSample& last, float x, float y, int64_t time) {
    float len = std::sqrt(x * x + y * y);
    // Dropping needs both conditions, a short vector and a recent last sample. With the default
    // limits of 0 no sample is dropped.
    if (len < min_length && time - last.time < min_interval) return last;
    // Passing x first measures the angle from +y towards +x: (1, 0) gives 90, while (-1, 0) gives
    // -90 and is wrapped to 270 below.
    float angle = static_cast<float>(std::atan2(x, y) * 180.0 / M_PI);
    if (angle < 0.0f) angle += 360.0f;
    int32_t slot = head[ring];
    head[ring] = (head[ring] + 1) % kRingSlots;
    // When the write index catches up with the tail, the oldest sample is given up; otherwise a
    // full ring would look empty.
    if (head[ring] == tail[ring]) tail[ring] = (tail[ring] + 1) % kRingSlots;
    StickSample s{time, x, y, angle, len};
    samples[ring * kRingSlots + slot] = s;
    return s;
}

// Adding kRingSlots keeps the dividend positive after head wraps: head 3 and tail 250 give 9.
int32_t StickHistory::stored(int32_t ring) const { return (head[ring] - tail[ring] + kRingSlots) % kRingSlots; }

const StickSample& StickHistory::sample(int32_t ring, int32_t i) const {
    return samples[ring * kRingSlots + (tail[ring] + i) % kRingSlots];
}

void StickHistory::feed(const InputEvent* events, int32_t count) {
    for (int32_t ring = 0; ring < 2; ++ring) {
        const int32_t in_x = ring == 0 ? 0 : 3, in_y = in_x + 1;
        StickSample last{};
        // Carries the last position over from earlier frames, so an axis without a new event keeps
        // its old value.
        if (stored(ring) > 0) last = sample(ring, stored(ring) - 1);
        bool has_x = false, has_y = false;
        float px = 0, py = 0;
        int64_t t = 0;
        for (int32_t i = 0; i < count; ++i) {
            const InputEvent& e = events[i];
            if (e.input == in_x) {
                // A second x before any y means that only x moved: the waiting x is stored with
                // the last y, at its own time. The y branch mirrors this.
                if (has_x) {
                    last = record(ring, last, px, has_y ? py : last.y, t);
                    has_y = false;
                }
                px = e.value;
                has_x = true;
            } else if (e.input == in_y) {
                if (has_y) {
                    last = record(ring, last, has_x ? px : last.x, py, t);
                    has_x = false;
                }
                py = e.value;
                has_y = true;
            } else {
                continue;
            }
            // Must come after the branches above, which still need the time of the earlier event.
            t = e.time;
            if (has_x && has_y) {
                last = record(ring, last, px, py, t);
                has_x = has_y = false;
            }
        }
        // An axis left without a partner at the end of the batch is stored now, not held for the
        // next frame.
        if (has_x) last = record(ring, last, px, last.y, t);
        else if (has_y) last = record(ring, last, last.x, py, t);
    }
}

bool StickHistory::detect(int32_t stick, int32_t gesture, float window_seconds) const {
    return detect_at(stick, gesture, window_seconds, input_time_microseconds());
}

bool StickHistory::detect_at(int32_t stick, int32_t gesture, float window_seconds, int64_t now) const {
    if ((stick != kStickLeft && stick != kStickRight) || gesture < 0 || gesture >= kStickGestureCount) return false;
    int32_t ring = stick == kStickLeft ? 0 : 1;
    // Saturating steps keep a huge window from overflowing. With now at 5000000 and a window of
    // 0.5 seconds, samples before 4500000 are skipped.
    int64_t since = saturating_sub(now, saturating_cast<int64_t>(static_cast<double>(window_seconds) * 1000000.0));
    const StickGestureParams& p = gestures[gesture];
    bool started = false;
    int32_t n = stored(ring);
    for (int32_t i = 0; i < n; ++i) {
        const StickSample& s = sample(ring, i);
        if (s.time < since) continue;
        // A stick back near the centre breaks the sweep, which must then begin again at the start
        // angle.
        if (s.length <= p.min_length) {
            started = false;
            continue;
        }
        if (angular_distance(s.angle, p.start_angle) <= p.start_tolerance) started = true;
        // The oldest stored sample has no predecessor to compare its direction with.
        if (started && i > 0) {
            const StickSample& prev = sample(ring, i - 1);
            if ((s.angle > prev.angle) != (p.increasing != 0)) started = false;
            if (angular_distance(s.angle, p.end_angle) <= p.end_tolerance) return true;
        }
    }
    return false;
}
