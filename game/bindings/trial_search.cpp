// The trial search: requests, rounds, the block pool and the script protocol.
#include "game/bindings/trial_search.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "geometry/tri_mesh.h"
#include "script/binding/heap.h"
#include "script/binding/kept_values.h"
#include "script/binding/lua_class.h"
#include "script/binding/member_kinds.h"
#include "script/binding/stack_ref.h"
#include "script/binding/tick_time.h"

void copy_name_text(char out[64], const char* text) {
    std::memset(out, 0, 64);
    size_t n = std::strlen(text);
    if (n > 63) {
        n = 63;
        // Drop a character the cut would split: back to the start of the character at the cut.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    }
    std::memcpy(out, text, n);
}

namespace {

bool has_parameters(const TrialConfig& c) { return c.parameters.count > 0; }

// The result slot of trial g in round k: the round's one slot without parameters, else slot g.
int32_t slot_index(const TrialConfig& c, int32_t round, int32_t g) { return has_parameters(c) ? g : round; }

SimPointsEntry* append_slot(SimPoints& r) {
    if (r.count < 0 || r.count >= SimPoints::kCapacity) return nullptr;
    SimPointsEntry& e = r.entries[r.count++];
    e.init();
    e.include = 1;
    return &e;
}

void add_value(SimPointsEntry& e, const char* name, size_t length, float value) {
    if (e.item_count < 0 || e.item_count >= 2) return;
    SimPointsItem& item = e.items[e.item_count++];
    std::memset(&item, 0, sizeof item);
    std::memcpy(item.name, name, length < 63 ? length : 63);
    item.factor = value;
}

size_t text_length(const char (&text)[64]) {
    const void* end = std::memchr(text, 0, 64);
    return end ? static_cast<size_t>(static_cast<const char*>(end) - text) : 64;
}

}  // namespace

TrialSearch::TrialSearch() {
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    requests.capacity = kRequestCapacity;
    pool.stride = static_cast<int64_t>(TrialWorld::kBlockSize);
    pool.flag = 1;
    copy_name_text(pool.name, kTrialSearchDefaultName);
    pool.block = engine_heap().allocate(static_cast<size_t>(kPoolCapacity) * TrialWorld::kBlockSize, 16);
    if (pool.block) {
        pool.capacity = kPoolCapacity;
        // Linked in address order: each free block's first 8 bytes point to the next.
        auto* base = static_cast<unsigned char*>(pool.block);
        for (int32_t i = kPoolCapacity - 1; i >= 0; --i) {
            unsigned char* b = base + static_cast<size_t>(i) * TrialWorld::kBlockSize;
            std::memcpy(b, &pool.first_free, sizeof(void*));
            pool.first_free = b;
        }
    }
    sample_sets.capacity = SampleSet::kCapacity;
    context_ref = -1;
    setup_function = -1;
}

TrialSearch::~TrialSearch() {
    finish_all(script_calling_state());
    engine_heap().free(pool.block);
    pool.block = nullptr;
    pool.first_free = nullptr;
    LuaBinding::release_ref(script_calling_state(), &setup_function);
    LuaBinding::release_ref(script_calling_state(), &context_ref);
    sample_sets.count = 0;
}

int32_t TrialSearch::free_block_count() const {
    int32_t n = 0;
    for (void* b = pool.first_free; b; std::memcpy(&b, b, sizeof b)) ++n;
    return n;
}

void* TrialSearch::take_block() {
    void* b = pool.first_free;
    if (!b) return nullptr;
    std::memcpy(&pool.first_free, b, sizeof(void*));
    if (++pool.in_use > pool.highest) pool.highest = pool.in_use;
    return b;
}

void TrialSearch::return_block(void* b) {
    std::memcpy(b, &pool.first_free, sizeof(void*));
    pool.first_free = b;
    --pool.in_use;
}

void TrialSearch::collect(const TrialRequest& request) {
    TrialConfig& c = *request.config;
    SimPoints& r = *request.result;
    const int32_t k = request.round;
    // Every world of the configuration is this search's (the configuration is searched by one at
    // a time) and goes back to its pool, the round's and any a change of the parameters during
    // the search left outside it, so that none outlives the request in a block of this pool.
    for (TrialWorld*& world : c.trials) {
        if (!world) continue;
        if (world->manager()) world->manager()->remove(world);
        world->~TrialWorld();
        return_block(world);
        world = nullptr;
    }
    const int32_t first = has_parameters(c) ? kTrialsPerRound * k : 0;
    const int32_t last = has_parameters(c) ? first + kTrialsPerRound - 1 : 0;
    for (int32_t g = first; g <= last && g < TrialConfig::kTrials; ++g) {
        const int32_t s = slot_index(c, k, g);
        if (g >= c.recordings.count || s >= r.count) continue;
        const TrialRecording* rec = c.recordings.items[g];
        if (!rec || rec->is_empty()) continue;
        SimPointsEntry& slot = r.entries[s];
        float outcome[4];
        bool found = false;
        int64_t t0 = rec->tick_at(rec->first);
        if (!c.window_a.has_value) {
            found = rec->search_from(t0, outcome);
        } else {
            if (c.refine && c.refine_has_value) {
                int64_t refined = 0;
                if (rec->search_tick_from(t0, &refined)) t0 = refined;
            }
            const int32_t from = rec->first_at_or_after(t0, rec->first, rec->last);
            found = rec->window_search(from, rec->last, &c.window_a.value.x, &c.window_b.value.x, outcome);
        }
        if (!found) rec->value_at(rec->tick_at(rec->last), outcome);
        std::memcpy(slot.position, outcome, sizeof slot.position);
        slot.is_valid = found ? 1 : 0;
    }
    c.in_progress = 0;
}

void TrialSearch::interpolate(const TrialRequest& request) const {
    const TrialConfig& c = *request.config;
    SimPoints& r = *request.result;
    r.transform_bounds();
    IntHashMap32 weights;
    tri_weight_map_init(weights);
    float projected[4];
    r.transform_point(lookup_parameter, &c.aim_point.x, weights, projected);
    r.result.count = 0;
    r.key = static_cast<uint64_t>(c.result_id.value);
    for (int32_t i = 0; i < weights.capacity(); ++i) {
        if (!weights.is_live(i)) continue;
        const auto* w = reinterpret_cast<const TriWeight*>(weights.slot(i));
        if (!(w->weight > kTrialWeightThreshold) || w->key < 0 || w->key >= r.count) continue;
        const SimPointsEntry& e = r.entries[w->key];
        for (int32_t v = 0; v < e.item_count && v < 2; ++v) {
            const SimPointsItem& item = e.items[v];
            const size_t length = text_length(item.name);
            int32_t found = -1;
            for (int32_t j = 0; j < r.result.count; ++j)
                if (text_length(r.result.items[j].name) == length &&
                    std::memcmp(r.result.items[j].name, item.name, length) == 0)
                    found = j;
            if (found < 0) {
                if (r.result.count >= 2) continue;
                found = r.result.count++;
                std::memset(&r.result.items[found], 0, sizeof r.result.items[found]);
                std::memcpy(r.result.items[found].name, item.name, length < 63 ? length : 63);
            }
            r.result.items[found].weight += w->weight * item.factor;
        }
    }
    for (int32_t j = 0; j < r.result.count; ++j) {
        auto& item = r.result.items[j];
        const TrialParameter* p = c.parameter_named(item.name, text_length(item.name));
        if (!p) {
            item.weight = 0.0f;
            continue;
        }
        if (item.weight < p->minimum) item.weight = p->minimum;
        if (item.weight > p->maximum) item.weight = p->maximum;
    }
}

void TrialSearch::finish_all(lua_State* L) {
    for (int32_t i = 0; i < requests.count; ++i) {
        collect(requests.items[i]);
        let_go(requests.items[i]);
        LuaBinding::release_ref(L, &requests.items[i].callback_ref);
    }
    requests.count = 0;
}

void TrialSearch::let_go(const TrialRequest& request) {
    if (request.config->searched_by == this) request.config->searched_by = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Script protocol

LuaBoundClass g_trial_search_class;

namespace {

TrialSearch* search_self(lua_State* L) { return lua_self<TrialSearch>(L, g_trial_search_class); }

// A request is told apart by its table {callback, configuration, result} (at stack index `table`),
// which also keeps both records alive: its registry number may be handed out again to a request a
// script starts inside a callback, after the first was finished. The request's index while it is
// pending, else -1.
int32_t pending_index(lua_State* L, const TrialSearch& search, int table) {
    for (int32_t i = 0; i < search.requests.count; ++i) {
        LuaBinding::push_ref(L, search.requests.items[i].callback_ref);
        const bool same = lua_rawequal(L, -1, table) != 0;
        lua_pop(L, 1);
        if (same) return i;
    }
    return -1;
}

// Launches trial g of the request with the values of result slot s; a trial without a free block
// is refused (the slot keeps no outcome). The setup function is script code: a request it
// finishes (finish_all) starts no trial; false then. `table` holds the request's table.
bool launch(lua_State* L, TrialSearch& search, int context_index, const TrialRequest& request, int table, int32_t g,
            int32_t s) {
    TrialConfig& c = *request.config;
    const int top = lua_gettop(L);
    if (c.trials[g]) return true;  // still running: its round has not been collected
    TrialRecording* recording = c.recordings.items[g];
    recording->reset(kTrialResetValue);
    if (!search.pool.first_free) return true;
    LuaBinding::push_script_member(L, &search.setup_function);
    if (!lua_isfunction(L, -1)) {
        luaL_error(L, "TrialSearch: setup_function: function expected, got %s", luaL_typename(L, -1));
        return false;
    }
    lua_pushvalue(L, context_index);
    LuaBinding::push_script_member(L, &c.setup_argument);
    LuaBinding::push_script_member(L, &search.context_ref);
    const SimPointsEntry& slot = request.result->entries[s];
    lua_createtable(L, 0, 2);
    for (int32_t v = 0; v < slot.item_count && v < 2; ++v) {
        lua_pushlstring(L, slot.items[v].name, text_length(slot.items[v].name));
        lua_pushnumber(L, slot.items[v].factor);
        lua_rawset(L, -3);
    }
    lua_call(L, 4, 1);
    const auto* setup =
        static_cast<const TrialSetup*>(LuaBinding::to_native(L, &g_trial_setup_class.descriptor, -1, nullptr));
    // The request's records are alive (its table is on the stack), but a request the setup
    // function finished takes no new trial, and a trial started meanwhile holds the slot.
    if (pending_index(L, search, table) < 0 || c.trials[g] || !search.pool.first_free || g >= c.recordings.count ||
        !c.recordings.items[g]) {
        lua_settop(L, top);
        return false;
    }
    recording = c.recordings.items[g];
    char text[261];
    std::snprintf(text, sizeof text, kTrialWorldNamePattern, static_cast<int>(g));
    void* block = search.take_block();
    NameHandle* name = StringPool::instance().intern(text, static_cast<uint32_t>(std::strlen(text)));
    auto* world = new (block) TrialWorld(30, 1, name);
    c.trials[g] = world;
    QuantizedGrid grid;
    grid.construct();
    const unsigned char work[64] = {};
    world->start(*setup, work, recording, &grid, c.trial_mode);
    trial_world_set_end_tick(world, setup->start_tick + seconds_to_ticks(kTrialDurationSeconds));
    if (search.manager) search.manager->add(world);
    lua_settop(L, top);
    return true;
}

// Starts the request's round (a copy of the request: the list may change under the setup
// function); `table` holds the request's table.
void start_round(lua_State* L, TrialSearch& search, int context_index, const TrialRequest request, int table) {
    TrialConfig& c = *request.config;
    SimPoints& r = *request.result;
    const int32_t k = request.round;
    if (!has_parameters(c)) {
        if (append_slot(r) && !launch(L, search, context_index, request, table, 0, r.count - 1)) return;
    } else {
        SampleSet set{};
        if (k < search.sample_sets.count) set = search.sample_sets.items[k];
        for (int32_t j = 0; j < TrialSearch::kTrialsPerRound; ++j) {
            const int32_t g = TrialSearch::kTrialsPerRound * k + j;
            if (g != r.count) break;  // the result record's slots follow the trials
            SimPointsEntry* slot = append_slot(r);
            if (!slot) break;
            if (g % 5 == 0 && g >= 5) {
                for (int32_t v = 0; v < r.result.count && v < 2; ++v)
                    add_value(*slot, r.result.items[v].name, text_length(r.result.items[v].name),
                              r.result.items[v].weight);
            } else {
                const float x = j < set.count ? set.pairs[j].x : 0.0f;
                const float y = j < set.count ? set.pairs[j].y : 0.0f;
                for (int32_t p = 0; p < c.parameters.count && p < 2; ++p) {
                    const TrialParameter& param = c.parameters.items[p];
                    const float f = p == 0 ? x : y;
                    add_value(*slot, param.name->c_str(), param.name->length(),
                              param.minimum + (param.maximum - param.minimum) * f);
                }
            }
            if (!launch(L, search, context_index, request, table, g, g)) return;
        }
    }
    c.in_progress = 1;
}

int search_start(lua_State* L) {
    TrialSearch* search = search_self(L);
    auto* config = static_cast<TrialConfig*>(LuaBinding::to_native(L, &g_trial_config_class.descriptor, 3, nullptr));
    auto* result = static_cast<SimPoints*>(LuaBinding::to_native(L, &g_sim_points_class.descriptor, 4, nullptr));
    luaL_checktype(L, 5, LUA_TFUNCTION);
    if (search->requests.count >= TrialSearch::kRequestCapacity)
        return luaL_error(L, "TrialSearch: %d searches are pending already", TrialSearch::kRequestCapacity);
    const int32_t needed = has_parameters(*config) ? TrialConfig::kTrials : 1;
    if (config->recordings.count < needed) return luaL_error(L, "TrialSearch: the configuration has no recordings (init)");
    // By this search or another: two would collect each other's worlds into their own pools.
    if (config->searched_by) return luaL_error(L, "TrialSearch: the configuration is searched already");
    // A new search starts from an empty result record.
    result->reset();
    result->done = 0;
    result->last_round = 0;
    lua_createtable(L, 3, 0);
    lua_pushvalue(L, 5);
    lua_rawseti(L, -2, 1);
    lua_pushvalue(L, 3);
    lua_rawseti(L, -2, 2);
    lua_pushvalue(L, 4);
    lua_rawseti(L, -2, 3);
    const int table = lua_gettop(L);
    lua_pushvalue(L, table);
    TrialRequest& request = search->requests.items[search->requests.count++];
    request = {config, result, luaL_ref(L, LUA_REGISTRYINDEX), 0};
    config->searched_by = search;
    start_round(L, *search, 2, request, table);
    return 0;
}

int search_update(lua_State* L) {
    TrialSearch* search = search_self(L);
    for (int32_t i = search->requests.count - 1; i >= 0; --i) {
        if (i >= search->requests.count) continue;
        TrialRequest request = search->requests.items[i];
        search->collect(request);
        SimPoints& r = *request.result;
        const TrialConfig& c = *request.config;
        r.last_round = request.round >= TrialSearch::kRounds - 1 ? 1 : 0;
        if (c.window_a.has_value) r.setup_frame(&c.window_a.value.x, &c.window_b.value.x);
        if (r.count >= 3) search->interpolate(request);
        if (request.callback_ref < 0) continue;
        const int top = lua_gettop(L);
        LuaBinding::push_ref(L, request.callback_ref);
        const int table = lua_gettop(L);  // kept across the call: it keeps the records alive
        lua_rawgeti(L, -1, 1);
        LuaBinding::push_object(L, &g_sim_points_class.descriptor, &r);
        lua_pushvalue(L, 2);
        lua_pushvalue(L, 3);
        lua_pushvalue(L, 4);
        lua_call(L, 4, 1);
        const bool accepted = lua_toboolean(L, -1);
        lua_pop(L, 1);
        // The callback may have changed the list (finish_all, a new search that took the same
        // registry number): act only on the request it judged, wherever it now is.
        const int32_t at = pending_index(L, *search, table);
        if (at < 0) {
            lua_settop(L, top);
            continue;
        }
        TrialRequest& live = search->requests.items[at];
        if (accepted || live.round >= TrialSearch::kRounds - 1) {
            r.done = 1;
            search->let_go(live);
            LuaBinding::release_ref(L, &live.callback_ref);
            std::memmove(&search->requests.items[at], &search->requests.items[at + 1],
                         sizeof(TrialRequest) * static_cast<size_t>(search->requests.count - at - 1));
            --search->requests.count;
        } else {
            ++live.round;
            start_round(L, *search, 2, live, table);
        }
        lua_settop(L, top);
    }
    return 0;
}

int search_finish_all(lua_State* L) {
    search_self(L)->finish_all(L);
    return 0;
}

int search_set_sample_sets(lua_State* L) {
    TrialSearch* search = search_self(L);
    search->lookup_parameter = lua_check_int32(L, 2);
    luaL_checkany(L, 3);
    search->sample_sets.count = 0;
    lua_for_each_pair(L, 3, [&](int, int set_index) {
        if (search->sample_sets.count >= SampleSet::kCapacity) return;  // a sixth set is ignored
        SampleSet& set = search->sample_sets.items[search->sample_sets.count++];
        set = {};
        set.capacity = SampleSet::kCapacity;
        lua_for_each_pair(L, set_index, [&](int, int pair_index) {
            if (set.count >= SampleSet::kCapacity || !lua_istable(L, pair_index)) return;
            lua_pushinteger(L, 1);
            lua_gettable(L, pair_index);
            lua_pushinteger(L, 2);
            lua_gettable(L, pair_index);
            // A pair without both numbers is ignored. The reads' script code may set the sample
            // sets again (and fill this one): the set's room is looked at after them.
            if (lua_isnumber(L, -2) && lua_isnumber(L, -1) && set.count < SampleSet::kCapacity)
                set.pairs[set.count++] = {static_cast<float>(lua_tonumber(L, -2)), static_cast<float>(lua_tonumber(L, -1))};
            lua_pop(L, 2);
        });
    });
    return 0;
}

int search_pending(lua_State* L) {
    lua_pushinteger(L, search_self(L)->requests.count);
    return 1;
}
int search_blocks_in_use(lua_State* L) {
    lua_pushinteger(L, search_self(L)->pool.in_use);
    return 1;
}
int search_highest_in_use(lua_State* L) {
    lua_pushinteger(L, search_self(L)->pool.highest);
    return 1;
}
int search_free_blocks(lua_State* L) {
    lua_pushinteger(L, search_self(L)->free_block_count());
    return 1;
}
int search_sample_set_count(lua_State* L) {
    lua_pushinteger(L, search_self(L)->sample_sets.count);
    return 1;
}
// sample_pair(set, pair): x, y of a stored pair (1-based), nil outside.
int search_sample_pair(lua_State* L) {
    TrialSearch* search = search_self(L);
    const lua_Integer s = luaL_checkinteger(L, 2), p = luaL_checkinteger(L, 3);
    if (s < 1 || s > search->sample_sets.count || p < 1 || p > search->sample_sets.items[s - 1].count) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushnumber(L, search->sample_sets.items[s - 1].pairs[p - 1].x);
    lua_pushnumber(L, search->sample_sets.items[s - 1].pairs[p - 1].y);
    return 2;
}

void construct_search(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) TrialSearch(); }
void search_members(LuaClassBuilder& b) {
    b.add_script_ref_field("context", offsetof(TrialSearch, context_ref))
        .add_script_ref_field("setup_function", offsetof(TrialSearch, setup_function));
    member_kinds::add_object_ref_field<g_trial_world_manager_class>(b, offsetof(TrialSearch, manager), "manager");
}
constexpr LuaMethod kSearchMethods[] = {{"start", search_start},
                                        {"update", search_update},
                                        {"finish_all", search_finish_all},
                                        {"set_sample_sets", search_set_sample_sets},
                                        {"sample_pair", search_sample_pair}};
constexpr LuaProperty kSearchProperties[] = {{"pending", search_pending, nullptr},
                                             {"blocks_in_use", search_blocks_in_use, nullptr},
                                             {"highest_in_use", search_highest_in_use, nullptr},
                                             {"free_blocks", search_free_blocks, nullptr},
                                             {"sample_set_count", search_sample_set_count, nullptr}};
LuaBoundClass* const kSearchPrerequisites[] = {&g_trial_config_class, &g_sim_points_class, &g_trial_setup_class,
                                               &g_trial_world_manager_class};
const LuaClassSpec kSearchSpec{.name = "TrialSearch",
                               .bound = &g_trial_search_class,
                               .storage = kLuaStorageObject,
                               .alignment = 8,
                               .size_of = lua_size_of<TrialSearch>,
                               .construct = construct_search,
                               .destruct = lua_destruct<TrialSearch>,
                               .methods = kSearchMethods,
                               .properties = kSearchProperties,
                               .members = search_members,
                               .prerequisites = kSearchPrerequisites,
                               .size_method = true};
LUA_REGISTER_CLASS(kSearchSpec);

}  // namespace
