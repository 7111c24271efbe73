// The direction kernels: which chooser a request goes to, who counts as a candidate, which lists a
// side reads, and the marking kernel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "game/ai/direction_records.h"
#include "game/ai/field/field_kernels.h"
#include "game/ai/match_ai/match_ai.h"
#include "tests/game/ai/field/pair_fixture.h"

namespace {

using field_test::ListPair;
using field_test::table_ref;

constexpr float kPi = 3.14159265358979323846f;
constexpr float kRequestZ = 10.0f;

// Bearing relative to the heading (0, -1) of a direction (x, z), in degrees.
float bearing(const float* d) { return std::atan2(d[0], -d[1]) * 180.0f / kPi; }

// Owns the ten inputs that direction_choice_kernel reads, plus a result list. A test places
// entities, adds their ids to a candidate list, appends requests to current, calls run and reads
// the outcome back with bearings. The default context names entities 1, 2 and 3 and makes side 1
// active.
struct DirectionFixture {
    uint8_t r224[224] = {};
    ComponentTable* flags = ComponentTable::create(4, 4, 16);
    MatchContext context{};
    ListPair others, candidates;
    ComponentTable* positions = ComponentTable::create(4, 8, 32);
    float choice[8] = {};
    ComponentTable* codes = ComponentTable::create(4, 4, 32);
    uint8_t options[5] = {};
    std::unique_ptr<Component10768> current = std::make_unique<Component10768>(), result = std::make_unique<Component10768>();

    DirectionFixture() {
        current->init();
        result->init();
        context.clear();
        context.set_number(field_keys::kEntityC, 1);
        context.set_number(field_keys::kEntityA, 2);
        context.set_number(field_keys::kEntityB, 3);
        context.set_number(field_keys::kGroupId, 1);  // heading (0, -1)
        context.set_number(field_keys::kActiveSide, 1);
        *static_cast<uint32_t*>(flags->insert(1)) = 0;
    }
    // The tables are raw pointers from create, so they have to go back through destroy. The two
    // request lists free themselves.
    ~DirectionFixture() {
        for (ComponentTable* t : {flags, positions, codes}) ComponentTable::destroy(t);
    }
    // An entity at a bearing and distance from the requests' position, with a role code.
    void place(uint8_t e, float degrees, float distance, uint8_t code = 0) {
        auto* p = static_cast<float*>(positions->insert(e));
        // Bearing 0 points toward smaller z, matching the heading (0, -1), hence the minus in the
        // z line. For example, place(5, 10, 8) stores x = 8 * sin 10 = 1.39 and z = 10 - 8 * cos
        // 10 = 2.12.
        p[0] = distance * std::sin(degrees * kPi / 180.0f);
        p[1] = kRequestZ - distance * std::cos(degrees * kPi / 180.0f);
        *static_cast<uint32_t*>(codes->insert(e)) = code;
    }
    // Appends to current and returns the slot itself, so a caller can go on setting fields. The
    // sector limits are stored as unit directions, not angles: the default of -60 to 60 becomes
    // (-0.87, -0.5) and (0.87, -0.5).
    DirectionRequest& add_request(float lo = -60.0f, float hi = 60.0f) {
        DirectionRequest& r = *current->append();
        r.position[2] = kRequestZ;
        r.sector_range_a[0] = std::sin(lo * kPi / 180.0f), r.sector_range_a[1] = -std::cos(lo * kPi / 180.0f);
        r.sector_range_b[0] = std::sin(hi * kPi / 180.0f), r.sector_range_b[1] = -std::cos(hi * kPi / 180.0f);
        return r;
    }
    void fill(int n, void (*setup)(DirectionRequest&)) {
        for (int i = 0; i < n; ++i) setup(add_request());
    }
    void run(Component10768* output, int bad = -1) {
        ComponentRef in[10] = {{224, r224},        table_ref(flags),  {1540, &context}, others.ref(), table_ref(positions),
                               candidates.ref(), {32, choice},       table_ref(codes), {5, options},  {10768, current.get()}};
        // The pointer stays valid and only the size is off by one, so a death in such a run comes
        // from the size check and not from a bad read.
        if (bad >= 0) in[bad].size += 1;
        ComponentRef out[1] = {{10768, output}};
        direction_choice_kernel(0.0f, nullptr, in, nullptr, out);
    }
    // Reads result, so it shows nothing about a run that wrote into another list. Each request
    // must have been given a direction and been marked processed in the same run.
    std::vector<float> bearings() {
        std::vector<float> v;
        for (int32_t i = 0; i < result->count; ++i) {
            EXPECT_EQ(result->requests[i].direction_set, 1);
            EXPECT_EQ(result->requests[i].processed, 1);
            v.push_back(bearing(result->requests[i].direction));
        }
        return v;
    }
};

enum Chooser { kToward, kGap, kSector };

// Candidates at -50 (far), +10 (near) and +50 (far): toward the candidate lands within 5 degrees of
// +10; the gap chooser within 5 degrees of a midpoint (-20, 30 or 0); the sector chooser spreads
// over the whole sector.
Chooser classify(const std::vector<float>& b) {
    // This must be tested before the spread: all_of is true for an empty vector, which therefore
    // returns kToward before lo and hi are dereferenced. The extra 0.01 absorbs float rounding.
    const bool all_toward = std::all_of(b.begin(), b.end(), [](float x) { return x >= 4.99f && x <= 15.01f; });
    auto near_mid = [](float x) {
        // The midpoints of the candidate pairs: (-50 + 10) / 2 = -20, (10 + 50) / 2 = 30 and (-50
        // + 50) / 2 = 0.
        for (float m : {-20.0f, 30.0f, 0.0f})
            if (std::fabs(x - m) <= 5.01f) return true;
        return false;
    };
    const auto [lo, hi] = std::minmax_element(b.begin(), b.end());
    if (all_toward) return kToward;
    if (std::all_of(b.begin(), b.end(), near_mid) && *hi - *lo < 60.0f) return kGap;
    return *hi - *lo > 60.0f ? kSector : kGap;
}

TEST(DirectionChoice, ChooserFollowsModeCodeSectorFlagAndChoiceValue) {
    // The first case also sets a code, the sector flag and the unit choice, and still wants
    // kToward, so the mode is decided ahead of them. The next two keep the choice at 0, so their
    // sector result can only come from the code or the flag.
    struct Case {
        const char* what;
        uint8_t mode;
        int32_t code;
        uint8_t force_sector;
        float choice;
        Chooser want;
    } cases[] = {
        {"mode 3 wins over the code", 3, 5, 1, kUnitFactor, kToward},
        {"code", 0, 5, 0, 0.0f, kSector},
        {"force sector", 1, 0, 1, 0.0f, kSector},
        {"choice equal to the unit factor", 0, 0, 0, kUnitFactor, kGap},
        {"choice below the unit factor", 0, 0, 0, kUnitFactor - 0.25f, kToward},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DirectionFixture f;
        for (auto [e, deg, dist] : {std::tuple{4, -50.0f, 20.0f}, {5, 10.0f, 8.0f}, {6, 50.0f, 20.0f}}) {
            f.place(static_cast<uint8_t>(e), deg, dist);
            f.candidates.add(0, {static_cast<uint8_t>(e)});
        }
        f.choice[0] = c.choice;
        // Many requests are needed because classify judges by spread: a single bearing has a
        // spread of 0 and could not show kSector.
        for (int i = 0; i < 32; ++i) {
            DirectionRequest& r = f.add_request();
            r.mode = c.mode, r.code = c.code, r.force_sector = c.force_sector;
        }
        f.run(f.result.get());
        EXPECT_EQ(classify(f.bearings()), c.want);
    }
}

TEST(DirectionChoice, NamedEntitiesOriginAndOtherSideAreNoCandidates) {
    DirectionFixture f;
    // Entities 2 and 3 are named in the fixture's context. Both stand closer than entity 8, so
    // counting either would pull the bearings toward 10 or 12 instead of -30.
    f.place(2, 10.0f, 3.0f);  // entity_a
    f.place(3, 12.0f, 4.0f);  // entity_b
    f.place(7, 0.0f, kRequestZ);  // stands at the origin of the field plane
    f.place(8, -30.0f, 12.0f);  // farther than the excluded ones
    f.place(9, 20.0f, 2.0f);  // on the other side's list only
    f.candidates.add(0, {2, 3, 7, 8, 11}).add(1, {9});  // 11 has no position
    f.others.add(1, {9});
    // A choice below the unit factor picks the toward chooser, which makes the bearing tell which
    // candidate was used.
    f.choice[0] = 0.0f;
    for (int i = 0; i < 4; ++i) f.add_request();
    f.run(f.result.get());
    for (float b : f.bearings()) EXPECT_NEAR(b, -30.0f, 5.01f);

    // Side 2 takes its candidates from the second list.
    f.context.set_number(field_keys::kActiveSide, 2);
    // The first run wrote to result, so the requests in current are still unprocessed and can be
    // answered again for the other side.
    f.run(f.result.get());
    for (float b : f.bearings()) EXPECT_NEAR(b, 20.0f, 5.01f);
}

TEST(DirectionChoice, ProcessedRequestsAndMissingContextLeaveTheCopy) {
    DirectionFixture f;
    f.place(5, 10.0f, 8.0f);
    f.candidates.add(0, {5});
    DirectionRequest& done = f.add_request();
    done.processed = 1;
    done.direction[0] = 7.0f;
    done.value_h = 3.5f;
    f.add_request();
    // Input and output are the same memory here. The request that was already processed must keep
    // its direction of 7 and gain no direction_set, while the one after it is still handled.
    f.run(f.current.get());  // output in the current list's buffer
    EXPECT_EQ(f.current->requests[0].direction[0], 7.0f);
    EXPECT_EQ(f.current->requests[0].direction_set, 0);
    EXPECT_EQ(f.current->requests[1].processed, 1);

    for (const char* key : {field_keys::kEntityC, field_keys::kEntityA, field_keys::kEntityB, field_keys::kGroupId,
                            field_keys::kActiveSide}) {
        SCOPED_TRACE(key);
        DirectionFixture g;
        g.add_request();
        g.context.remove(key);
        g.run(g.result.get());
        // With any one of the five keys absent, the output must equal the input list byte for
        // byte, so no request is marked or given a direction.
        EXPECT_EQ(std::memcmp(g.result.get(), g.current.get(), sizeof(Component10768)), 0);
    }
}

TEST(RequestMark, MarksEveryRequestUnlessEntityCIsNone) {
    struct Case {
        double entity_c;
        bool side;
        bool marked;
    } cases[] = {{4, true, true}, {-1, true, false}, {128, true, false}, {384, true, false}, {4, false, false}};
    // The ids -1, 128 and 384 all count as no entity; 384 is 256 + 128, so its low byte is 128
    // again. The last case has a valid id but no active side, which also prevents marking.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entity_c);
        DirectionFixture f;
        // This request stays processed in every case, so the second one is what shows whether the
        // kernel marked anything.
        f.add_request().processed = 1;
        f.add_request();
        f.context.set_number(field_keys::kEntityC, c.entity_c);
        if (!c.side) f.context.remove(field_keys::kActiveSide);
        ComponentRef in[5] = {{224, f.r224}, table_ref(f.flags), {1540, &f.context}, f.others.ref(), {10768, f.current.get()}};
        ComponentRef out[1] = {{10768, f.result.get()}};
        request_mark_kernel(0.0f, nullptr, in, nullptr, out);
        EXPECT_EQ(f.result->requests[0].processed, 1);
        EXPECT_EQ(f.result->requests[1].processed, c.marked ? 1 : 0);
    }
}

void run_bad(int input) {
    DirectionFixture f;
    f.run(f.result.get(), input);
}

TEST(DirectionChoiceDeath, EverySizeIsChecked) {
    for (int input = 0; input < 10; ++input) {
        SCOPED_TRACE(input);
        // The fixture is built inside run_bad, so it lives only in the process that dies. The
        // empty pattern accepts whatever the process prints.
        EXPECT_DEATH(run_bad(input), "");
    }
}

}  // namespace
