#pragma once
// The clip bank of the animation services: the clips of a bound asset, looked up by name (a clip's
// record starts with its duration in seconds), their joint tracks found by name hash and sampled
// at a time, and players that play a clip on a scene node's skeleton. How a bank decodes its
// asset's clips belongs to its implementation; the engine installs the maker.
#include <cstdint>

#include "script/binding/transforms.h"

struct AssetHandle;
class AssetService;
struct SceneNode;

// A clip playing on a node's skeleton.
class ClipBankPlayer {
public:
    virtual ~ClipBankPlayer() = default;
    virtual void advance(int64_t now) = 0;
};

class ClipBank {
public:
    virtual ~ClipBank() = default;
    // Binds the asset the clips come from (`flag` 1: load them; `options` may be null) and unbinds it.
    virtual void bind(AssetHandle* asset, int32_t flag, const void* options) = 0;
    virtual void unbind(AssetHandle* asset) = 0;
    // The clips can be looked up.
    virtual bool ready() const = 0;
    virtual void advance(int64_t now) = 0;
    // The clip's record, whose first float is its duration in seconds; null without such a clip.
    virtual const float* find_clip(const char* name) const = 0;
    // The track of a joint (the 32-bit FNV-1a hash of its name) in a clip record, null without
    // one, and its transform `seconds` into the clip.
    virtual const void* find_track(const float* clip, uint32_t joint_hash) const = 0;
    virtual QuatTransform sample_track(const float* clip, const void* track, float seconds) const = 0;
    // Binds the clip's tracks to the node's skeleton and starts it at a planar position and heading
    // (sine, cosine) at `now`; null when the node has no skeleton or the bank no such clip. The
    // caller owns the player.
    virtual ClipBankPlayer* start_player(SceneNode* node, const char* clip, float x, float z, const float heading[2],
                                         int64_t now) = 0;
};

// Makes a clip bank that reads through the asset service; the caller owns it. Installed by the
// engine; null (the default) makes no banks.
using ClipBankMaker = ClipBank* (*)(AssetService* service);
extern ClipBankMaker g_clip_bank_maker;

// What the engine's clip banks read of the asset they are bound to. Assets are the asset
// service's objects, so its module installs these at start-up; a bank that finds one missing
// reports it once by name.
struct ClipBankAssetHooks {
    // The bytes of a loaded asset; false for an asset that has not loaded or holds no data.
    bool (*loaded_bytes)(const AssetHandle* asset, const uint8_t** data, uint32_t* size);
    // Reports a problem of the asset's file for `user`, with the file's path, when `service` is
    // the engine's asset service and opened the asset; otherwise does nothing.
    void (*report_problem)(AssetService* service, const AssetHandle* asset, const char* user, const char* problem);
    // The file the asset was opened from, when `service` is the engine's asset service and
    // opened it; else null. Banks opened from one file share their reports.
    const char* (*asset_path)(AssetService* service, const AssetHandle* asset);
};
extern ClipBankAssetHooks g_clip_bank_asset_hooks;
