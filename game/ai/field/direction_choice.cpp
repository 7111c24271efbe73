// The direction kernels: every pending request of a list gets a direction from one of the three
// choosers, given where one side's listed entities stand as seen from the request; or every
// request is marked handled without a choice.
#include <cmath>
#include <cstring>
#include <vector>

#include "game/ai/direction_records.h"
#include "game/ai/field/field_kernels.h"
#include "game/ai/match_ai/match_ai.h"
#include "game/state/jobs/job_record.h"
#include "geometry/random.h"
#include "script/binding/fatal_error.h"
#include "script/binding/hash.h"

namespace {

constexpr float kRadToDeg = 180.0f / 3.14159265358979323846f;
constexpr int32_t kMatchingRequestMode = 3;  // toward a candidate whatever the code says

// A context number truncated to a role entity: negative gives none, else its low byte.
EntityIndex as_entity(double v) {
    // The cast cuts toward zero, so -0.5 becomes 0 and names entity 0, while -1.0 gives none.
    // Since the low byte is kept, 257 gives entity 1.
    const int64_t i = static_cast<int64_t>(v);
    return i < 0 ? kNoEntity : static_cast<EntityIndex>(i & 0xff);
}

bool read_number(const MatchContext* context, const char* key, double* out) { return context_number(context, key, out); }

void check_requests(const ComponentRef& current, const ComponentRef& output) {
    kernel_copy_output(current, output);
    if (output.size32() != static_cast<int32_t>(sizeof(Component10768)) ||
        (current.data && current.size32() != static_cast<int32_t>(sizeof(Component10768))))
        fatal_error("direction choice: a reference of the wrong size");
}

}  // namespace

// Lists the active side's candidates as seen from each pending request, then lets one chooser
// handle that request. in[0] and in[3] are checked but not read.
void direction_choice_kernel(float, EntityContext*, const ComponentRef* in, void*, ComponentRef* out) {
    kernel_check_size(in[0], 224);
    field_kernels::check_table(in[1]);
    kernel_check_size(in[2], kMatchContextSize);
    field_kernels::check_pair(in[3]);
    field_kernels::check_table(in[4]);
    field_kernels::check_pair(in[5]);
    kernel_check_size(in[6], 32);
    field_kernels::check_table(in[7]);
    kernel_check_size(in[8], 5);
    if (!out[0].data) return;
    // The requests are carried over before the returns below, so a missing context number or a
    // side other than 1 or 2 leaves them in the output with their processed marks as they were.
    check_requests(in[9], out[0]);

    const auto* context = in[2].as<const MatchContext>();
    double c = 0, a = 0, b = 0, group = 0, side_number = 0;
    if (!read_number(context, field_keys::kEntityC, &c) || !read_number(context, field_keys::kEntityA, &a) ||
        !read_number(context, field_keys::kEntityB, &b) || !read_number(context, field_keys::kGroupId, &group) ||
        !read_number(context, field_keys::kActiveSide, &side_number))
        return;
    const int32_t side = static_cast<int32_t>(side_number);
    if (side != 1 && side != 2) return;
    const EntityIndex entity_c = as_entity(c), entity_a = as_entity(a), entity_b = as_entity(b);
    const float v = static_cast<float>(group);
    const float heading[2] = {0.0f, -v};

    float choice = 0.0f;
    if (in[6].data) std::memcpy(&choice, in[6].data, sizeof choice);
    uint8_t options[8] = {};
    if (in[8].data) std::memcpy(options, in[8].data, 5);
    const auto* flags = in[1].as<const ComponentTable>();
    const auto* positions = in[4].as<const ComponentTable>();
    const auto* codes = in[7].as<const ComponentTable>();
    // Byte 1 is read, so a stride below 2 counts as no element. The flag is inverted: a stored 0
    // gives 1, anything else gives 0.
    const uint8_t* flag_element = flags->stride >= 2 ? static_cast<const uint8_t*>(flags->element(entity_c)) : nullptr;
    // An entity_c without a flag element gives a clear flag.
    const uint8_t flag = flag_element ? flag_element[1] == 0 : 0;

    const uint8_t* candidates = nullptr;
    // Side 1 takes list 0 of the pair and side 2 takes list 1.
    const int32_t candidate_count = field_kernels::pair_list(in[5], side - 1, &candidates);
    // Seeded once and passed by pointer, so all requests of a run draw on one state.
    int32_t random_state = lcg31_clock_seed();

    auto* list = out[0].as<Component10768>();
    std::vector<AngleEntry> entries;
    for (int32_t r = 0; r < list->size(); ++r) {
        DirectionRequest& request = list->requests[r];
        if (request.processed) continue;
        entries.clear();
        for (int32_t k = 0; k < candidate_count; ++k) {
            const EntityIndex e = candidates[k];
            if (e == entity_a || e == entity_b) continue;
            const auto* p = positions->stride >= 8 ? static_cast<const float*>(positions->element(e)) : nullptr;
            if (!p) continue;  // no position: not a candidate
            float pos[2];
            std::memcpy(pos, p, sizeof pos);
            // Exactly (0, 0) counts as no position; (0, 0.5) still makes a candidate.
            if (pos[0] == 0.0f && pos[1] == 0.0f) continue;
            AngleEntry entry{};
            // Table positions have two coordinates, and the second one pairs with index 2 of the
            // request's position. From a request at (2, 9, 4) to (5, 8) the differences are 3 and
            // 4 and the distance is 5.
            const float dx = pos[0] - request.position[0], dz = pos[1] - request.position[2];
            const float d = std::sqrt(dx * dx + dz * dz);
            const float scale = kUnitFactor / d;
            entry.direction[0] = dx * scale;
            entry.direction[1] = dz * scale;
            // Signed angle from heading to direction, taken from their cross and dot products, so
            // their lengths cancel out. With group 1 the heading is (0, -1): a candidate along (0,
            // -1) gives 0 degrees, one along (1, 0) gives 90.
            entry.angle = std::atan2(heading[0] * entry.direction[1] - heading[1] * entry.direction[0],
                                     heading[0] * entry.direction[0] + heading[1] * entry.direction[1]) *
                          kRadToDeg;
            entry.distance = d;
            const auto* code = codes->stride >= 1 ? static_cast<const uint8_t*>(codes->element(e)) : nullptr;
            entry.kind = code ? code[0] : 0;
            entries.push_back(entry);
        }
        DirectionChooser chooser;
        // The mode is tested first, so mode 3 goes by distance even with a code or force_sector
        // set. Only a request with none of these falls through to choice, where a value at or
        // above kUnitFactor selects the gap chooser.
        if (request.mode == kMatchingRequestMode)
            chooser = pick_direction_by_distance;
        else if (request.code != 0 || request.force_sector != 0)
            chooser = pick_direction_uniform;
        else
            chooser = kUnitFactor > choice ? pick_direction_by_distance : pick_direction_in_gap;
        // A view into entries, not a copy, so it holds only until the next request clears them.
        // With no candidates its size is 0 and the chooser is still called.
        AngleEntryList candidate_list{entries.data(), static_cast<int32_t>(entries.size())};
        // The choosers read no grid.
        chooser(nullptr, &request, flag, heading, &candidate_list, &random_state, options, 1);
        request.processed = 1;
    }
}

// Needs a valid entity_c and a readable side, but takes any side number, unlike
// direction_choice_kernel. Requests still without a direction are marked too, and that kernel then
// skips them.
void request_mark_kernel(float, EntityContext*, const ComponentRef* in, void*, ComponentRef* out) {
    kernel_check_size(in[0], 224);
    field_kernels::check_table(in[1]);
    kernel_check_size(in[2], kMatchContextSize);
    field_kernels::check_pair(in[3]);
    if (!out[0].data) return;
    check_requests(in[4], out[0]);
    const auto* context = in[2].as<const MatchContext>();
    double c = 0, side = 0;
    if (!read_number(context, field_keys::kEntityC, &c) || as_entity(c) == kNoEntity) return;
    if (!read_number(context, field_keys::kActiveSide, &side)) return;
    auto* list = out[0].as<Component10768>();
    for (int32_t r = 0; r < list->size(); ++r) list->requests[r].processed = 1;
}

const JobTypeDescriptor g_direction_choice_job_type =
    make_job_type(direction_choice_kernel, hash_name32("direction_choice_kernel"));
// Statics of one file are initialised from top to bottom, so the descriptor has to stay above the
// registration that takes it.
static const JobTypeRegistration s_direction_choice_job(g_direction_choice_job_type);
const JobTypeDescriptor g_request_mark_job_type = make_job_type(request_mark_kernel, hash_name32("request_mark_kernel"));
static const JobTypeRegistration s_request_mark_job(g_request_mark_job_type);
