#pragma once
// Script classes that point at a named part of a target object: object target references (with a
// linked interactive object) and pose-job target references, which also write and read a compact
// state record of their PoseCopyJobs table (one tracked joint's direction and position per active
// slot).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "script/binding/lua_class.h"
#include "script/modules/named_target_ref.h"

class InteractiveObject;
class PoseCopyJobs;

class ObjectTargetRef final : public NamedTargetRef {
public:
    using NamedTargetRef::NamedTargetRef;
    InteractiveObject* linked_object() const {
        InteractiveObject* p;
        std::memcpy(&p, &word, sizeof p);
        return p;
    }
};
static_assert(sizeof(ObjectTargetRef) == 32);

class ObjectTargetRefEx final : public NamedTargetRefEx {
public:
    using NamedTargetRefEx::NamedTargetRefEx;
    InteractiveObject* linked_object() const {
        InteractiveObject* p;
        std::memcpy(&p, &words[0], sizeof p);
        return p;
    }
};
static_assert(sizeof(ObjectTargetRefEx) == 40);

// A byte stream with a position (writes and reads stop at its size).
struct StateStream {
    unsigned char* buffer;
    size_t position;
    size_t size;
};

constexpr int16_t kPoseStateJoint = 0;         // the tracked joint
constexpr float kPoseStatePositionRange = 16.0f;

namespace PoseJobState {
// N, then per active slot {slot byte, direction (row 2) packed at range 1, position (row 3)
// packed at the position range}. False when the stream has no room (nothing is written then).
bool write(const PoseCopyJobs* jobs, StateStream& stream);
// Applies the entries of `stream` to the driven poses (skipping slots without one or beyond the
// table) and advances `second` past its own entries. Stops at either stream's end.
void read(PoseCopyJobs* jobs, StateStream& stream, StateStream& second);
}  // namespace PoseJobState

class PoseJobsTargetRef final : public NamedTargetRef {
public:
    using NamedTargetRef::NamedTargetRef;
    PoseCopyJobs* pose_jobs = nullptr;
    bool write_state(StateStream& s) const { return PoseJobState::write(pose_jobs, s); }
    void read_state(StateStream& s, uintptr_t, StateStream& second) { PoseJobState::read(pose_jobs, s, second); }
};
static_assert(sizeof(PoseJobsTargetRef) == 40 && offsetof(PoseJobsTargetRef, pose_jobs) == 32);

class PoseJobsTargetRefEx final : public NamedTargetRefEx {
public:
    using NamedTargetRefEx::NamedTargetRefEx;
    PoseCopyJobs* pose_jobs() const {
        PoseCopyJobs* p;
        std::memcpy(&p, &words[1], sizeof p);
        return p;
    }
    void set_pose_jobs(PoseCopyJobs* p) { std::memcpy(&words[1], &p, sizeof p); }
    bool write_state(StateStream& s) { return PoseJobState::write(pose_jobs(), s); }
    void read_state(StateStream& s, uintptr_t, StateStream& second) { PoseJobState::read(pose_jobs(), s, second); }
};
static_assert(sizeof(PoseJobsTargetRefEx) == 40);

struct LuaBoundClass;
extern LuaBoundClass g_named_target_ref_class;
extern LuaBoundClass g_named_target_ref_ex_class;
extern LuaBoundClass g_object_target_ref_class;
extern LuaBoundClass g_object_target_ref_ex_class;
extern LuaBoundClass g_pose_jobs_target_ref_class;
extern LuaBoundClass g_pose_jobs_target_ref_ex_class;
extern LuaBoundClass g_interactive_object_class;

// Script construction of target references and their subclasses: argument a is the target (any
// bound object), a + 1 the name, interned; the object takes the one reference the name read gave.
template <class T>
void construct_target_ref(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int a) {
    LuaClassDescriptor* d = LuaBinding::descriptor_of(L, a);
    if (!d) luaL_argerror(L, a, "bound object expected");
    void* target = LuaBinding::to_native(L, d, a, nullptr);
    NameHandle* name = nullptr;
    name_handle_from_text(NameArg(""), &name);
    LuaBinding::read_name_arg(L, a + 1, &name);
    new (object) T(target, name);
}
template <class T>
void destruct_target_ref(LuaClassDescriptor*, void* object) {
    static_cast<T*>(object)->~T();
}
// The class of a target-reference subclass that scripts make from (target, name): object storage,
// alignment 8, the constructor and destructor above; the base is one of the target-reference
// classes, the prerequisites the classes its members name; `methods`, the class's own methods.
template <class T>
constexpr LuaClassSpec target_ref_class(const char* name, LuaBoundClass* bound, LuaBoundClass* base,
                                        void (*members)(LuaClassBuilder&),
                                        std::span<LuaBoundClass* const> prerequisites,
                                        std::span<const LuaMethod> methods = {}) {
    return LuaClassSpec{.name = name,
                        .bound = bound,
                        .base = base,
                        .storage = kLuaStorageObject,
                        .alignment = 8,
                        .size_of = lua_size_of<T>,
                        .construct = construct_target_ref<T>,
                        .ctor_arg_count = 2,
                        .destruct = destruct_target_ref<T>,
                        .methods = methods,
                        .members = members,
                        .prerequisites = prerequisites};
}
