#include "app/shader_set.h"

#include <cstring>

#include "anim/engine_scene.h"
#include "anim/models/model_set.h"
#include "effects/render/effect_renderer.h"
#include "game/records/graphs/setup_scene.h"
#include "objects/ui/fw_interface_shaders.h"
#include "render/shader_library_service.h"
#include "render/sky_atmosphere.h"
#include "render/skinned_model.h"
#include "vector/vg/vg_backend.h"

namespace {

// DXGI formats of the vertex elements.
constexpr uint32_t kFloat3 = 6;
constexpr uint32_t kShort4Normalised = 13;

// Vertex-shader signatures: a program's draws take the variant of their vertex format that has
// its signature.
constexpr uint32_t kRigidSignature = 0x52494731u;    // "1GIR"
constexpr uint32_t kSkinnedSignature = 0x534B4E31u;  // "1NKS"

// The stages' entries in a program's per-stage masks (pixel, vertex, hull, domain, geometry).
constexpr int32_t kPixelStage = 0;
constexpr int32_t kVertexStage = 1;
// The constant buffer of an object's world matrices (the cached draws bind it at slot 1).
constexpr uint16_t kObjectConstants = 1u << 1;
// The model sets' base parts read their colour table at slot 2.
constexpr uint16_t kCrowdColourConstants = 1u << 2;
// The effects' draws bind their camera and projection at slot 0.
constexpr uint16_t kEffectConstants = 1u << 0;
// The constant block of a placed model's colours, at the first of the material registers (each
// material has its own copy).
constexpr const char* kModelColourBlockName = "ModelColours";
constexpr uint32_t kModelColourRegister = 4;

std::vector<uint8_t> bytecode(const char* name) { return std::vector<uint8_t>(name, name + std::strlen(name)); }

GraphicsProgram program(int32_t pixel, int32_t vertex, uint32_t signature, uint16_t vertex_constants) {
    GraphicsProgram p = ShaderLibraryWriter::make_program(pixel, vertex);
    p.signature = signature;
    p.constant_buffer_masks[kVertexStage] = vertex_constants;
    p.constant_buffer_union = vertex_constants;
    return p;
}

// A technique of one pass (layer bit 0) whose only variant is the program.
ShaderLibraryWriter::Technique single_pass(const char* name, uint32_t program_index) {
    ShaderLibraryWriter::Technique t;
    t.name = name;
    t.passes = {{{0, static_cast<int32_t>(program_index)}}};
    return t;
}

// The sky: the sky technique's six passes (transmittance, sky view, aerial perspective, quarter
// atmosphere, composite, volumetric layer), each its own pixel shader over one full-screen vertex
// shader, reading the feature's four constant blocks; its slot sets of tables, noise and
// composite; the multiple-scattering and noise compute techniques with theirs.
void add_sky_techniques(ShaderLibraryWriter& w) {
    using Sky = SkyAtmosphereFeature;
    const uint32_t vs = w.add_shader(kLibraryVertex, bytecode("vs sky"));
    static const char* const kPixelShaders[Sky::kSkyPassCount] = {"ps sky transmittance", "ps sky view",
                                                                  "ps sky aerial perspective", "ps sky quarter atmosphere",
                                                                  "ps sky composite", "ps sky layer"};
    constexpr uint16_t kSkyConstants = 0xF;  // the four blocks at registers 0 to 3
    ShaderLibraryWriter::Technique sky;
    sky.name = Sky::kSkyTechnique;
    for (const char* name : kPixelShaders) {
        const uint32_t ps = w.add_shader(kLibraryPixel, bytecode(name));
        GraphicsProgram p = program(static_cast<int32_t>(ps), static_cast<int32_t>(vs), 0, 0);
        p.constant_buffer_masks[kPixelStage] = kSkyConstants;
        p.constant_buffer_union = kSkyConstants;
        sky.passes.push_back({{0, static_cast<int32_t>(w.add_program(p))}});
    }
    for (uint32_t b = 0; b < Sky::kBlockMap; ++b)
        sky.layouts.push_back({Sky::kBlockNames[b], b, w.add_constant_buffer(0, std::vector<uint8_t>(Sky::kBlockSizes[b], 0)), {}});
    auto group = [](const char* name, uint32_t index, uint32_t slots) {
        ShaderLibraryWriter::Group g{name, index, {}};
        static const char* const kSlotNames[] = {"t0", "t1", "t2", "t3", "t4"};
        for (uint32_t i = 0; i < slots; ++i) g.slots.emplace_back(kSlotNames[i], i);
        return g;
    };
    sky.groups = {group(Sky::kSetNames[Sky::kSetTables], 0, 5), group(Sky::kSetNames[Sky::kSetNoise], 1, 4),
                  group(Sky::kSetNames[Sky::kSetComposite], 2, 4)};
    w.add_technique(sky);

    auto compute = [&w](const char* name) {
        ComputeProgram cp{};
        cp.shader = w.add_shader(kLibraryCompute, bytecode(name));
        return static_cast<int32_t>(w.add_compute_program(cp));
    };
    ShaderLibraryWriter::Technique scattering;
    scattering.name = Sky::kScatteringTechnique;
    scattering.passes = {{{0, compute("cs sky multiple scattering")}}};
    scattering.groups = {group(Sky::kSetNames[Sky::kSetScatteringInput], 0, 1), group(Sky::kSetNames[Sky::kSetScatteringOutput], 1, 1)};
    w.add_technique(scattering, true);
    ShaderLibraryWriter::Technique noise;
    noise.name = Sky::kNoiseTechnique;
    for (const char* name : {"cs sky noise a", "cs sky noise b", "cs sky small map", "cs sky large map"})
        noise.passes.push_back({{0, compute(name)}});
    noise.layouts = {{Sky::kBlockNames[Sky::kBlockMap], 0,
                      w.add_constant_buffer(0, std::vector<uint8_t>(Sky::kBlockSizes[Sky::kBlockMap], 0)), {}}};
    noise.groups = {group(Sky::kSetNames[Sky::kSetNoiseOutput], 0, 3), group(Sky::kSetNames[Sky::kSetMapOutput], 1, 1)};
    w.add_technique(noise, true);
}

}  // namespace

ShaderLibraryWriter engine_shader_library_writer() {
    ShaderLibraryWriter w;
    const uint32_t model_ps = w.add_shader(kLibraryPixel, bytecode("ps model"));
    const uint32_t model_vs = w.add_shader(kLibraryVertex, bytecode("vs model"));
    const uint32_t skinned_vs = w.add_shader(kLibraryVertex, bytecode("vs skinned model"));

    const uint32_t rigid = w.add_program(program(static_cast<int32_t>(model_ps), static_cast<int32_t>(model_vs), kRigidSignature,
                                                 kObjectConstants));
    const uint32_t skinned = w.add_program(program(static_cast<int32_t>(model_ps), static_cast<int32_t>(skinned_vs),
                                                   kSkinnedSignature, kObjectConstants));
    // A placed model's materials hold the setup scene's colours: five four-float colours in one
    // constant block of their own.
    const uint32_t model_colours = w.add_constant_buffer(0, std::vector<uint8_t>(5 * 16, 0));
    ShaderLibraryWriter::Layout colours{kModelColourBlockName, kModelColourRegister, model_colours, {}, {}};
    for (uint32_t k = 0; k < 5; ++k) {
        colours.parameters.emplace_back(SetupScene::kColourParams[k], 16 * k);
        colours.components.push_back(4);
    }
    for (const auto& [name, program_index] : {std::pair{EngineScene::kModelTechnique, rigid},
                                              std::pair{EngineScene::kSkinnedModelTechnique, skinned}}) {
        ShaderLibraryWriter::Technique t = single_pass(name, program_index);
        t.layouts = {colours};
        w.add_technique(t);
    }
    // The effects' quads: one program for the renderer's three vertex sizes, each technique with
    // the renderer's constant buffer (camera, projection and the two flip values).
    const uint32_t effect_ps = w.add_shader(kLibraryPixel, bytecode("ps effect"));
    const uint32_t effect_vs = w.add_shader(kLibraryVertex, bytecode("vs effect"));
    GraphicsProgram effect_program =
        program(static_cast<int32_t>(effect_ps), static_cast<int32_t>(effect_vs), 0, kEffectConstants);
    // The pixel stage samples the draw's texture (resource set 0, register 0) with sampler 0.
    effect_program.resource_set_masks[kPixelStage] = 1;
    effect_program.resource_set_union = 1;
    effect_program.shader_resource_masks[kPixelStage] = 1;
    effect_program.sampler_masks[kPixelStage] = 1;
    effect_program.sampler_union = 1;
    const uint32_t effect = w.add_program(effect_program);
    const uint32_t effect_constants = w.add_constant_buffer(0, std::vector<uint8_t>(EffectRenderer::kConstantBytes, 0));
    for (const char* name : EffectRenderer::kProgramNames) {
        ShaderLibraryWriter::Technique t = single_pass(name, effect);
        t.layouts = {{EffectRenderer::kConstantBufferName, 0, effect_constants, {}}};
        w.add_technique(t);
    }
    // The model sets' instanced parts: the base parts (their colour table at register 2) and the
    // animated parts (the baked clip frames at register 4 of the vertex stage), both sampling the
    // four texture arrays of their batch (registers 0 to 3 of the pixel stage). Each program is
    // also found by its own name.
    const uint32_t crowd_ps = w.add_shader(kLibraryPixel, bytecode("ps crowd"));
    const uint32_t crowd_base_vs = w.add_shader(kLibraryVertex, bytecode("vs crowd base"));
    const uint32_t crowd_animated_vs = w.add_shader(kLibraryVertex, bytecode("vs crowd animated"));
    auto crowd_program = [&](uint32_t vs, bool animated) {
        GraphicsProgram p = program(static_cast<int32_t>(crowd_ps), static_cast<int32_t>(vs), 0, 0);
        p.resource_set_bases = 0x20;   // set 0 from register 0, set 1 from register 4
        p.resource_set_counts = 0x03;  // four textures; one clip buffer
        p.resource_set_masks[kPixelStage] = 0x1;
        p.shader_resource_masks[kPixelStage] = 0xF;
        p.sampler_masks[kPixelStage] = 0x1;
        p.sampler_union = 0x1;
        if (animated) {
            p.resource_set_masks[kVertexStage] = 0x2;
            p.shader_resource_masks[kVertexStage] = 0x10;
        } else {
            p.constant_buffer_masks[kPixelStage] = kCrowdColourConstants;
            p.constant_buffer_union = kCrowdColourConstants;
        }
        p.resource_set_union = animated ? 0x3 : 0x1;
        return w.add_program(p);
    };
    const uint32_t crowd_base = crowd_program(crowd_base_vs, false);
    const uint32_t crowd_animated = crowd_program(crowd_animated_vs, true);
    const uint32_t crowd_colours = w.add_constant_buffer(0, std::vector<uint8_t>(128 * 16, 0));
    const ShaderLibraryWriter::Group crowd_textures{InstancedModelSet::kTextureGroupName, 0, {}};
    ShaderLibraryWriter::Group textures = crowd_textures;
    for (uint32_t i = 0; i < kModelTextureSlots; ++i) textures.slots.emplace_back(InstancedModelSet::kTextureSlotNames[i], i);
    ShaderLibraryWriter::Technique base = single_pass(InstancedModelSet::kLibraryEntryNames[0], crowd_base);
    base.layouts = {{InstancedModelSet::kColourBlockName, 2, crowd_colours, {{"colours", 0}}}};
    base.groups = {textures};
    w.add_technique(base);
    ShaderLibraryWriter::Technique animated = single_pass(InstancedModelSet::kLibraryEntryNames[1], crowd_animated);
    animated.groups = {textures, {InstancedModelSet::kClipGroupName, 1, {{InstancedModelSet::kClipSlotName, 0}}}};
    w.add_technique(animated);
    w.add_technique(single_pass(InstancedModelSet::kProgramNames[0], crowd_animated));
    w.add_technique(single_pass(InstancedModelSet::kProgramNames[1], crowd_base));
    // The vector fills and strokes: the view block at register 0 and the paint at register 1,
    // read by both stages.
    const uint32_t vector_ps = w.add_shader(kLibraryPixel, bytecode("ps vector"));
    const uint32_t vector_vs = w.add_shader(kLibraryVertex, bytecode("vs vector"));
    constexpr uint16_t kVectorConstants = (1u << 0) | (1u << 1);
    GraphicsProgram vector_program = program(static_cast<int32_t>(vector_ps), static_cast<int32_t>(vector_vs), 0, kVectorConstants);
    vector_program.constant_buffer_masks[kPixelStage] = kVectorConstants;
    w.add_technique(single_pass(kVgProgramName, w.add_program(vector_program)));
    // The interface's render bridge, quads, draw-list materials and full-screen passes.
    InterfaceShaders::add_techniques(w);
    add_sky_techniques(w);
    return w;
}

VertexFormatLibraryWriter engine_vertex_format_writer() {
    VertexFormatLibraryWriter w;
    VertexFormatLibraryWriter::Format rigid;
    rigid.name = kRigidVertexFormat;
    rigid.variants = {{kRigidSignature, {{"POSITION", 0, kFloat3, 0, 0, 0, 0}}, {}}};
    w.add_format(rigid);
    // Meshes skinned on the processor: the skinned vertices of this frame in slot 0 and of the
    // last frame in slot 1 (32-byte vertices: position, normal, packed tangent and sign).
    for (const char* name : ModelProgramCache::kSubstituteNames) {
        VertexFormatLibraryWriter::Format skinned;
        skinned.name = name;
        skinned.vertex_slots = 2;
        skinned.variants = {{kSkinnedSignature,
                             {{"POSITION", 0, kFloat3, 0, 0, 0, 0},
                              {"NORMAL", 0, kFloat3, 0, 12, 0, 0},
                              {"TANGENT", 0, kShort4Normalised, 0, 24, 0, 0},
                              {"POSITION", 1, kFloat3, 1, 0, 0, 0}},
                             {}}};
        w.add_format(skinned);
    }
    return w;
}

std::vector<ShaderSetFile> engine_shader_set_files() {
    PathString library, formats;
    BlobRegistry::loose_file_name(kEngineShaderLibraryName, &library);
    const std::string formats_name = std::string(kEngineVertexFormatsName) + RenderDevice::kVertexFormatLibraryExtension;
    BlobRegistry::loose_file_name(formats_name.c_str(), &formats);
    return {{library.data, engine_shader_library_writer().build().blob_file(kShaderLibraryBlobType)},
            {formats.data, engine_vertex_format_writer().build().blob_file(kVertexFormatBlobType)}};
}
