#pragma once
// The ratings of a player record as the interface shows them: the seven aggregate ratings of his
// skills (computed afresh from his stored skills, with his modifier block) and his overall rating
// with its fraction (the aggregates times his kind's weights plus the offset, clamped to the cap
// and then to 0; a kind outside the weight table weighs nothing).
struct PlayerRecord;

struct PlayerRatingValues {
    float aggregates[7];
    float overall;
};

PlayerRatingValues player_rating_values(const PlayerRecord& player);
