#pragma once
// A character rig whose cloth is a cloth host: new pieces load the rig's cloth description table
// into every component of the host and ask them to settle; the same pieces again keep what is
// loaded; either way the components skin their mesh colliders from the render object's source;
// enabling reaches every component. It may carry a parameter set-up (parameter set, look-at
// solver, parameter table) that every rig evaluation sets up anew.
#include <cstdint>

#include "anim/appearance/appearance_services.h"

struct lua_State;
class ClothHost;

class ClothHostRig : public AppearanceRig {
public:
    // `description_ref`: a registry reference of the cloth description table (-1: none, and new
    // pieces load nothing). The reference stays the caller's.
    ClothHostRig(ClothHost* host, lua_State* L, int32_t description_ref, Pose* rig_pose = nullptr)
        : host_(host), L_(L), description_ref_(description_ref), pose_(rig_pose) {}

    void set_scale(float value) override { scale = value; }
    void attach_cloth(NameHandle* const* names, int32_t count, const AppearanceClothContext& context) override;
    void reapply_cloth(NameHandle* const* names, int32_t count, const AppearanceClothContext& context) override;
    void set_cloth_enabled(bool on) override;
    Pose* pose() override { return pose_; }
    AppearanceRigParams* params() override { return params_.set || params_.solver ? &params_ : nullptr; }
    // The parts stay the caller's; the table reference too.
    void set_params(const AppearanceRigParams& p) { params_ = p; }

    float scale = 1.0f;
    int32_t loads = 0;        // descriptions loaded into the host
    int32_t reapplied = 0;    // the same pieces handed over again
    int32_t load_errors = 0;  // descriptions that raised a script error while loading

private:
    ClothHost* host_;
    lua_State* L_;
    int32_t description_ref_;
    Pose* pose_;
    AppearanceRigParams params_;

    void set_skin_source(const ClothSkinSource* source);
};
