#pragma once
// Team skill rating: a Gaussian belief (mean, standard deviation) per player, team performance as
// the sum of its players', a draw margin and the truncated-Gaussian corrections v and w of the
// two-team update; the same model scores how even a match of two sides would be.
#include <cstdint>
#include <vector>

struct Rating {
    double mean = 1000.0;
    double sigma = 1000.0 / 3.0;
};
static_assert(sizeof(Rating) == 16);

// A script-visible team of at most two ratings; it never grows.
struct TeamRating {
    int32_t count = 0;
    int32_t capacity = 2;
    int32_t grow_step = 0;
    Rating slots[2];
    bool add(const Rating& r) {
        if (count >= capacity) return false;
        slots[count++] = r;
        return true;
    }
};
static_assert(sizeof(TeamRating) == 48);

// The model's constants, on the scale of a new player's 1000 +- 333.3.
constexpr double kRatingBeta = 1000.0 / 6.0;
constexpr double kRatingBetaSquared = kRatingBeta * kRatingBeta;
constexpr double kRatingTauSquared = (1000.0 / 300.0) * (1000.0 / 300.0);
constexpr double kRatingTinyDenominator = 2.222758749e-162;
constexpr double kQualityThresholdHigh = 0.5;
constexpr double kQualityThresholdLow = 0.25;
constexpr double kDrawMarginScale = 2.0 * kRatingBeta;
constexpr double kDrawProbabilityArgument = 0.9;  // a draw chance of 10 %
// Below this share of its old variance a sigma is not shrunk further.
constexpr double kRatingSigmaFloorShare = 1e-6;
// inverse erfc of an argument outside (0, 2): +-this.
constexpr double kRatingInverseErfcLimit = 100.0;

// epsilon = kDrawMarginScale * inverse_erfc(kDrawProbabilityArgument), computed once.
extern const double g_rating_draw_margin;

double rating_normal_pdf(double x, double mean, double sigma);
double rating_erfc(double x);
double rating_normal_cdf(double x, double mean, double sigma);
double rating_inverse_erfc(double p);
double rating_inverse_normal_cdf(double p, double mean, double sigma);

// The corrections of a decisive result and of a draw: v, and w through the out pointer.
double rating_v_win(double delta, double c, double* w = nullptr);
double rating_v_draw(double delta, double c, double* w = nullptr);

// A side's players during a rating: {player key, rating}, and the side's rank (1 = first).
struct RatingTeamMap {
    struct Entry {
        int32_t key;
        Rating rating;
    };
    std::vector<Entry> entries;
    int32_t rank = 1;
    // The entry of `key`, inserted (default rating) when new.
    Entry& find_or_insert(int32_t key);
    const Entry* find(int32_t key) const;
};

// The new ratings of `team`'s players after a match against `opponents`: outcome +1 won, -1
// lost, 0 draw. The opponents are left unchanged.
void rating_update_team(RatingTeamMap& result, const RatingTeamMap& team, const RatingTeamMap& opponents,
                        int32_t outcome);

// The quality of a match of two teams, and its class (0 low, 1 medium, 2 high) when asked.
double rating_match_quality(const RatingTeamMap& a, const RatingTeamMap& b, int32_t* quality_class);
double rating_quality_of_teams(const TeamRating& a, const TeamRating& b, int32_t* quality_class);

// The match's players as the rating reads them.
struct RatedPlayer {
    Rating rating;
    uint8_t side;  // 0 not rated, 1 or 2
    uint8_t has_profile;
    int32_t profile_id;
};

// The rated players of a match, in the order the rating keys them; both sides of twelve fit.
struct RatedPlayerTable {
    static constexpr int32_t kCapacity = 24;
    int32_t count = 0;
    RatedPlayer players[kCapacity] = {};

    void clear() { count = 0; }
    // False when the table is full.
    bool add(const RatedPlayer& p) {
        if (count >= kCapacity) return false;
        players[count++] = p;
        return true;
    }
    void assign(const RatedPlayerTable& src) {
        count = src.count < 0 ? 0 : src.count > kCapacity ? kCapacity : src.count;
        for (int32_t i = 0; i < count; ++i) players[i] = src.players[i];
    }
};

// Who keeps the profiles: the local users and each one's profile record.
class RatingProfileOwner {
public:
    virtual ~RatingProfileOwner() = default;
    virtual int32_t local_user_count() const = 0;
    virtual bool user_is_valid(int32_t user) const = 0;
    virtual int32_t user_id(int32_t user) const = 0;
    // Writes the 8-byte value into the field of that name of the user's profile record; false when
    // the user has no slot.
    virtual bool set_profile_field(int32_t user, const char* field, const void* value, uint32_t size) = 0;
};

constexpr const char* kRatingMeanField = "rating_mean";
constexpr const char* kRatingSigmaField = "rating_sigma";

// Applies a finished match (result 1: side 1 won, 2: side 2 won, else a draw) to its rated
// players and stores the new ratings in the profiles of those who have one. Returns the number
// of profiles written.
int32_t rate_match_result(RatingProfileOwner& owner, const RatedPlayer* players, int32_t count, int32_t result);
inline int32_t rate_match_result(RatingProfileOwner& owner, const RatedPlayerTable& table, int32_t result) {
    return rate_match_result(owner, table.players, table.count, result);
}
