#pragma once
// The catalogue table: a fixed vocabulary of 135 keys and 34 groups (each written once as a list,
// X(name) in value order), an attribute record per key read from one data file and, for every key
// that an attribute record points to, up to 12 rows of ten floats read from a file named after
// that key. Both maps keep their slots inside the object and never grow.
#include <cstddef>
#include <cstdint>

#include "script/binding/int_hash_map.h"
#include "script/binding/name_handle.h"

struct NameHashMap;

#define CATALOGUE_KEY_LIST(X) \
    X(PaceThird) X(League) X(Cheer) X(Farewell) X(SixDerby) X(Crease) \
    X(CupRun) X(DayDerby) X(HeroFormFour) X(Direct) X(StrikeDebut) X(Opening) \
    X(StarTrophy) X(BlockCatch) X(Pitch) X(ByeTurning) X(TestSafe) X(Square) \
    X(Yorker) X(Point) X(CalmBye) X(Bowler) X(Early) X(DayOut) \
    X(SlowLeague) X(ByeFinal) X(SlipMid) X(SeamPoint) X(DewSeam) X(Local) \
    X(OffLoft) X(WideDuck) X(DuckCrease) X(PartnerSafe) X(OnSpinSlump) X(CreaseFull) \
    X(SweepFlickLeague) X(CutSlogBoundary) X(FinePitch) X(DefendDuskLate) X(TeaVeteran) X(Villain) \
    X(PeakDew) X(OffInnings) X(TeaRookie) X(Appeal) X(Wicket) X(WornCracked) \
    X(FieldStand) X(DriveEarly) X(PaceDeepPartner) X(NurdleCup) X(SoftForm) X(TripleField) \
    X(SafeDerby) X(FineEdge) X(SixDefend) X(Review) X(DeathDusk) X(Flat) \
    X(RingCrease) X(OpeningSeam) X(Cracked) X(NewFour) X(Home) X(Keeper) \
    X(Century) X(DayTest) X(Nurdle) X(FlatPointHit) X(DuckPull) X(Light) \
    X(SquareReview) X(RotateDrinks) X(LoftSweep) X(TossLong) X(TimidMomentum) X(Throw) \
    X(BatFormAttack) X(PointOut) X(Record) X(AwaySeam) X(SlipNight) X(DuckDry) \
    X(BowlerCollapse) X(OnSilent) X(Rotate) X(Sharp) X(Middle) X(Dawn) \
    X(Turning) X(InnerNew) X(Maiden) X(HitOld) X(Innings) X(HomeAway) \
    X(ByeSlow) X(DeepOn) X(Glance) X(DewChase) X(Quick) X(PointLunch) \
    X(Strike) X(LegDry) X(FinePull) X(HitOut) X(DuskDay) X(LeagueHook) \
    X(PullMid) X(SixDay) X(RunStrike) X(WornHome) X(Attack) X(DropPeakOn) \
    X(YorkerOver) X(PeakOld) X(OffLeg) X(HeroDrive) X(CutForm) X(Single) \
    X(Drive) X(OutGully) X(Nudge) X(RunBat) X(Death) X(StrikeTotalSlog) \
    X(SafeInjury) X(ByeDeep) X(SixCheerAway) X(CupDefend) X(HomeOnDrive) X(SixStar) \
    X(Worn) X(DebutLong) X(SoftOnRecord)

#define CATALOGUE_GROUP_LIST(X) \
    X(OldBatter) X(OutRain) X(CatchBatter) X(ShortDry) X(TurningBoldCaptain) X(AwayRain) \
    X(TurningDusk) X(Block) X(FourRing) X(SeriesPull) X(CupCheer) X(FlickThrow) \
    X(PaceReview) X(BatterGlance) X(Rookie) X(HitMid) X(SixDawn) X(SoftForm) \
    X(VillainOpening) X(ShortTarget) X(ByeOver) X(Total) X(Ball) X(DeathDusk) \
    X(Lunch) X(ManHard) X(SixQuick) X(Cracked) X(Batter) X(Risky) \
    X(Keeper) X(Slump) X(DayTest) X(Timid)

#define CATALOGUE_VOCABULARY_ENUM(name) name,
enum class CatalogueKey : uint8_t { CATALOGUE_KEY_LIST(CATALOGUE_VOCABULARY_ENUM) };
enum class CatalogueGroup : uint8_t { CATALOGUE_GROUP_LIST(CATALOGUE_VOCABULARY_ENUM) };
#undef CATALOGUE_VOCABULARY_ENUM
#define CATALOGUE_VOCABULARY_COUNT(name) +1
constexpr int32_t kCatalogueKeyCount = 0 CATALOGUE_KEY_LIST(CATALOGUE_VOCABULARY_COUNT);
constexpr int32_t kCatalogueGroupCount = 0 CATALOGUE_GROUP_LIST(CATALOGUE_VOCABULARY_COUNT);
#undef CATALOGUE_VOCABULARY_COUNT
static_assert(kCatalogueKeyCount == 135 && kCatalogueGroupCount == 34);

constexpr uint8_t kCatalogueNoKey = 135;
constexpr uint8_t kCatalogueNoGroup = 34;
constexpr uint8_t kCatalogueNoFlag = 2;
// The default of both 64-bit attributes.
constexpr double kCatalogueParamDefault = 1.0;

struct CatalogueEntry {
    int32_t map_key;
    uint8_t key;
    uint8_t group;
    uint8_t row_key;
    uint8_t tier;
    uint8_t flag;
    uint8_t pad[3];
    float weight;
    double param_a;
    double param_b;
    uint64_t reserved;

    void init(int32_t k);
};
static_assert(sizeof(CatalogueEntry) == 40 && offsetof(CatalogueEntry, weight) == 12 &&
              offsetof(CatalogueEntry, param_a) == 16);

struct CatalogueRow {
    float values[10];
};
struct CatalogueRowSet {
    static constexpr int32_t kRows = 12;
    int32_t row_key;
    int32_t count;
    int32_t capacity;
    uint8_t zero[8];
    CatalogueRow rows[kRows];
};
static_assert(sizeof(CatalogueRow) == 40 && sizeof(CatalogueRowSet) == 500);

constexpr const char* kCatalogueAttributePath = "tables/catalogue.bin";
// Row files: tables/catalogue/<key name>.bin, lower case.
constexpr const char* kCatalogueRowPathFormat = "tables/catalogue/%s.bin";

struct CatalogueTable {
    NameHandle* key_names[kCatalogueKeyCount];
    NameHandle* group_names[kCatalogueGroupCount];
    IntHashMap<7200> entries;    // 180 slots of CatalogueEntry, room for 135
    IntHashMap<90500> row_sets;  // 181 slots of CatalogueRowSet, room for 136

    // Interns the names and reserves both maps.
    void init();
    void release();
    // Reads the attribute file, then every row file that an entry names (once per row key). A
    // file with more distinct keys than the map holds stops there; rows past 12 are dropped.
    void load(const NameHashMap* devices);
    uint8_t group_of(uint8_t key) const;
    uint8_t flag_of(uint8_t key) const;
    const CatalogueEntry* entry(uint8_t key) const;
    const CatalogueRowSet* rows_of(uint8_t row_key) const;
    // The first index holding that very handle (identity), kCatalogueNoKey when none does.
    uint8_t key_index(const NameHandle* name) const;
    bool has_key_name(const NameHandle* name) const { return key_index(name) != kCatalogueNoKey; }
    // The lower-case row-file path of a key.
    void row_path(uint8_t row_key, PathString& out) const;
};

// The text of a key or group value ("" outside the vocabulary).
const char* catalogue_key_text(int32_t v);
const char* catalogue_group_text(int32_t v);

// The script class of the catalogue table (instances are the engine's).
struct LuaBoundClass;
extern LuaBoundClass g_catalogue_table_class;
