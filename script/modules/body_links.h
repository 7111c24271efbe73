#pragma once
// Velocity-level links between rigid bodies: a joint that holds two bodies at a shared anchor
// inside angle limits, a spring that pulls an anchor of one body toward another once it is
// farther than a slack distance, and the contact query of a body point along a normal.
#include <cstdint>

constexpr float kBodyVelocityMin = -50.0f, kBodyVelocityMax = 50.0f;
constexpr float kBodyEpsilon = 1e-6f;
constexpr float kBodyAngleTolerance = 1.0f;  // degrees
constexpr float kBodyBounce = 0.5f;
constexpr float kBodyDefaultSpin[4] = {0.0f, 0.1f, 0.0f, 0.0f};

struct PhysicsBody {
    alignas(16) float rotation[4] = {0, 0, 0, 1};
    float position[4] = {0, 0, 0, 0};
    float pivot_local[4] = {0, 0, 0, 0};
    float pivot_world[4] = {0, 0, 0, 0};
    float inverse_mass = 1.0f;
    float linear_velocity[4] = {0, 0, 0, 0};
    float angular_velocity[4] = {0, 0, 0, 0};
    float inverse_inertia[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    uint8_t velocity_changed = 0;

    void set_linear_velocity(const float v[4]);
    void set_angular_velocity(const float w[4]);
    void set_pivot(const float local[4]);
    void apply_impulse(const float impulse[4], const float point[4]);
};

// t + v rotated by q.
void transform_point(const float q[4], const float t[4], const float v[4], float out[4]);

struct ContactRecord {
    float point[4];
    float second[4];
    float normal[4];
};

class BodyLink {
public:
    struct Hook {
        BodyLink* next = nullptr;
        BodyLink** prev_next = nullptr;  // the previous element's next field
    };
    virtual ~BodyLink();
    // Links this object at the front of a list whose head is `head`, on hook k.
    void link(int k, BodyLink** head);
    void contact_velocity(const ContactRecord& c, const float centre[4], float* normal_speed, float* separation) const;

    Hook hooks[3];
    PhysicsBody* body_a = nullptr;
    PhysicsBody* body_b = nullptr;
    uint64_t word = 0;
};

class BodyJoint final : public BodyLink {
public:
    float axis_mask[4] = {1, 1, 1, 0};
    float anchor[4] = {0, 0, 0, 0};
    float start_position_a[4] = {0, 0, 0, 0};
    float rest_distance = 0.0f;
    float angle_min = 0.0f, angle_max = 180.0f;
    void attach();
    void solve();
};

class BodySpring final : public BodyLink {
public:
    float anchor_a[4] = {0, 0, 0, 0};
    float anchor_b[4] = {0, 0, 0, 0};
    float stiffness = 1.0f;
    float slack = 0.0f;
    void anchor_world_a(float out[4]) const;
    void anchor_world_b(float out[4]) const;
    void solve();
};
