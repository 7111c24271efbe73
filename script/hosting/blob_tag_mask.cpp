// A data blob's name list turned into tag bits through the tag registry.
#include "game/data/tags/mask128.h"
#include "game/data/tags/tag_registry.h"
#include "script/hosting/data_blob.h"

void BlobEntry::tag_mask(const BlobNameList* list, Mask128& mask) {
    if (!list) return;
    const int32_t n = list->count();
    for (int32_t i = 0; i < n; ++i) {
        const int32_t bit = TagRegistry::bit_of(NameArg(list->text(i)));
        if (bit >= 0) mask = mask | Mask128::bit(static_cast<uint32_t>(bit));
    }
}
