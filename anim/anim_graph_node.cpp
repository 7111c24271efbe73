// The graph-node base, its script class and the blend context.
#include "anim/anim_graph_node.h"

#include "anim/clip_library.h"
#include "script/binding/lua_class.h"

LuaBoundClass g_anim_graph_node_class;

// Takes the node's own reference to the shared empty name, which the destructor gives back; the
// deleted copy operations keep one reference from being released twice.
AnimGraphNode::AnimGraphNode(uint32_t type_id) : type_id_(type_id), base_name(name_add_ref(g_empty_name)) {}
AnimGraphNode::~AnimGraphNode() { name_release(base_name); }

void* AnimGraphNode::gather(void*, const EvaluationRecord*, int32_t) { return nullptr; }
void* AnimGraphNode::sample(void*, const EvaluationRecord*, void*) { return nullptr; }
void* AnimGraphNode::bind(void*, void*, void*, const char*, const EvaluationRecord*) { return nullptr; }
int32_t AnimGraphNode::input_count(int32_t, void*, const EvaluationRecord*) { return 0; }
// Hands back the caller's out pointer untouched, where the other pointer operations answer null.
void* AnimGraphNode::blend(void* out, void*, float, void*, void*, const EvaluationRecord*, void*) { return out; }
const char* AnimGraphNode::item_name(void*, const EvaluationRecord*) { return nullptr; }
void AnimGraphNode::optional_result(uint64_t* result, int32_t* out_count) {
    if (result) *result = 0;
    if (out_count) *out_count = 0;
}
void AnimGraphNode::declare_parameters(BlendContext*) {}
void AnimGraphNode::write_parameters(const EvaluationRecord*, BlendContext*, const LuaStackRef*) {}
void AnimGraphNode::add_weighted_clips(const ClipLibrary*, void*, uintptr_t, void*, BlendContext*) {}

void declare_parameter_keys(BlendContext* context, const uint32_t* keys, int32_t n) {
    SortedKeyFloatTable& t = context->parameters;
    // The counter stands one higher until the sort is done, that is, for as long as the appended
    // keys may be out of order.
    ++t.edit_counter;
    for (int32_t i = 0; i < n; ++i) t.append(keys[i], 0.0f);
    t.sort();
    --t.edit_counter;
}

int32_t BlendContext::add_clip(int32_t clip_id, BlendContext* context, const ClipLibrary* library, uintptr_t) {
    if (clip_id < 0 || !library || context->clip_count < 0 || context->clip_count >= kMaxClips) return -1;
    const uint32_t hash = library->clip_hash(clip_id);
    // An entry keeps just the hash, and find_clip turns it back into an id through resolve. An id
    // whose hash resolves to another clip could not be found again, so it is refused here.
    if (library->resolve(hash) != clip_id) return -1;
    const int32_t k = context->clip_count++;
    // Nothing looks for an earlier entry of the same clip: adding it twice gives two entries, and
    // find_clip reports the first.
    context->clips[k] = ClipEntry{static_cast<int32_t>(hash), 0, 0.0f, 0};
    return k;
}

int32_t BlendContext::find_clip(int32_t clip_id, const ClipLibrary* library) const {
    if (!library) return -1;
    // Bounded by kMaxClips as well as by the count, so a count above 32 does not read past the
    // array.
    for (int32_t i = 0; i < clip_count && i < kMaxClips; ++i)
        if (library->resolve(static_cast<uint32_t>(clips[i].clip_hash)) == clip_id) return i;
    return -1;
}

namespace {
const LuaClassSpec kAnimGraphNodeSpec{.name = "AnimGraphNode",
                                      .bound = &g_anim_graph_node_class,
                                      .storage = kLuaStorageObject,
                                      .alignment = 8};
LUA_REGISTER_CLASS(kAnimGraphNodeSpec);
}  // namespace
