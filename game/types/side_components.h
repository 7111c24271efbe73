#pragma once
// Per-entity side components: the one-byte side value (0 none, 1 and 2 the two sides) and the
// readiness component whose `ready` byte says the entity is ready to play.
#include <cstdint>

struct SideComponent {
    uint8_t side;
};
static_assert(sizeof(SideComponent) == 1);

struct ReadinessComponent {
    uint8_t ready;
};
static_assert(sizeof(ReadinessComponent) == 1);
