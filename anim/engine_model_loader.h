#pragma once
// The engine's model loader: models by name are the model files of the game's data, placed in the
// 3-D scene (loaded at once, or refused with the file's problem reported), and the whole files
// that travel with models (the interactive parts' instance file) are read through the scene's
// resource reads, polled from the caller's thread.
#include "render/model_loader.h"
#include "scene/script/file_read_model_files.h"

class ModelInstanceFactory;
class SceneContext;

class EngineModelLoader final : public ModelLoader {
public:
    EngineModelLoader(SceneContext* scene, ModelInstanceFactory* models, FileReadService* reads)
        : scene_(scene), models_(models), files_(reads) {}

    ModelFileService* file_service() override { return &files_; }
    // The placed model of the named file (its load state 3), or null when the file is missing or
    // no model (reported by the scene). The ticket and the flags are the scene's no concern.
    ModelInstance* load(const NameArg& name, void* model_context, const uint8_t* ticket, int32_t ticket_size, uint8_t fixed,
                        bool flag) override;

    int32_t loaded() const { return loaded_; }
    int32_t refused() const { return refused_; }
    int32_t open_file_loads() const { return files_.open_loads(); }

private:
    SceneContext* scene_;
    ModelInstanceFactory* models_;
    FileReadModelFiles files_;
    int32_t loaded_ = 0;
    int32_t refused_ = 0;
};
