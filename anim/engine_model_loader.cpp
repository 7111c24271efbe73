/*
 * Places models by name through the instance factory, counting each call as loaded or refused.
 */
#include "anim/engine_model_loader.h"

#include "anim/model_instance.h"

ModelInstance* EngineModelLoader::load(const NameArg& name, void*, const uint8_t*, int32_t, uint8_t, bool) {
    const char* text = name.c_str();
    ModelInstance* instance = models_ && text && *text ? models_->create(scene_, text, nullptr, 0) : nullptr;
    if (!instance) {
        ++refused_;
        return nullptr;
    }
    // A non-null instance means text passed the check above, so it is not null here.
    if (instance->resource_name.empty()) instance->resource_name = text;
    ++loaded_;
    return instance;
}
