// The skill table and its file.
#include "game/data/defs/skill_table.h"

#include <cstring>

#include "game/data/tags/chunk_reader.h"

// Fills the global skill table from its data file and draws skill levels from the weights read
// with it. The constructor gives each entry its defaults, so lookups work before a load and after
// one that fails. A load replaces entries by record id, then replaces the weights that pick_level
// sums.
SkillTable g_skill_table;

void SkillDefinition::init_default() {
    std::memset(this, 0, sizeof *this);
    // These sit one past the last usable value; zero would name a real class.
    class_a = 3;
    class_b = 4;
    class_c = 71;
}

SkillTable::SkillTable() {
    for (SkillDefinition& d : entries) d.init_default();
    std::memset(level_weights, 0, sizeof level_weights);
}

namespace {

// A 20-byte text up to its first zero, zero-filled (all 20 characters when there is none).
void copy_name(char* dst, const uint8_t* src) {
    std::memset(dst, 0, SkillDefinition::kNameBytes);
    for (int32_t i = 0; i < SkillDefinition::kNameBytes && src[i]; ++i) dst[i] = static_cast<char>(src[i]);
}

}  // namespace

void SkillTable::load(const NameHashMap* devices) {
    DataFile file(devices, kDataMount, kPath);
    if (!file.opened()) return;
    ChunkReader& r = file.reader();
    r.read_value<uint32_t>();
    const int32_t n = r.read_value<int32_t>();
    for (int32_t k = 0; k < n && !r.damaged(); ++k) {
        SkillDefinition d;
        d.id = r.read_value<uint8_t>();
        d.class_a = r.read_value<uint8_t>();
        d.class_b = r.read_value<uint8_t>();
        d.class_c = r.read_value<uint8_t>();
        d.bias = r.read_value<int8_t>();
        uint8_t text[SkillDefinition::kNameBytes];
        r.read(text, sizeof text);
        copy_name(d.name, text);
        r.read(text, sizeof text);
        copy_name(d.alt_name, text);
        for (int32_t level = 0; level < SkillDefinition::kLevels; ++level) {
            int8_t lead[6];
            r.read(lead, sizeof lead);
            // The six lead bytes precede the ratings of each level, but those of levels 1 to 4 are
            // read just to keep the position.
            if (level == 0) std::memcpy(d.extras, lead, sizeof lead);
            r.read(d.levels[level], SkillDefinition::kRatings);
        }
        // A record cut short must not replace an entry.
        if (r.damaged()) break;
        // The table has no room for ids of 74 and above: such records are dropped.
        if (d.id < kEntries) entries[d.id] = d;
    }
    if (!r.damaged()) {
        r.read_value<uint32_t>();
        uint8_t weights[kKinds][4];
        r.read(weights, sizeof weights);
        if (!r.damaged()) std::memcpy(level_weights, weights, sizeof weights);
    }
    file.finish();
}

int32_t SkillTable::pick_level(int32_t kind, int32_t value) const {
    int32_t sum = 0;
    for (int32_t i = 0; i < 4; ++i) {
        // Weights 10, 20, 30, 40 with value 30: the sums 10 and 30 are not above it, 60 is, so the
        // result is 2. A zero weight is passed over.
        sum += level_weights[kind][i];
        if (value < sum) return i;
    }
    return 4;
}
