#pragma once
// The character rig of the running engine: a cloth host rig over the engine's own skeleton, with
// one cloth component. Its skeleton and the cloth pieces appearances ask for by name come from a
// character file of the data, a Lua chunk returning
//   { skeleton = { {name = 'root'}, {name = 'spine', parent = 'root', position = V(0, 1, 0, 0)}, ... },
//     pieces = { <piece name> = <cloth piece description>, ... } }
// (V is Float4ValueA, the only global the chunk sees; a joint's parent comes before it; position
// is the joint's offset from its parent, default none). The rig's pose is made from the skeleton
// and every rig evaluation loads the pieces the appearance names into the host's component, whose
// view then joins the installed cloth view list. Each frame the component is settled when a
// settle waits and stepped on the rig's pose.
#include <cstdint>
#include <memory>
#include <string>

#include "anim/appearance/appearance_cloth_rig.h"
#include "anim/cloth/cloth_host.h"

struct lua_State;
struct Pose;

constexpr const char* kEngineCharacterFile = "cloth/character.lua";

class EngineCharacterRig {
public:
    EngineCharacterRig();
    ~EngineCharacterRig();
    EngineCharacterRig(const EngineCharacterRig&) = delete;
    EngineCharacterRig& operator=(const EngineCharacterRig&) = delete;

    // Runs the character chunk (`bytes`, named `chunk_name` in errors) in L, within the bound of a
    // data chunk, and takes its skeleton and pieces (once: a rig with a skeleton loads no other).
    // False, with what went wrong in `error` as the rest of a sentence about the file ("is
    // malformed (...)", "cannot be run (...)"), and the rig left without a pose and pieces.
    bool load(lua_State* L, const char* bytes, size_t size, const char* chunk_name, std::string* error);
    // The pieces' registry reference given back (while L is still open); the rig loads nothing
    // afterwards.
    void unload();
    // One frame of the component on the rig's pose: a settle when one waits, else a step.
    void step(float dt);

    // The same object for the rig's whole life: scripts hold it.
    AppearanceRig* rig() { return rig_.get(); }
    Pose* pose() const { return pose_; }
    ClothHost& host() { return host_; }
    ClothSystem* cloth() const { return host_.count() > 0 ? host_.components[0] : nullptr; }

private:
    ClothHost host_;
    Pose* pose_ = nullptr;
    lua_State* L_ = nullptr;
    int32_t pieces_ref_ = -1;
    std::unique_ptr<ClothHostRig> rig_;
};
