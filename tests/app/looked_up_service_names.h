#pragma once
// Every name some module looks up in the engine's service registry, taken from the constants the
// lookups themselves use (so a renamed constant changes the list). A new lookup adds its name
// here, in the list that says who supplies it.
#include <string_view>
#include <vector>

#include "anim/appearance/character_appearance.h"
#include "game/ai/team_player_database.h"
#include "game/ai/teams/background_tasks.h"
#include "game/ai/teams/user_profile.h"
#include "game/data/tags/byte_sheet.h"
#include "game/records/match_record_book.h"
#include "game/records/graphs/setup_scene.h"
#include "game/state/catalogue/graph_catalogue.h"
#include "game/state/game_state.h"
#include "game/types/fieldgrid/field_grid.h"
#include "online/player_service.h"
#include "platform/files/async_file_service.h"
#include "platform/input/input_actions.h"
#include "platform/services/file_system_service.h"
#include "render/counted_resource.h"
#include "render/file_read_contract.h"
#include "script/binding/file_system.h"
#include "script/binding/modules/user_file_bundle.h"
#include "script/hosting/caption_overlay.h"
#include "script/hosting/loading_services.h"
#include "script/hosting/recording.h"
#include "script/hosting/script_service.h"
#include "script/modules/banded_counts.h"
#include "ui/core/ui_node.h"
#include "vector/draw_list_2d.h"
#include "vector/graphics/graphic_item.h"
#include "vector/renderer/vector_renderer.h"

// Registered by the running engine after boot.
inline std::vector<const char*> registered_service_names() {
    std::vector<const char*> names = {
        kDataFileSystemName,               // entry library, byte grid
        kMatchSlotFileServiceName,         // the match record slot files (the save files)
        kFileServiceName,                  // field grid (the data file system)
        kFileLayerName,                    // graph catalogue, graphic table
        GraphicTable::kFileSystemName,     // vector document export
        kDataFileInterfaceName,            // band weights
        kBundleFileService,                // user file bundles
        kPrimaryFsName,                    // recordings
        kSecondaryFsName,                  // the recordings' folder
        service_names::kScriptService,     // effect attachments
        UserProfile::kServiceName,         // fixtures
        BackgroundTaskHost::kSettingsService,
        BackgroundTaskHost::kUserService,
        kVectorRenderDeviceName,           // "gfx": the render device, for vector drawing and draw lists
        kAppearanceRenderService,          // "render": the render device, for appearances
        kUiEnvironmentService,             // the caption overlay
        kVectorTextureTableName,           // "textures": the vector side's render targets
        kDrawListMaterialServiceName,      // the interface's materials, for the 2-D draw lists
        kDrawListTextServiceName,          // the interface's text layout, for the 2-D draw lists
        SetupScene::kRendererService,      // "vg_renderer": the engine's vector renderer
        kAppearanceCompositorService,      // the character appearances' compositor queue
        // Looked up by the widgets through the interface environment.
        kInputActionContextName,           // the input-action context over the engine's bindings
        kPlayerServiceName,                // the local players and their input sources
        kGameStateName,                    // the game-state object the lists share
        kSkillCategoryTableName,           // the skill cards' category table (the data's byte sheet)
        kTeamAvailabilityName,             // the team locks
        kFileReadServiceName,              // the region file request's read of the data file
        kCountedResourceServiceName,       // the resource groups' counted handles (the scene's models)
    };
    // The loading scene's (the current-task service is optional, below).
#define LOADING_SERVICE_TEXT(type, text) \
    if (std::string_view(text) != service_names::kTaskPointerService) names.push_back(text);
    LOADING_SERVICE_NAMES(LOADING_SERVICE_TEXT)
#undef LOADING_SERVICE_TEXT
    return names;
}

// Looked up, and registered by the work still to come on the render device, the 3-D scene,
// animation and effects, and the interface: not registered yet. Whoever registers one of these
// moves it to the list above (the test fails until then, and afterwards if it is not moved).
inline std::vector<const char*> pending_service_names() {
    return {};
}

// Looked up by callers for which the registry's lack of the name has a meaning of its own (the
// loading scene runs without a current-task service; the background task host runs unless a
// disabling service says otherwise, and keeps two further services it does not use): not
// registered by the engine.
inline std::vector<const char*> optional_service_names() {
    return {
        service_names::kTaskPointerService,
        BackgroundTaskHost::kDisableService,
        BackgroundTaskData::kFurtherServices[0],
        BackgroundTaskData::kFurtherServices[1],
    };
}
