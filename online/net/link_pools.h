#pragma once
// The datagram layer's pool factory: the three pools a session connection and its link draw on
// (datagram buffers, message records, and the further records that hold join requests waiting
// for a hosted session's answer). A transport set either builds its own three pools, or takes the
// external ones: pools the datagram layer keeps for the whole process, built with their first user
// and destroyed with their last, so several sets draw on one budget.
#include <cstdint>
#include <memory>

#include "online/net/block_pool.h"

constexpr uint32_t kLinkPoolDatagrams = 32;
constexpr uint32_t kLinkPoolMessages = 1500;
constexpr uint32_t kLinkPoolFurther = 8;

class LinkPoolSet {
public:
    // Own pools, or with `external` the process's shared ones.
    explicit LinkPoolSet(bool external);
    ~LinkPoolSet();
    LinkPoolSet(const LinkPoolSet&) = delete;
    LinkPoolSet& operator=(const LinkPoolSet&) = delete;

    NamedBlockPool* pool(int32_t i) const { return i >= 0 && i < 3 ? pools_[i] : nullptr; }
    bool external() const { return external_; }

    // Users of the external pools now (0 when none exist).
    static int32_t external_users();

private:
    std::unique_ptr<NamedBlockPool> own_[3];
    NamedBlockPool* pools_[3] = {nullptr, nullptr, nullptr};
    bool external_;
};
