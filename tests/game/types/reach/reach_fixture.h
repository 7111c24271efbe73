#pragma once
// The seventeen inputs and two outputs of a reach search job over the straight-line planner: a
// mover and a reference that stand still unless a test moves them.
#include <cstring>
#include <memory>
#include <vector>

#include "game/types/reach/reach_search.h"

struct ReachInputs {
    ReachSearchParams params;
    TravelProfile profile;
    std::vector<uint8_t> selector_source = std::vector<uint8_t>(1920);
    std::unique_ptr<Component12528> reference = std::make_unique<Component12528>();
    std::unique_ptr<Component12528> mover = std::make_unique<Component12528>();
    std::vector<uint8_t> request_source = std::vector<uint8_t>(1120);
    alignas(16) float speed_table[48] = {};
    TargetPoint guide{};
    std::unique_ptr<ReachResult> result = std::make_unique<ReachResult>();
    std::unique_ptr<MoverSnapshot> snapshot = std::make_unique<MoverSnapshot>();
    ComponentRef in[kReachInputCount] = {};
    ComponentRef out[2] = {};

    ReachInputs() {
        params.init();
        params.search_tick = 1000;
        params.second_tick = 1500;
        profile.init();
        straight_line::plan_hold(mover.get(), {0, 0});
        straight_line::plan_hold(reference.get(), {0, 0});
        guide.point = {0, 20};
        guide.direction = {0, 1};
        in[kReachParams] = {224, &params};
        in[kReachProfile] = {144, &profile};
        in[kReachSelectorSource] = {1920, selector_source.data()};
        in[kReachReferenceMotion] = {12528, reference.get()};
        in[kReachMoverMotion] = {12528, mover.get()};
        in[kReachRequestSource] = {1120, request_source.data()};
        in[kReachSpeedTable] = {192, speed_table};
        in[kReachGuide] = {32, &guide};
        out[0] = {sizeof(ReachResult), result.get()};
        out[1] = {sizeof(MoverSnapshot), snapshot.get()};
    }
    void run() { reach_search_kernel(0.0f, nullptr, in, nullptr, out); }
    // Requests at speed s through the profile's speed index.
    void use_speed(float s) {
        speed_table[1] = s;
        profile.speed_index = {1, 1, {}};
    }
};
