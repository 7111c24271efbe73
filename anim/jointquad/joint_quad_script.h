#pragma once
// The binder record other engine code owns and hands to scripts: a JointQuadMode kind and the
// attached system. Attaching from kind 3 turns on the system's automatic re-texturing.
#include <cstdint>

#include "anim/jointquad/joint_quad_system.h"

struct lua_State;
struct LuaBoundClass;

struct JointQuadBinder {
    int32_t kind = 0;
    JointQuadSystem* system = nullptr;

    void attach(JointQuadSystem* s);
    void set_flag(bool on) const;
};

extern LuaBoundClass g_joint_quad_mode_enum;
extern LuaBoundClass g_joint_quad_system_class;
extern LuaBoundClass g_joint_quad_binder_class;
