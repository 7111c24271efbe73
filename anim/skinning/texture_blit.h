#pragma once
// Filtered copies of named textures for the interface. `TextureBlit::run` returns a texture
// unchanged, or draws it once through a full-screen pass with the filter program into a copy of
// the same description and returns the copy. In forced mode every texture goes through the pass
// and up to two copies stay cached for the process; a further distinct texture is drawn into a
// copy that is not cached.
#include <cstdint>

#include "anim/named_resource.h"

class RenderDevice;
class ResourceRegistry;
struct ConstantBlock;

namespace TextureBlit {

inline constexpr const char* kTechnique = "texture_filter";
inline constexpr const char* kConstants = "FilterParams";
inline constexpr const char* kInputs = "FilterInputs";
inline constexpr const char* kParams[3] = {"Scale", "Strength", "Bias"};
inline constexpr const char* kSuffix = "_filtered";
// P1 = kC1 / d with d = 2a + kC0, P2 = v, P3 = kK / b; d equal to kC1 (a = 0) filters nothing.
inline constexpr float kK = 1.0f, kC0 = 1.0f, kC1 = 1.0f;
inline constexpr int32_t kCacheEntries = 2;

struct CacheEntry {
    NamedResource* source;
    NamedResource* copy;
    int32_t uses;
};

// Once per process (later calls return at once).
void setup(RenderDevice* device, float a, float v, float b);
// Takes the caller's reference to `texture` and returns the texture to use, with a reference the
// caller owns: `texture` itself, or its filtered copy.
NamedResource* run(NamedResource* texture, ResourceRegistry* registry, bool flag);
// Forced mode: every texture is filtered and its copy cached.
void set_forced(bool forced);
// Releases the cached copies and forgets the set-up (device shutdown, tests).
void reset();
const CacheEntry* cache();
// The parameter block (its CPU copy holds P1, P2 and P3 at their layout offsets).
const ConstantBlock& constants();
int32_t cache_count();

}  // namespace TextureBlit
