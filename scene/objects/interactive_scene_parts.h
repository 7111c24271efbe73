#pragma once
// The setup scene's interactive part over an asset context of the interactive objects: slot
// names, part keys and the slot geometry bake of this module behind the scene's SetupSceneParts.
#include "game/records/graphs/setup_scene_parts.h"

struct InteractiveAssets;

// A part over `assets` (owned; null: an empty context without an instance file), from the engine
// heap like every part the scene frees.
SetupSceneParts* make_interactive_scene_parts(void* context, void* second_context, InteractiveAssets* assets);
