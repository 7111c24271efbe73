/*
 * Binds an eight-byte side assignment to scripts as a class whose single member, assignment,
 * starts at offset 0 and is pushed through the separate SideAssignment class. Construction and
 * default initialisation share one reset, so a new value starts the same by either path.
 */
#include "game/types/side_assignment_value.h"

#include <cstring>

#include "game/types/target_lists.h"


namespace {

// push_assignment_member passes this storage to the SideAssignment class as if it were one, so the
// two sizes have to agree.
static_assert(sizeof(SideAssignmentValue) == sizeof(SideAssignment));
void default_side_assignment(uintptr_t, void* object) {
    auto* v = static_cast<SideAssignmentValue*>(object);
    std::memset(v, 0, sizeof *v);
    // Has to follow the memset, which would otherwise leave the value naming entity 0 instead of
    // none.
    v->assigned_entity = 128;
}
void construct_side_assignment(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    default_side_assignment(0, object);
}
// Read-only: pushed as a SideAssignment value.
int push_assignment_member(lua_State* L, const void* field) {
    return g_side_assignment_class.descriptor.push(L, &g_side_assignment_class.descriptor, field);
}
void side_assignment_members(LuaClassBuilder& b) { b.add_member("assignment", 0, nullptr, push_assignment_member); }
LuaBoundClass* const kSideAssignmentPrerequisites[] = {&g_side_assignment_class};

}  // namespace

constinit const LuaClassSpec kSideAssignmentValueSpec{.name = "SideAssignmentValue",
                                                      .bound = &g_side_assignment_value_class,
                                                      .alignment = 4, .size_of = lua_size_of<SideAssignmentValue>,
                                                      .construct = construct_side_assignment,
                                                      .init_default = default_side_assignment,
                                                      .members = side_assignment_members,
                                                      .prerequisites = kSideAssignmentPrerequisites,
                                                      .size_method = true};
