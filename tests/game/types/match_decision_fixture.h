/*
 * Gives decision tests a constructed match session and swaps the decision services for lambdas
 * that answer from static values. A test sets those values after SetUp and passes state(), stats()
 * and progress() to the code it checks, which gets its answers through match_decision_services().
 * The lambdas capture nothing, so the static members are the only link between a test and its
 * services. TearDown puts the services back before it frees the session.
 */
#pragma once
// A match session on the heap for the match AI's decision tests, with the decision services
// replaced by injected answers (restored when the fixture ends).
#include <gtest/gtest.h>

#include <memory>
#include <new>

#include "game/data/defs/innings_state.h"
#include "game/data/defs/match_session.h"
#include "game/types/match_decision_services.h"
#include "geometry/random.h"

// Static members outlive a test: a value written by one test is still there in the next unless
// SetUp resets it.
struct InjectedAnswers {
    static inline bool blocked = false;
    static inline float intent = 0.0f;
    static inline float recent = 0.0f;
    // The sum_recent lambda stores its n here, so a value still at -1 after a run means the
    // service was not asked, provided no caller passes -1.
    static inline int32_t sum_recent_n = -1;
    static inline int32_t totals[3] = {0, 0, 0};  // source A: side 1, side 2; source B
    static inline int32_t total_a = 0;
    static inline int32_t total_b = 0;
    static inline int32_t candidates[2] = {0, 0};
    static inline bool in_region = false;
};

class MatchDecisionFixture : public testing::Test {
protected:
    MatchSession* session = nullptr;
    InningsState innings{};

    void SetUp() override {
        // Raw storage is taken first and the session is constructed in place, so TearDown has to
        // undo both steps in reverse: destroy, then a delete with the same alignment of 16.
        session = static_cast<MatchSession*>(::operator new(sizeof(MatchSession), std::align_val_t{16}));
        MatchSession::construct(session);
        InjectedAnswers::blocked = false;
        InjectedAnswers::intent = 0.0f;
        InjectedAnswers::recent = 0.0f;
        InjectedAnswers::sum_recent_n = -1;
        MatchDecisionServices& s = match_decision_services();
        s.period_blocked = [](const InningsState&, const MatchState&) { return InjectedAnswers::blocked; };
        s.batting_intent = [](const MatchState&, const uint8_t*, const MatchState&, const MatchStats&,
                              const MatchProgress&, const InningsState&) { return InjectedAnswers::intent; };
        // The two expectations run inside the service, so a call with another kind or class fails
        // the test that caused it.
        s.sum_recent = [](int32_t n, const MatchProgress&, int32_t kind, int32_t cls) {
            EXPECT_EQ(kind, 5);
            EXPECT_EQ(cls, 3);
            InjectedAnswers::sum_recent_n = n;
            return InjectedAnswers::recent;
        };
        // Side 1 reads totals[0] and every other side value reads totals[1]; the second source
        // below answers 0 for sides other than 1.
        s.side_total = [](const void*, int32_t side, int32_t) { return InjectedAnswers::totals[side == 1 ? 0 : 1]; };
        s.side_total_b = [](const void*, int32_t side) { return side == 1 ? InjectedAnswers::totals[2] : 0; };
        s.region_test = [](const void*, const float*, bool) { return InjectedAnswers::in_region; };
        s.total_a = [](const MatchStats&, const MatchState&, int32_t) { return InjectedAnswers::total_a; };
        s.total_b = [](const MatchStats&, const MatchState&, int32_t) { return InjectedAnswers::total_b; };
        s.candidates = [](const MatchState&, const MatchStats&, const MatchProgress&, int32_t out[2]) {
            out[0] = InjectedAnswers::candidates[0];
            out[1] = InjectedAnswers::candidates[1];
        };
    }
    void TearDown() override {
        reset_match_decision_services();
        MatchSession::destroy(session);
        ::operator delete(session, std::align_val_t{16});
    }
    MatchState& state() { return session->state; }
    MatchStats& stats() { return session->stats; }
    MatchProgress& progress() { return session->progress; }

    // A seed whose one Lcg31 step gives a fraction below (or not below) the limit.
    static int32_t seed_with_unit(bool below, float limit) {
        // Tries seeds from 1 upwards and returns the first that fits. The step works on the copy
        // t, so the returned seed is still unstepped and the caller's first draw gives the tested
        // fraction. The loop has no upper end, so the limit must be one that some seed can meet.
        for (int32_t s = 1;; ++s) {
            int32_t t = s;
            if ((lcg31_next_unit(t) < limit) == below) return s;
        }
    }
};
