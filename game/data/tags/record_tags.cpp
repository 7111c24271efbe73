/*
 * Turns the tag lists into constant text and length tables and converts between a name and its
 * value by position in them. Each text table is expanded from the same list as its length table,
 * so index v means the same name in both, and a TagVocabulary just points at the pair with its
 * count. Compile-time checks stop the build if a name repeats within a list or the paired shared
 * spellings drift apart.
 */
#include "game/data/tags/record_tags.h"

#include <string_view>

namespace {

#define TAG_VOCABULARY_TEXT(name) #name,
// sizeof counts the closing zero, so "Fine" gives 5 - 1 = 4.
#define TAG_VOCABULARY_LENGTH(name) static_cast<uint32_t>(sizeof(#name) - 1),
constexpr const char* kRecordTagTexts[] = {RECORD_TAG_LIST(TAG_VOCABULARY_TEXT)};
constexpr uint32_t kRecordTagLengths[] = {RECORD_TAG_LIST(TAG_VOCABULARY_LENGTH)};
constexpr const char* kRecordTagCTexts[] = {RECORD_TAG_C_LIST(TAG_VOCABULARY_TEXT)};
constexpr uint32_t kRecordTagCLengths[] = {RECORD_TAG_C_LIST(TAG_VOCABULARY_LENGTH)};
constexpr const char* kFlag12Texts[] = {FLAG12_LIST(TAG_VOCABULARY_TEXT)};
constexpr uint32_t kFlag12Lengths[] = {FLAG12_LIST(TAG_VOCABULARY_LENGTH)};
#undef TAG_VOCABULARY_TEXT
#undef TAG_VOCABULARY_LENGTH
#define AUX_CODE_TEXT(name, value) #name,
constexpr const char* kAuxCodeTexts[] = {AUX_CODE_LIST(AUX_CODE_TEXT)};
#undef AUX_CODE_TEXT

// Names that the third tag table shares with the first two: {RecordTag, RecordTagC}.
constexpr int32_t kSharedSpellings[][2] = {{27, 1},   {32, 5},   {45, 9},   {46, 13}, {54, 19},
                                           {55, 20},  {56, 21},  {57, 23},  {58, 24}, {68, 36},
                                           {69, 37},  {70, 38},  {86, 39},  {98, 60}};
constexpr bool shared_spellings_hold() {
    for (const auto& pair : kSharedSpellings)
        if (std::string_view(kRecordTagTexts[pair[0]]) != std::string_view(kRecordTagCTexts[pair[1]])) return false;
    return std::string_view(kAuxCodeTexts[0]) == std::string_view(kRecordTagCTexts[62]);
}
static_assert(shared_spellings_hold());

// Compares each pair once. from_name returns the first match, so a repeated name would make the
// later value unreachable.
template <size_t N>
constexpr bool all_distinct(const char* const (&texts)[N]) {
    for (size_t i = 0; i < N; ++i)
        for (size_t j = i + 1; j < N; ++j)
            if (std::string_view(texts[i]) == std::string_view(texts[j])) return false;
    return true;
}
static_assert(all_distinct(kRecordTagTexts) && all_distinct(kRecordTagCTexts) && all_distinct(kFlag12Texts) &&
              all_distinct(kAuxCodeTexts));

}  // namespace

const TagVocabulary kRecordTagNames{kRecordTagTexts, kRecordTagLengths, kRecordTagCount};
const TagVocabulary kRecordTagCNames{kRecordTagCTexts, kRecordTagCLengths, kRecordTagCCount};
const TagVocabulary kFlag12Names{kFlag12Texts, kFlag12Lengths, kFlag12Count};

int32_t TagVocabulary::from_name(const NameArg& name) const {
    const char* text = name.c_str();
    if (!text) return count;
    // A handle already knows its length; plain text is measured. Comparing lengths first keeps
    // memcmp inside the table's text.
    const size_t length = name.handle ? name.handle->length() : std::strlen(text);
    for (int32_t v = 0; v < count; ++v)
        if (lengths[v] == length && std::memcmp(names[v], text, length) == 0) return v;
    return count;
}

NameHandle* TagVocabulary::to_name(int32_t value) const {
    // The cast makes -1 into 4294967295, so one comparison rejects negative values too; with 99
    // names, 98 is the last value accepted.
    if (static_cast<uint32_t>(value) >= static_cast<uint32_t>(count)) return name_add_ref(StringPool::instance().empty());
    return StringPool::instance().intern(names[value], lengths[value]);
}
