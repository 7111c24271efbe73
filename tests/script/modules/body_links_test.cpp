#include "script/modules/body_links.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(PhysicsBody, VelocitySettersClampAndFlagOnce) {
    PhysicsBody b;
    const float v[4] = {1, 2, 3, 0};
    b.set_linear_velocity(v);
    EXPECT_EQ(b.velocity_changed, 1);
    b.velocity_changed = 0;
    b.set_linear_velocity(v);
    EXPECT_EQ(b.velocity_changed, 0);  // the same velocity: nothing happens
    const float fast[4] = {100, -100, 0, 0};
    b.set_linear_velocity(fast);
    EXPECT_EQ(b.linear_velocity[0], kBodyVelocityMax);
    EXPECT_EQ(b.linear_velocity[1], kBodyVelocityMin);
    b.set_angular_velocity(fast);
    EXPECT_EQ(b.angular_velocity[0], kBodyVelocityMax);
}

TEST(PhysicsBody, PointTransformMatchesTheQuaternionRotation) {
    const float s = std::sqrt(0.5f);
    const float q[4] = {0, 0, s, s};  // a quarter turn about z
    const float t[4] = {1, 2, 3, 0}, v[4] = {1, 0, 0, 0};
    float out[4];
    transform_point(q, t, v, out);
    EXPECT_NEAR(out[0], 1.0f, 1e-6f);
    EXPECT_NEAR(out[1], 3.0f, 1e-6f);  // (1, 0, 0) turns to (0, 1, 0)
    EXPECT_NEAR(out[2], 3.0f, 1e-6f);
}

struct Pair {
    PhysicsBody a, b;
    Pair() {
        b.position[0] = 4.0f;
    }
};

TEST(BodySpring, SlackAndSaturation) {
    Pair p;
    BodySpring spring;
    spring.body_a = &p.a;
    spring.body_b = &p.b;
    spring.slack = 5.0f;
    spring.solve();  // 4 within the slack of 5: nothing
    EXPECT_EQ(p.a.linear_velocity[0], 0.0f);
    EXPECT_EQ(p.a.velocity_changed, 0);
    spring.slack = 3.0f;
    spring.stiffness = 2.0f;
    spring.solve();  // stretched by 1: impulse 2 along +x
    EXPECT_FLOAT_EQ(p.a.linear_velocity[0], 2.0f);
    Pair q;
    BodySpring far;
    far.body_a = &q.a;
    far.body_b = &q.b;
    far.slack = 1.0f;
    far.stiffness = 2.0f;
    far.solve();  // stretched by 3: the same as by 1
    EXPECT_FLOAT_EQ(q.a.linear_velocity[0], 2.0f);
    EXPECT_FLOAT_EQ(q.a.angular_velocity[2], 0.0f);  // the anchor at the pivot: no turn
}

TEST(BodyJoint, UnmovedBodiesGetNoCorrection) {
    Pair p;
    BodyJoint j;
    j.body_a = &p.a;
    j.body_b = &p.b;
    j.attach();
    EXPECT_FLOAT_EQ(j.anchor[0], 2.0f);
    EXPECT_FLOAT_EQ(j.rest_distance, 2.0f);
    // A's pivot takes the offset's components in the order z, x, y.
    EXPECT_FLOAT_EQ(p.a.pivot_local[1], 2.0f);
    EXPECT_FLOAT_EQ(p.b.pivot_local[1], -2.0f);
    p.a.angular_velocity[1] = 4.0f;
    j.axis_mask[1] = 0.5f;
    j.solve();
    EXPECT_EQ(p.a.linear_velocity[0], 0.0f);
    EXPECT_FLOAT_EQ(p.a.angular_velocity[1], 2.0f);  // in range (180 degrees within [0, 180]): masked
    // Out of range: A spins back by the bounce factor, B stops.
    j.angle_max = 90.0f;
    p.b.angular_velocity[0] = 3.0f;
    j.solve();
    EXPECT_FLOAT_EQ(p.a.angular_velocity[1], -2.0f * 0.5f * kBodyBounce);
    EXPECT_EQ(p.b.angular_velocity[0], 0.0f);
    p.a.angular_velocity[1] = 0.0f;
    j.solve();  // a zero spin takes the default vector
    EXPECT_FLOAT_EQ(p.a.angular_velocity[1], -kBodyDefaultSpin[1] * 0.5f * kBodyBounce);
}

TEST(BodyLink, ContactVelocityAndListHooks) {
    Pair p;
    p.a.linear_velocity[1] = 1.0f;
    p.a.angular_velocity[2] = 2.0f;
    BodySpring link;
    link.body_a = &p.a;
    const ContactRecord c{{1, 0, 0, 0}, {1, 3, 0, 0}, {0, 1, 0, 0}};
    const float centre[4] = {0, 0, 0, 0};
    float speed, separation;
    link.contact_velocity(c, centre, &speed, &separation);
    EXPECT_FLOAT_EQ(speed, 1.0f + 2.0f);  // (0, 0, 2) x (1, 0, 0) = (0, 2, 0)
    EXPECT_FLOAT_EQ(separation, 3.0f);
    BodyLink* head = nullptr;
    {
        BodySpring a, b;
        a.link(0, &head);
        b.link(0, &head);
        EXPECT_EQ(head, &b);
        {
            BodySpring c2;
            c2.link(0, &head);
        }
        EXPECT_EQ(head, &b);  // the destroyed one unlinked itself
        EXPECT_EQ(b.hooks[0].next, &a);
    }
    EXPECT_EQ(head, nullptr);
}

}  // namespace
