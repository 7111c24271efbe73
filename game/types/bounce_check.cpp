/*
 * Judges two ground points against one boundary and writes the verdicts into a five-byte FlagSet5.
 * The kernel checks its input sizes, clears the output and stops there unless the match flags, the
 * enable byte and the boundary allow a run. It then takes the bounce point from the trough of the
 * sampled path, tests the target point against the polygon and two regions, and combines both. The
 * target's inside result also feeds the last bounce flag, so the target block has to come first.
 * The rest exposes FlagSet5 to scripts and describes the kernel as a job.
 */
#include "game/types/bounce_check.h"

#include <cmath>
#include <cstring>

#include "game/state/jobs/job_record.h"
#include "game/types/gameplay_constants.h"
#include "game/types/ground_path.h"
#include "game/types/services/boundary_regions.h"
#include "game/types/services/ring_queries.h"
#include "script/binding/hash.h"

LuaBoundClass g_flag_set5_class;

void bounce_check_kernel(float, EntityContext*, const ComponentRef* in, void*, ComponentRef* out) {
    kernel_check_size(in[0], 16);
    kernel_check_size(in[1], sizeof(Boundary224));
    kernel_check_size(in[2], sizeof(Word16));
    TimeSampleRing::check_size(in[3].data, in[3].size);
    kernel_check_size(in[4], sizeof(MatchContext));
    kernel_check_size(in[5], sizeof(TargetPoint32));
    kernel_check_size(in[6], sizeof(FlagSet5));
    kernel_check_size(out[0], sizeof(FlagSet5));
    kernel_copy_output(in[6], out[0]);
    auto* flags = out[0].as<FlagSet5>();
    if (!flags) return;
    const auto* boundary = in[1].as<const Boundary224>();
    const auto* enable = in[2].as<const uint8_t>();
    const auto* ring = in[3].as<const TimeSampleRing>();
    const auto* context = in[4].as<const MatchContext>();
    const auto* target = in[5].as<const TargetPoint32>();

    // Clearing before the gates means a skipped run reports five falses, not the previous values.
    // A false point_region_ok can therefore also mean that nothing was tested.
    std::memset(flags, 0, sizeof *flags);
    if (!context_flag(context, context_keys::kFlag2) || context_flag(context, context_keys::kFlag3) || !enable ||
        !*enable || !boundary)
        return;

    // With no samples or no trough the bounce point stays at (0, 0), and the tests below use that
    // point.
    float bx = 0.0f, bz = 0.0f;
    if (ring && !ring->empty()) {
        const int64_t tf = ring->time(ring->first), tl = ring->time(ring->last);
        int32_t trough, i0, i1;
        float f;
        if (ground_path_steps::find_trough(ring, tf, tl, &trough) &&
            ring_queries::bracket(ring, ring->time(trough), &i0, &i1, &f)) {
            // f is the share of sample i1 and the remainder up to kUnit goes to i0; both axes must
            // use the same pair and the same f.
            bx = ring->x(i0) * (gameplay_constants::kUnit - f) + ring->x(i1) * f;
            bz = ring->z(i0) * (gameplay_constants::kUnit - f) + ring->z(i1) * f;
        }
    }

    bool inside = false;
    if (target && target->present) {
        // find_outside_edge gives -1 when no edge has the point on its outer side, which is the
        // inside case.
        inside = boundary->polygon.find_outside_edge(Point2{target->x, target->z}) == -1;
        const bool a = boundary_regions::region_test_a(boundary, target->x, target->z);
        const bool b = boundary_regions::region_test_b(boundary, target->x, target->z);
        flags->point_in_region = a || b;
        // Only region a demands that the point also lie inside the polygon; a point in region b
        // alone passes anywhere.
        flags->point_region_ok = !a || inside;
    } else {
        // A missing target counts as acceptable and not inside, so point_free below becomes 1.
        flags->point_in_region = 0;
        flags->point_region_ok = 1;
    }
    flags->point_free = flags->point_region_ok && !inside;
    const bool outside = boundary->polygon.find_outside_edge(Point2{bx, bz}) != -1;
    flags->bounce_outside = outside;
    // Say max_distance is 60. A bounce at (30, 40) is 50 from the origin and leaves 10, at least
    // the margin of 5, so the flag is set. At (0, 57) only 3 is left, and the flag is set only if
    // the target is absent or outside the polygon.
    if (outside) flags->bounce_inside_margin = 0;
    else if (boundary->max_distance - std::sqrt(bx * bx + bz * bz) >= bounce_check_constants::kBounceMargin)
        flags->bounce_inside_margin = 1;
    else flags->bounce_inside_margin = !inside;
}

namespace {

const JobTypeRegistration s_bounce_check_job(g_bounce_check_job_type);

void flag_members(LuaClassBuilder& b) {
    b.add_bool_field("point_in_region", offsetof(FlagSet5, point_in_region))
        .add_bool_field("point_region_ok", offsetof(FlagSet5, point_region_ok))
        .add_bool_field("point_free", offsetof(FlagSet5, point_free))
        .add_bool_field("bounce_outside", offsetof(FlagSet5, bounce_outside))
        .add_bool_field("bounce_inside_margin", offsetof(FlagSet5, bounce_inside_margin));
}
void construct_flags(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { std::memset(object, 0, sizeof(FlagSet5)); }

const LuaClassSpec kFlagSpec{.name = "FlagSet5",
                             .bound = &g_flag_set5_class,
                             .storage = kLuaStorageObject,
                             .alignment = 1,
                             .size_of = lua_size_of<FlagSet5>,
                             .construct = construct_flags,
                             .members = flag_members,
                             .size_method = true};
LUA_REGISTER_CLASS(kFlagSpec);

}  // namespace

// The hash comes from this string, so renaming the function alone leaves it unchanged.
const JobTypeDescriptor g_bounce_check_job_type = make_job_type(bounce_check_kernel, hash_name32("bounce_check_kernel"));
