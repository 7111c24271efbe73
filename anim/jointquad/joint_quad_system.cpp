/*
 * Places a 4 by 3 grid of points on the quad held by four joints for each marked material, and
 * gathers the materials into groups that own a texture. Surfaces arrive from model listeners or
 * attach calls, pass through emit_quad_points and get_or_create_group, and leave through
 * detach_model_parts, which closes the gap in the shared point arrays. Images wait in a locked
 * queue until drain_queue copies them into the group textures and advances the frame counter.
 * timed_gpu_pass runs a compute pass over the points and uses that counter to decide when to map
 * the result.
 */
#include "anim/jointquad/joint_quad_system.h"

#include <algorithm>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "geometry/random.h"
#include "host/thread/thread.h"
#include "anim/named_resource.h"
#include "render/command_list.h"
#include "render/material.h"
#include "render/pose.h"
#include "render/render_object.h"
#include "render/render_context.h"
#include "render/render_state.h"
#include "render/shader_library.h"
#include "script/binding/heap.h"
#include "script/binding/time_ids.h"
#include "script/binding/vector_math.h"

// Source of group ids, shared by all systems in the process. attach_model_parts takes a new id for
// each quad it emits, while attach_materials stays with the latest one given out.
int32_t g_joint_quad_group_counter = 0;

namespace {

// Separator sets: A splits a suffix off a material name, B separates the numbers of a name.
constexpr const char* kSeparatorsA = ":";
constexpr const char* kSeparatorsB = "_";
// The grid over a quad: rows at (n + k0) x k1 of edge 2, columns at k2 x {k0, k3, k4} of edge 1.
constexpr float kK0 = 0.5f, kK1 = 0.25f, kK2 = 1.0f / 3.0f, kK3 = 1.5f, kK4 = 2.5f;
// A squared length, so an edge shorter than about one millionth of a unit counts as having no
// direction.
constexpr float kTinyLengthSquared = 1e-12f;

// Rounds up to a multiple of 4: 510 gives 512, and 512 stays 512. Texture setup and the size check
// in drain_queue must round alike, or an image of an odd size would rebuild its texture on each
// upload.
uint32_t round_up4(uint32_t v) { return (v + 3u) & ~3u; }

FixedName128 fixed_name(const std::string& text) {
    FixedName128 n{};
    FixedName128::assign(&n, text.c_str());
    return n;
}

// Searches the device's library slots one by one. A null library or one in no slot gives -1, which
// setup_gpu takes as having no program to run.
int32_t library_slot(const RenderDevice* device, const ShaderLibrary* lib) {
    if (!lib) return -1;
    for (uint32_t s = 0; s < device->shader_libraries.pool.capacity; ++s)
        if (shader_library_in_slot(device, s) == lib) return static_cast<int32_t>(s);
    return -1;
}

}  // namespace

// ---- names ----

bool JointQuadSystem::is_marked(const char* name) { return name && std::strstr(name, kMarker) != nullptr; }

// The text after the last ':' of the name, so x:ab gives ab. It is empty when the name has no ':'
// or ends with one.
std::string JointQuadSystem::suffix_of(const char* name) {
    const std::string s = name ? name : "";
    const size_t p = s.find_last_of(kSeparatorsA);
    return p == std::string::npos ? std::string() : s.substr(p + 1);
}

// Reads the last two numbers of a name as the whole and the decimal part of one value: panel_1_5
// is cut to 1_5, becomes 1.5 and is parsed. With a single separator the name is kept whole, so 1_5
// still gives 1.5, but panel_5 gives 0 because strtof stops at the letters. Callers take a value
// not above 0 as none given.
float JointQuadSystem::parse_panel_value(const char* name) {
    std::string s = name ? name : "";
    const size_t last = s.find_last_of(kSeparatorsB);
    if (last != std::string::npos) {
        const size_t before = last == 0 ? std::string::npos : s.find_last_of(kSeparatorsB, last - 1);
        s = before == std::string::npos ? s : s.substr(before + 1);
    }
    for (char& c : s)
        if (c == '_') c = '.';
    return std::strtof(s.c_str(), nullptr);
}

// Reads the last two numbers of a name as width and height: panel_512_256 gives 512 and 256. An
// output whose number has no separator in front of it keeps the value the caller put there, and
// text that is not a number reads as 0.
void JointQuadSystem::split_indexed_name(const char* name, int32_t* width, int32_t* height) {
    const std::string s = name ? name : "";
    const size_t last = s.find_last_of(kSeparatorsB);
    if (last == std::string::npos) return;
    *height = std::atoi(s.c_str() + last + 1);
    if (last == 0) return;
    const size_t before = s.find_last_of(kSeparatorsB, last - 1);
    if (before != std::string::npos) *width = std::atoi(s.c_str() + before + 1);
}

// ---- textures ----

void JointQuadTexture::setup(const std::string& texture_name, RenderDevice* d, uint32_t w, uint32_t h) {
    // Must run before the device is replaced, so that the old texture is destroyed on the device
    // that made it.
    release();
    device = d;
    name = texture_name;
    // A size of 0 (a name that reads as 0) falls back to the default size.
    if (w == 0 || h == 0) w = h = kJointQuadDefaultSize;
    width = round_up4(w);
    height = round_up4(h);
    format = kJointQuadTextureFormat;
    if (device)
        resource = device->create_texture(fixed_name(name), kTextureShaderResource, width, height, 1, 1, format, nullptr,
                                          kNoTexture, nullptr);
    if (resources && resource) {
        // Publishes the texture in the registry under its name. The reference taken here is held
        // in named and given back by release.
        named = NamedResource::find_or_load(resources, name.c_str());
        if (named) {
            named->texture = resource;
            named->width = static_cast<int32_t>(width);
            named->height = static_cast<int32_t>(height);
        }
    }
    const int32_t c = static_cast<int32_t>(width / 4), r = static_cast<int32_t>(height / 3);
    // For 512 x 512, c is 128 and r is 170, so dd starts at 85 + 340 + 64 + 128 = 617 and the
    // first three cells are 447, 617 and 787. Each later group of three lies 128 further on. The
    // two products are cut to whole numbers before they are added.
    int32_t dd = static_cast<int32_t>(static_cast<float>(r) * kK0) + 2 * r + static_cast<int32_t>(static_cast<float>(c) * kK0) + c;
    for (int32_t i = 0; i < 4; ++i) {
        cells[3 * i] = dd - r;
        cells[3 * i + 1] = dd;
        cells[3 * i + 2] = dd + r;
        dd += c;
    }
    texture_valid = 1;
}

void JointQuadTexture::release() {
    // The registry entry is let go first, while resource still holds the handle to compare with.
    // An entry that has been given another texture since then keeps it.
    if (named) {
        if (named->texture == resource) named->texture = kNoTexture;  // destroyed below; other holders see none
        NamedResource::release(resources, named);
        named = nullptr;
    }
    if (texture_valid && resource && device) device->destroy_texture(resource);
    // With the handle and the flag cleared, a second release destroys nothing.
    resource = kNoTexture;
    texture_valid = 0;
}

// The row is an index into the parts in the order they were attached. A row outside the list, or a
// material without the texture parameter, is skipped.
void JointQuadTexture::bind_texture(int32_t row, MaterialTexture* texture) const {
    if (row < 0 || row >= static_cast<int32_t>(parts.size())) return;
    MaterialInstance* m = parts[static_cast<size_t>(row)];
    if (m->find_resource_slot(JointQuadSystem::kTextureParam) < 0) return;
    m->set_texture_resource(JointQuadSystem::kTextureParam, texture, false);
}

// Points each part at the group's own texture in place of whatever it showed. drain_queue calls
// this after setup has given the group a new handle.
void JointQuadTexture::bind_own_texture() const {
    for (MaterialInstance* m : parts) m->set_texture(JointQuadSystem::kTextureParam, resource);
}

// ---- system ----

JointQuadSystem::JointQuadSystem() { uploads_.reserve(kJointQuadMaxUploads); }

JointQuadSystem::~JointQuadSystem() {
    // No model keeps a pointer to a system that is gone.
    for (RenderModel* m : models_) m->remove_listener(this);
    for (auto& [name, list] : texture_lists_)
        for (MaterialTexture* t : list) t->release();
    texture_lists_.clear();
    destroy_groups();
}

void JointQuadSystem::init(RenderDevice* d, ResourceRegistry* registry) {
    device = d;
    resources = registry;
    frame_counter = 0;
    point_count = 0;
    // With the clock at 0, the first timed_gpu_pass takes the whole clock reading off the timer
    // instead of the time of one frame.
    last_clock = 0.0;
    setup_gpu();
    // Set last: this flag, or active, is what lets the listener callbacks attach and detach
    // objects.
    initialised = 1;
}

namespace {

// The surfaces of a render object: the material of each of its groups, by the material's name.
std::vector<JointQuadSurface> surfaces_of(const RenderObject* object) {
    // The names are borrowed from the materials, so the list must not be kept longer than they
    // live.
    std::vector<JointQuadSurface> out;
    for (int32_t g = 0; object && g < object->group_count; ++g) {
        MaterialInstance* m = object->groups[g].material;
        if (m && m->name) out.push_back({m->name->c_str(), m});
    }
    return out;
}

}  // namespace

// Objects already in the model are attached by calling the listener callback for each of them.
// That callback returns at once while neither initialised nor active is set, so listening before
// init attaches none of them.
void JointQuadSystem::listen_to(RenderModel* model) {
    if (!model) return;
    for (const RenderModel* m : models_)
        if (m == model) return;  // listened to already: its objects are attached once
    model->add_listener(this);
    models_.push_back(model);
    for (RenderObject* o : model->objects) on_object_added(o);
}

// Only the listening ends here: parts attached from the model's objects stay in their groups until
// they are detached or the groups are destroyed.
void JointQuadSystem::stop_listening(RenderModel* model) {
    if (!model) return;
    model->remove_listener(this);
    on_model_gone(model);
}

// Drops the pointer without calling the model, so that the destructor does not reach a model that
// has gone. A model not in the list changes nothing.
void JointQuadSystem::on_model_gone(RenderModel* model) {
    const auto it = std::find(models_.begin(), models_.end(), model);
    if (it != models_.end()) models_.erase(it);
}

void JointQuadSystem::on_object_added(RenderObject* object) {
    if (!active && !initialised) return;
    const std::vector<JointQuadSurface> s = surfaces_of(object);
    attach_model_parts({object->pose, s.data(), static_cast<int32_t>(s.size())});
}

void JointQuadSystem::on_object_removed(RenderObject* object) {
    if (!active && !initialised) return;
    const std::vector<JointQuadSurface> s = surfaces_of(object);
    detach_model_parts({object->pose, s.data(), static_cast<int32_t>(s.size())});
}

// Prepares everything the compute pass needs once, so that timed_gpu_pass only has to fill in the
// input texture and the constants. Bindings are created only when the technique is found, but the
// output and readback textures are made whenever there is a device.
void JointQuadSystem::setup_gpu() {
    if (!device) return;
    const auto* lib = static_cast<const ShaderLibrary*>(g_render_system.shader_library);
    const int32_t slot = library_slot(device, lib);
    const int32_t technique = lib ? lib->find_compute_technique(kProgramName) : -1;
    pass_constants.clear();
    input_set = ResourceSetBinding{nullptr, nullptr, kNoResourceSet, 0};
    output_set = ResourceSetBinding{nullptr, nullptr, kNoResourceSet, 0};
    if (technique >= 0) {
        pass_constants.create(device, ShaderLibrary::find_constant_buffer(device, kConstantsName, technique, 1),
                              sizeof(JointQuadPointBuffer), &points_);
        input_set.init(device, ShaderLibrary::find_resource_slot(kInputName, technique, 1));
        output_set.init(device, ShaderLibrary::find_resource_slot(kOutputName, technique, 1));
    }
    // The output has a column for each possible quad. The readback texture must keep the same size
    // and format, because timed_gpu_pass copies the whole output into it.
    pass_output = device->create_texture(fixed_name("joint_quad_output"), kJointQuadOutputFlags, kJointQuadMaxQuads, 3, 1, 1,
                                         kJointQuadOutputFormat, nullptr, kNoTexture, nullptr);
    pass_readback = device->create_texture(fixed_name("joint_quad_readback"), kJointQuadReadbackFlags, kJointQuadMaxQuads,
                                           3, 1, 1, kJointQuadOutputFormat, nullptr, kNoTexture, nullptr);
    if (output_set.handles && output_set.count > 0) {
        const int32_t s = output_set.slot_by_name(kOutputName);
        // The output handle is written once because that texture stays the same between passes.
        // When the slot is not found by name, the first one is used.
        output_set.handles[s >= 0 && static_cast<uint32_t>(s) < output_set.count ? s : 0] = resource_slot(pass_output);
        device->immediate->update_resource_set(output_set.set, output_set.count, output_set.handles);
    }
    const int32_t program = technique >= 0 ? lib->find_variant(static_cast<uint32_t>(technique), 0, 0) : -1;
    // Both numbers are cast to unsigned for the program reference, so a -1 has to stop here.
    // has_program is then not set, and that flag is what permits the dispatch.
    if (program < 0 || slot < 0) return;
    DispatchState state{};
    pass_constants.bind_to(state.bindings);
    input_set.bind_to(state.bindings);
    output_set.bind_to(state.bindings);
    state.key = kKeyProgram.put(0, render_program_ref(static_cast<uint32_t>(slot), static_cast<uint32_t>(program)));
    pass_state = state;
    has_program = 1;
}

// The texture handles are reset after they are destroyed, so a repeated call does not destroy them
// twice. Without a device there is nothing to give back.
void JointQuadSystem::release_gpu() {
    if (!device) return;
    has_program = 0;
    pass_constants.release(device);
    input_set.release(device);
    output_set.release(device);
    if (pass_output) device->destroy_texture(pass_output);
    if (pass_readback) device->destroy_texture(pass_readback);
    pass_output = pass_readback = kNoTexture;
}

void JointQuadSystem::destroy_groups() {
    // shutdown calls this while it already holds the same lock, which is why the mutex has to be
    // recursive.
    std::lock_guard<std::recursive_mutex> g(groups_lock_);
    for (auto& [id, group] : groups_) group->texture.release();
    groups_.clear();
}

void JointQuadSystem::shutdown() {
    {
        // The inner block ends this lock before the groups lock is taken. drain_queue keeps the
        // two apart in the same way, so neither is waited for while the other is held.
        std::lock_guard<std::recursive_mutex> u(uploads_lock_);
        for (TextureUpload& r : uploads_)
            if (r.present) engine_heap().free(r.pixels);
        uploads_.clear();
    }
    std::lock_guard<std::recursive_mutex> g(groups_lock_);
    group_ids_.clear();
    part_panels_.clear();
    // Parts showing a list texture let go of it before the lists drop their references.
    for (auto& [id, group] : groups_)
        for (MaterialInstance* m : group->texture.parts) {
            const MaterialTexture* shown = m->texture_at(kTextureParam);
            for (const auto& [name, list] : texture_lists_)
                if (shown && std::find(list.begin(), list.end(), shown) != list.end()) {
                    // The same texture may stand in several lists, but the slot needs emptying
                    // once; clearing shown makes the remaining lists skip the part.
                    m->set_texture_resource(kTextureParam, nullptr, false);
                    shown = nullptr;
                }
        }
    for (auto& [name, list] : texture_lists_)
        for (MaterialTexture* t : list) t->release();
    texture_lists_.clear();
    destroy_groups();
    release_gpu();
    active = 0;
}

int32_t JointQuadSystem::group_count() {
    std::lock_guard<std::recursive_mutex> g(groups_lock_);
    return static_cast<int32_t>(groups_.size());
}

// The name is a panel name such as 1ab for quads from model objects, or the material's name for
// quads from attach_materials. An unknown name gives -1.
int32_t JointQuadSystem::group_id_of(const std::string& name) const {
    const auto it = group_ids_.find(name);
    return it == group_ids_.end() ? -1 : it->second;
}

JointQuadGroup* JointQuadSystem::find_group(int32_t id) {
    // The lock ends with the call, but the pointer stays good while other groups are added,
    // because each group is a separate allocation. It is lost when destroy_groups runs.
    std::lock_guard<std::recursive_mutex> g(groups_lock_);
    const auto it = groups_.find(id);
    return it == groups_.end() ? nullptr : it->second.get();
}

// The texture name, size and x count only when the group is made; an existing group keeps its own
// and just takes the new first point. Ids from attach_materials repeat, so both paths are in use.
JointQuadGroup* JointQuadSystem::get_or_create_group(int32_t id, const std::string& texture_name, uint32_t width,
                                                     uint32_t height, int32_t first, float x) {
    std::lock_guard<std::recursive_mutex> g(groups_lock_);
    JointQuadGroup* group = find_group(id);
    if (!group) {
        auto fresh = std::make_unique<JointQuadGroup>();
        fresh->id = id;
        // setup publishes the texture through this registry, so it has to be set beforehand.
        fresh->texture.resources = resources;
        fresh->texture.setup(texture_name, device, width, height);
        char value[64];
        std::snprintf(value, sizeof value, "%.2f", static_cast<double>(x));
        // The key under which the group looks up its texture list: x = 1.5 prints as 1.50 and
        // gives the marker followed by 1_50. A list loaded under any other spelling, such as 1_5,
        // is not found.
        fresh->list_name = std::string(kMarker) + value;
        for (char& c : fresh->list_name)
            if (c == '.') c = '_';
        group = fresh.get();
        groups_[id] = std::move(fresh);
    }
    group->first_point = first;
    // Past the limit the base is dropped and counted as refused, though first_point has already
    // moved to the new quad.
    if (static_cast<int32_t>(group->point_bases.size()) < kJointQuadMaxPointBases)
        group->point_bases.push_back(first);
    else
        ++refused_;
    return group;
}

// Adds the corners and grid points of quad k and returns the index of its first point, or -1 when
// there is no room, no pose or a missing joint. Joint names are the text before any '/' followed
// by a number: arm with k = 2 uses arm5 to arm8. The arrays are written only after all four joints
// are found, so a refused quad leaves them untouched.
int32_t JointQuadSystem::emit_quad_points(const char* name, const Pose* pose, int32_t k) {
    if (point_count + kJointQuadPointsPerQuad > kJointQuadMaxPoints || !pose) {
        ++refused_;
        return -1;
    }
    std::string base = name ? name : "";
    const size_t slash = base.find('/');
    if (slash != std::string::npos) base.resize(slash);
    float corner[4][4];
    for (int32_t m = 4 * k - 3; m <= 4 * k; ++m) {
        char joint[300];
        std::snprintf(joint, sizeof joint, "%s%d", base.c_str(), m);
        const int16_t j = pose->find_joint(joint);
        // Only a joint of the pose gives a corner: a missing one skips the whole quad.
        if (j < 0 || j >= pose->joint_count) {
            ++refused_;
            return -1;
        }
        const float* w = pose->world_matrix(j);
        // Maps the four joint numbers to corners 0 to 3: for k = 2, joint 5 gives 5 - 8 + 3 = 0
        // and joint 8 gives 3.
        const int32_t c = m - 4 * k + 3;
        corner[c][0] = w[12];
        corner[c][1] = w[13];
        corner[c][2] = w[14];
        corner[c][3] = 1.0f;
    }
    // Corners are stored per quad and points per grid cell, so the two arrays stay in step only
    // while each quad adds exactly kJointQuadPointsPerQuad points. The loops below add 4 x 3 = 12.
    std::memcpy(points_.corners[point_count / kJointQuadPointsPerQuad], corner, sizeof corner);
    float e1[3], e2[3], d1[3] = {}, d2[3] = {};
    for (int i = 0; i < 3; ++i) {
        e1[i] = corner[1][i] - corner[0][i];
        e2[i] = corner[2][i] - corner[0][i];
    }
    const float q1 = e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2];
    const float q2 = e2[0] * e2[0] + e2[1] * e2[1] + e2[2] * e2[2];
    float l1 = 0, l2 = 0;
    // An edge of almost no length keeps a zero direction and length instead of dividing by zero,
    // and the grid then collapses along it. For a normal edge, the squared length times the
    // inverse root gives the length.
    if (q1 > kTinyLengthSquared) {
        const float r = rsqrt_newton(q1, 1);
        l1 = q1 * r;
        for (int i = 0; i < 3; ++i) d1[i] = e1[i] * r;
    }
    if (q2 > kTinyLengthSquared) {
        const float r = rsqrt_newton(q2, 1);
        l2 = q2 * r;
        for (int i = 0; i < 3; ++i) d2[i] = e2[i] * r;
    }
    const int32_t first = point_count;
    const float columns[3] = {kK0, kK3, kK4};
    for (int32_t n = 0; n < 4; ++n) {
        float s[3];
        // The points are the centres of a 4 by 3 division of the quad, measured from corner 0.
        // With edge 2 of length 4 the rows lie at 0.5, 1.5, 2.5 and 3.5, and with edge 1 of length
        // 3 the columns lie at 0.5, 1.5 and 2.5. Corner 3 takes no part, so the grid is that of a
        // parallelogram.
        for (int i = 0; i < 3; ++i) s[i] = corner[0][i] + d2[i] * ((static_cast<float>(n) + kK0) * l2 * kK1);
        for (float c : columns) {
            float* p = points_.points[point_count++];
            for (int i = 0; i < 3; ++i) p[i] = s[i] + d1[i] * (l1 * kK2 * c);
            p[3] = 1.0f;
        }
    }
    return first;
}

// Removes the quads whose first points run from first to last, both included. With 12 points per
// quad and 48 points in all, first 12 and last 24 give end 36: points 36 to 47 move down to 12,
// corner set 3 moves to 1, and 24 points remain. Both arguments must be first points of quads, and
// a range outside the stored points is ignored.
void JointQuadSystem::remove_points(int32_t first, int32_t last) {
    if (first < 0 || last < first || last + kJointQuadPointsPerQuad > point_count) return;
    const int32_t end = last + kJointQuadPointsPerQuad;  // one past the range
    const int32_t removed = end - first;
    // Only a non-empty tail moves (an index one past the arrays is never formed).
    if (end < point_count)
        std::memmove(points_.points[first], points_.points[end],
                     sizeof(points_.points[0]) * static_cast<size_t>(point_count - end));
    const int32_t qf = first / kJointQuadPointsPerQuad, qe = end / kJointQuadPointsPerQuad;
    // Has to be worked out before point_count shrinks, or the corner sets behind the range would
    // not all move.
    const int32_t quads = point_count / kJointQuadPointsPerQuad;
    if (qe < quads)
        std::memmove(points_.corners[qf], points_.corners[qe], sizeof(points_.corners[0]) * static_cast<size_t>(quads - qe));
    point_count -= removed;
    // Groups behind the range follow their points down; groups inside it keep no points.
    std::lock_guard<std::recursive_mutex> g(groups_lock_);
    for (auto& [id, group] : groups_) {
        if (group->first_point >= end)
            group->first_point -= removed;
        else if (group->first_point >= first)
            group->first_point = -1;
        for (int32_t& b : group->point_bases)
            if (b >= end) b -= removed;
    }
}

// Shows a texture picked from the group's list, seeded by the clock, on the first part only.
// attach_model_parts calls it on a group just made, where that part is the one it has added. No
// list, or an empty one, leaves the material as it is.
void JointQuadSystem::bind_random(JointQuadGroup& group) {
    const auto it = texture_lists_.find(group.list_name);
    if (it == texture_lists_.end() || it->second.empty()) return;
    int32_t state = static_cast<int32_t>(perf_clock_microseconds_at(host::perf_counter()));
    state = lcg31_step(state);
    group.texture.bind_texture(0, it->second[static_cast<size_t>(state) % it->second.size()]);
}

void JointQuadSystem::attach_model_parts(const JointQuadModel& model) {
    if (!active && !initialised) return;
    for (int32_t i = 0; i < model.surface_count; ++i) {
        const JointQuadSurface& s = model.surfaces[i];
        if (!is_marked(s.name)) continue;
        const std::string suffix = suffix_of(s.name);
        const int32_t n = suffix_counts_[suffix];
        // The number counts surfaces with the same suffix and goes up even if the quad is refused,
        // so a skipped quad does not shift the joints of the next. The first ab becomes panel 1ab
        // on joints ab1 to ab4, the second 2ab on ab5 to ab8.
        suffix_counts_[suffix] = n + 1;
        const std::string panel = std::to_string(n + 1) + suffix;
        const int32_t first = emit_quad_points(suffix.c_str(), model.pose, n + 1);
        if (first < 0) continue;
        float x = parse_panel_value(suffix.c_str());
        // Written as a negated test so that a value that is not a number falls back to the default
        // as well.
        if (!(x > 0.0f)) x = kDefaultPanelValue;
        const int32_t id = g_joint_quad_group_counter++;
        JointQuadGroup* group = get_or_create_group(id, suffix, kJointQuadDefaultSize, kJointQuadDefaultSize, first, x);
        if (static_cast<int32_t>(group->texture.parts.size()) < kJointQuadMaxParts)
            group->texture.parts.push_back(s.material);
        else
            ++refused_;
        bind_random(*group);
        group_ids_[panel] = id;
        // Lets a detach find the panel again from the material alone, as the panel number cannot
        // be read from the material's name.
        part_panels_[s.material] = panel;
    }
}

// Takes the materials out of their groups and frees their points in one range at the end. The
// groups themselves stay, with their textures, until destroy_groups. Materials are only compared
// here, not read, which detach_attached_source depends on.
void JointQuadSystem::detach_model_parts(const JointQuadModel& model) {
    int32_t first = -1, last = -1;
    bool met = false;
    for (int32_t i = 0; i < model.surface_count; ++i) {
        const JointQuadSurface& s = model.surfaces[i];
        if (!is_marked(s.name)) continue;
        // Script attachments are keyed by the material's name, collection attachments by the
        // panel name their part was given.
        auto it = group_ids_.find(s.name);
        const auto panel = part_panels_.find(s.material);
        if (it == group_ids_.end() && panel != part_panels_.end()) it = group_ids_.find(panel->second);
        // Erased only after the panel name has been used for the lookup above. It goes even when
        // no group id is found, so that no entry stays behind for this material.
        if (panel != part_panels_.end()) part_panels_.erase(panel);
        if (it == group_ids_.end()) continue;
        if (JointQuadGroup* group = find_group(it->second)) {
            auto& parts = group->texture.parts;
            for (size_t p = 0; p < parts.size(); ++p)
                if (parts[p] == s.material) {
                    parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(p));
                    break;
                }
            // Only the first and the last group met set the range, so the surfaces must come in
            // the order they were attached, with their quads side by side. Groups at 12 and 24
            // free both quads.
            if (!met) first = group->first_point;
            last = group->first_point;
            met = true;
        }
        group_ids_.erase(it);
    }
    // A single quad (first equal to last) is freed as well.
    if (first >= 0 && first <= last) remove_points(first, last);
}

void JointQuadSystem::attach_materials(const JointQuadModel& set, const std::string& texture_name, float value,
                                       bool sized, int32_t width, int32_t height) {
    for (int32_t i = 0; i < set.surface_count; ++i) {
        const JointQuadSurface& s = set.surfaces[i];
        if (!is_marked(s.name)) continue;
        const int32_t first = emit_quad_points(s.name, set.pose, 0);
        if (first < 0) continue;
        float x;
        if (sized) {
            split_indexed_name(s.name, &width, &height);
            x = height > 0 ? static_cast<float>(width / height) : 0.0f;
        } else {
            // A value in the material's own name wins over the caller's, which serves only when
            // the name gives none.
            x = parse_panel_value(s.name);
            if (!(x > 0.0f)) x = value;
        }
        // The latest id given out; before any, a fresh one (the empty key -1 is never an id).
        int32_t id = g_joint_quad_group_counter - 1;
        if (id < 0) id = g_joint_quad_group_counter++;
        // A size of 0 or less read from a name gives the default size (see JointQuadTexture::setup).
        const uint32_t w = !sized ? kJointQuadDefaultSize : width > 0 ? static_cast<uint32_t>(width) : 0;
        const uint32_t h = !sized ? kJointQuadDefaultSize : height > 0 ? static_cast<uint32_t>(height) : 0;
        // No new id is drawn between the surfaces of one call, so they all join the same group. An
        // empty texture name falls back to the material's name.
        JointQuadGroup* group = get_or_create_group(id, texture_name.empty() ? s.name : texture_name, w, h, first, x);
        if (static_cast<int32_t>(group->texture.parts.size()) < kJointQuadMaxParts)
            group->texture.parts.push_back(s.material);
        else
            ++refused_;
        // Keyed by the material's name, the first key a detach tries. Two surfaces of one name
        // share the entry, and the later one replaces it.
        group_ids_[s.name] = id;
    }
}

// Records what was attached from an object so that it can be detached once the object has gone.
// The names are copied because the set only lends them, while the materials are kept as plain
// pointers and must not be followed later. Attaching again from the same object replaces its
// record.
void JointQuadSystem::note_attached_source(const void* object, const JointQuadModel& set) {
    auto it = std::find_if(attached_sources_.begin(), attached_sources_.end(),
                           [object](const JointQuadAttachedSource& a) { return a.object == object; });
    if (it == attached_sources_.end()) it = attached_sources_.insert(attached_sources_.end(), {object, {}, {}});
    it->names.clear();
    it->materials.clear();
    for (int32_t i = 0; i < set.surface_count; ++i) {
        it->names.emplace_back(set.surfaces[i].name ? set.surfaces[i].name : "");
        it->materials.push_back(set.surfaces[i].material);
    }
}

void JointQuadSystem::detach_attached_source(const void* object) {
    const auto it = std::find_if(attached_sources_.begin(), attached_sources_.end(),
                                 [object](const JointQuadAttachedSource& a) { return a.object == object; });
    if (it == attached_sources_.end()) return;
    // These surfaces borrow the names held in the record, so the record can be erased only after
    // the detach.
    std::vector<JointQuadSurface> surfaces;
    for (size_t i = 0; i < it->names.size(); ++i) surfaces.push_back({it->names[i].c_str(), it->materials[i]});
    // The pose is not read by a detach.
    detach_model_parts({nullptr, surfaces.data(), static_cast<int32_t>(surfaces.size())});
    attached_sources_.erase(it);
}

// Drops the record without detaching anything, for a caller that has already detached the
// materials. Otherwise the detach would be tried again once the object is released.
void JointQuadSystem::forget_attached_source(const void* object) {
    std::erase_if(attached_sources_, [object](const JointQuadAttachedSource& a) { return a.object == object; });
}

void JointQuadSystem::attach_model_materials(const JointQuadModel& set, const std::string& texture_name, float value) {
    attach_materials(set, texture_name, value, false, 0, 0);
}

void JointQuadSystem::attach_model_materials_sized(const JointQuadModel& set, const std::string& texture_name,
                                                   int32_t width, int32_t height) {
    attach_materials(set, texture_name, 0.0f, true, width, height);
}

// Adds to the list if it already exists instead of replacing it. Null textures are passed over,
// and those beyond the limit are left out. Each entry holds its own reference, given back in
// shutdown or the destructor.
void JointQuadSystem::load_texture_list(const std::string& list, MaterialTexture* const* textures, int32_t count) {
    auto& l = texture_lists_[list];
    for (int32_t i = 0; i < count; ++i) {
        if (static_cast<int32_t>(l.size()) >= kJointQuadMaxListTextures) break;
        if (!textures[i]) continue;
        textures[i]->add_ref();
        l.push_back(textures[i]);
    }
    if (auto_retexture) retexture_groups();
}

void JointQuadSystem::retexture_groups() {
    std::lock_guard<std::recursive_mutex> g(groups_lock_);
    for (auto& [id, group] : groups_) {
        // A group that keeps its texture is left alone unless relist is set for it.
        if (group->keep_texture != 0 && !group->relist) continue;
        const auto it = texture_lists_.find(group->list_name);
        if (it == texture_lists_.end() || it->second.empty()) continue;
        int32_t state = static_cast<int32_t>(perf_clock_microseconds_at(host::perf_counter()));
        for (int32_t i = 0; i < static_cast<int32_t>(group->texture.parts.size()); ++i) {
            // The clock is read once per group and the sequence is stepped for each part, so the
            // parts draw separately instead of all showing one texture.
            state = lcg31_step(state);
            group->texture.bind_texture(i, it->second[static_cast<size_t>(state) % it->second.size()]);
        }
    }
}

// ---- uploads and the compute pass ----

bool JointQuadSystem::queue_upload(const TextureUpload& upload) {
    std::lock_guard<std::recursive_mutex> u(uploads_lock_);
    // A full queue refuses the upload and the pixels stay with the caller. Once an upload marked
    // present is accepted, drain_queue or shutdown frees its pixels, so they must come from the
    // engine heap.
    if (static_cast<int32_t>(uploads_.size()) >= kJointQuadMaxUploads) return false;
    uploads_.push_back(upload);
    return true;
}

// Takes the whole queue in one swap, so threads that queue images wait only for the swap and not
// for the texture work. The uploads are then handled in the order they were queued.
void JointQuadSystem::drain_queue(float) {
    std::vector<TextureUpload> local;
    {
        std::lock_guard<std::recursive_mutex> u(uploads_lock_);
        local.swap(uploads_);
        // The swap left an empty vector without storage; reserving here keeps queue_upload from
        // growing it under the lock.
        uploads_.reserve(kJointQuadMaxUploads);
    }
    for (TextureUpload& r : local) {
        if (!r.present) continue;
        JointQuadGroup* group = find_group(r.group_id);
        if (group && device && r.width > 0 && r.height > 0) {
            JointQuadTexture& t = group->texture;
            // Group textures are rounded up to multiples of 4: an upload of such a size matches too.
            const uint32_t w = static_cast<uint32_t>(r.width), h = static_cast<uint32_t>(r.height);
            // An image of 510 x 510 matches a 512 x 512 texture and is copied into it. An image of
            // another rounded size makes setup replace the texture, under a new name built from
            // the upload's number and the group id.
            const bool same = t.resource && device->texture(t.resource) && t.width == round_up4(w) && t.height == round_up4(h);
            if (!same) {
                char name[64];
                std::snprintf(name, sizeof name, "joint_quad_%d_%d", r.name_number, r.group_id);
                t.setup(name, device, static_cast<uint32_t>(r.width), static_cast<uint32_t>(r.height));
            }
            const TextureHandle temp =
                device->create_texture(fixed_name("joint_quad_upload"), kJointQuadTemporaryFlags, static_cast<uint32_t>(r.width),
                                       static_cast<uint32_t>(r.height), 1, 1, kJointQuadTextureFormat, r.pixels, kNoTexture, nullptr);
            if (temp) {
                // A full resource copy needs equal sizes, and the temporary has the exact size of
                // the image. A 510 wide image in a 512 wide texture therefore takes the region
                // copy.
                if (t.width == w && t.height == h)
                    device->immediate->copy_resource(t.resource, temp);
                else  // a smaller image lands at the texture's corner
                    device->immediate->copy_texture_region(t.resource, 0, temp, 0, 0, 0);
                // The context releases its transient textures after the frame; when its list is
                // full the temporary goes at once.
                if (!device->immediate->queue_release(temp)) device->destroy_texture(temp);
            }
            if (!same) t.bind_own_texture();
            group->upload_count += 1;
            group->upload_pending = 0;
        }
        // Reached also when the group has gone or the size is not valid, because the queue owns
        // the pixels whatever became of the image.
        engine_heap().free(r.pixels);
    }
    // Counts calls, not uploads. timed_gpu_pass measures its wait with it, so this has to keep
    // being called, even with nothing queued, for a pass to finish.
    frame_counter += 1;
}

// Runs at most one pass at a time in two steps: start it when the timer has run out and none is
// pending, then map the readback some frames later. Both steps are tried on each call.
void JointQuadSystem::timed_gpu_pass(TextureHandle texture) {
    // Leaving before the clock is read means that time spent without groups is taken off the timer
    // in one piece by the next full call.
    if (group_count() == 0 || !device) return;
    const double now = perf_clock_seconds();
    pass_timer -= static_cast<float>(now - last_clock);
    last_clock = now;
    RenderContext& ctx = *device->immediate;
    if (pending_frame == -1 && pass_timer < 0.0f) {
        if (input_set.handles && input_set.count > 0) {
            // The texture can differ from call to call, so the first input slot is written again
            // for each pass, unlike the output.
            input_set.handles[0] = resource_slot(texture);
            ctx.update_resource_set(input_set.set, input_set.count, input_set.handles);
        }
        const TextureInfo info = device->texture_info(texture);
        // The size travels in the same constant buffer as the points, so it has to be stored
        // before the buffer is updated below.
        points_.size[0] = static_cast<float>(info.width);
        points_.size[1] = static_cast<float>(info.height);
        if (pass_constants.handle) {
            ctx.update_constant_buffer(pass_constants.handle, &points_, sizeof points_);
            ctx.upload_constant_buffer(pass_constants.handle);
        }
        // One thread group is dispatched per quad: 36 points at 12 each give 3. With no program or
        // no quad the dispatch is left out, yet the copy and the wait still follow.
        if (has_program && point_count >= kJointQuadPointsPerQuad) {
            CommandList list(device, nullptr);
            uint8_t* command = list.add_dispatch(
                DispatchDesc{0, {static_cast<uint32_t>(point_count / kJointQuadPointsPerQuad), 1, 1}}, pass_state);
            if (command) {
                RenderPass pass{};
                pass.depth_format = 255;
                const uint8_t* cmds[] = {command};
                ctx.run_compute_pass(pass, {1, sizeof(void*), cmds});
                // The command block belongs to this function and is freed only after the pass that
                // reads it has been run.
                engine_heap().free(command);
            }
            CommandList::free_finished(list.finish());
        }
        ctx.copy_resource(pass_readback, pass_output);
        pending_frame = frame_counter;
    }
    // A copy made at frame 10 is mapped from frame 14 on, which gives the GPU time to finish
    // before the CPU asks for the data.
    if (pending_frame >= 0 && pending_frame + 3 < frame_counter) {
        // The timer restarts here and not at the dispatch, so the period is counted from the end
        // of one pass to the start of the next.
        pass_timer = pass_period;
        pending_frame = -1;
        const TextureEntry* e = device->texture(pass_readback);
        if (e && e->resource) {
            BufferMapping mapping{};
            void* data = nullptr;
            uint32_t w = 0, h = 0, pitch = 0;
            if (ctx.map_texture(&mapping, 0, pass_readback, &data, &w, &h, &pitch)) {
                readback_mapped = 1;
                ctx.context->unmap(e->resource, 0);
            }
        }
        readback_mapped = 0;
    }
}
