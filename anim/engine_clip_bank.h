#pragma once
// The engine's clip banks: the clips of a bank file of the game's data, opened through the asset
// service, and players that play one of them on a scene node's skeleton through an animation
// graph (a clip-sampling node under a pose writer) bound to that skeleton. Each frame's animation
// step runs every playing graph as a clip-binding job on the job system's workers.
//
// A bank file is a clip table (clip_tables.h): 12 bytes of its own ('C' 'L' 'B' 'K', the version
// 1, the file's size), the slot count, the hash pairs, the 32-byte clip records and the name
// area, all offsets from the file's start. In a bank file a clip record's two words at byte 24
// hold the offset of the clip's AnimClip record and the offset of its track targets: a uint32
// count (the clip's animated tracks, then its constant ones) and, per track, the offset of the
// name of the joint it animates and the track's type (1 rotation, 2 translation, 4 scale,
// 8 curve values). Everything is checked against the file's size once, when the bank is bound;
// a bank that does not hold together has no clips.
#include <cstdint>
#include <vector>

#include "anim/clip_bank.h"

class AssetService;
class JobSystem;

inline constexpr uint32_t kClipBankTag = 0x4B424C43u;  // 'C' 'L' 'B' 'K'
inline constexpr uint32_t kClipBankVersion = 1;

struct ClipBankTarget {
    uint32_t name;  // offset of the joint's name
    uint32_t type;  // AnimTrackType
};
static_assert(sizeof(ClipBankTarget) == 8);

struct AnimClip;
struct QuatTransform;

// One clip of a checked bank: its record and its track targets.
struct BankClip {
    const AnimClip* record = nullptr;
    const ClipBankTarget* targets = nullptr;
    uint32_t track_count = 0;
};

// Checks a bank's bytes once (the clip table, and per clip its record and its track targets with
// their names inside the file) and lists its clips in record order; false, with no clips, when
// the bank does not hold together.
bool read_clip_bank(const uint8_t* bytes, uint32_t size, std::vector<BankClip>* clips);
// The named joint's tracks of a checked bank's clip sampled at the time: rotation, translation and
// scale (the identity's parts where the clip has none for that joint).
QuatTransform sample_bank_joint(const uint8_t* bytes, const BankClip& clip, const char* joint, float seconds);

// The clip-bank maker the engine installs (g_clip_bank_maker).
ClipBank* make_engine_clip_bank(AssetService* service);

// The animation step's share of the playing clips: every player's graph job, run on the workers
// (inline without a job system). Returns the number of graphs run.
int32_t run_clip_players(JobSystem* jobs);
// Playing clips and the graphs run since start-up (the stop report).
int32_t clip_players_playing();
int64_t clip_player_graphs_run();
