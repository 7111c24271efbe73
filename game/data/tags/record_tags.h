#pragma once
// The tag vocabularies of the data tables, each written once as a list: X(name) for every value in
// value order from 0, so that the enumeration, the name table and the script enumeration expand
// from the same lines. A name's text is its spelling here.
//
// RecordTag names the tags of the first two tag tables, RecordTagC those of the third; fourteen
// names are spelled alike in both (checked below). Flag12 is the twelve-flag vocabulary and
// AuxCode a small code list whose value 0 shares its name with RecordTagC 62.
#include <cstdint>
#include <cstring>

#include "script/binding/name_handle.h"

#define RECORD_TAG_LIST(X) \
    X(BailDry) X(Captain) X(FormHitPressure) X(NudgeStarRotate) X(BouncerFatigue) X(DoubleYorkerClosing) \
    X(PeakDeathByeCatch) X(BatDrinksDew) X(SoftRookieBatShort) X(RecoveryFieldSlip) X(Fine) X(Closing) \
    X(StrikeCatch) X(Seam) X(Flick) X(CheerOff) X(Deep) X(LateFull) \
    X(BoundaryNudge) X(OffAppeal) X(InjuryTea) X(CalmPullRotate) X(CaptainInnings) X(BatterHitGully) \
    X(SeamFarewellVeteran) X(GroupFour) X(Defend) X(Bold) X(TossDay) X(ThrowSoftFine) \
    X(SoftNightEdgeSafeQuick) X(PartnerTurningAppeal) X(Cover) X(MidPace) X(New) X(Bat) \
    X(SixSoft) X(NudgeSeriesBye) X(WornDeathLunch) X(CupInjuryDawn) X(Third) X(LeagueDrop) \
    X(Umpire) X(StandLunch) X(Slog) X(TeaOffHome) X(PullRotate) X(CutHome) \
    X(OverNudge) X(Edge) X(OldShortLong) X(Full) X(FourStar) X(Tense) \
    X(NewWideByePoint) X(VillainClosingThrow) X(KeeperCupSlogNew) X(LongEdgeManShort) X(TestPowerplayCatchCaptain) X(Triple) \
    X(Double) X(SlogGully) X(Recovery) X(HeroOverRing) X(Field) X(Dry) \
    X(PeakToss) X(InjuryThirdForm) X(LocalSharp) X(MomentumOver) X(PartnerFour) X(StarDry) \
    X(RivalCut) X(Silent) X(RunDew) X(CupUmpire) X(Semi) X(Swing) \
    X(CenturyForm) X(DuckHit) X(DropRingNew) X(CreaseWicket) X(BallPitchFine) X(SlumpFull) \
    X(FullDew) X(BoldSlip) X(Wide) X(OnKeeper) X(InnerTense) X(CreaseChase) \
    X(PartnerSquare) X(Session) X(TossAway) X(Drinks) X(CutLunchGroup) X(ManTurningSix) \
    X(BoldUmpire) X(Series) X(Old)

#define RECORD_TAG_C_LIST(X) \
    X(OutCoverEarly) X(Bold) X(InjuryDawnOnNew) X(ShortTimidFlat) X(HitDriveMomentum) X(Cover) \
    X(Over) X(Away) X(GroupRing) X(TeaOffHome) X(WicketTurningLongCatch) X(BoldDropAttackSpin) \
    X(CenturyRunEarly) X(PullRotate) X(StandTimidCentury) X(BouncerSeriesDeepFine) X(RecoveryBallUmpire) X(OutFineCrowdRookie) \
    X(AwayHard) X(NewWideByePoint) X(VillainClosingThrow) X(KeeperCupSlogNew) X(LightMaidenMomentum) X(LongEdgeManShort) \
    X(TestPowerplayCatchCaptain) X(TargetBallDuckSlow) X(ChaseSlumpRival) X(FullLegSlumpSilent) X(BoundaryGroupAppeal) X(BowlerFatigueBall) \
    X(SlogOpeningFarewell) X(BouncerThirdAppeal) X(SafeRainNightTense) X(CrackedDeath) X(SeriesFiftySafe) X(StumpNightSilent) \
    X(LocalSharp) X(MomentumOver) X(PartnerFour) X(Wide) X(CutSeam) X(TenseCover) \
    X(CreaseStrikeStarOn) X(BoldBallRecordNewSix) X(DiveSlowTurning) X(DriveFatigue) X(ByeThirdDefendCup) X(SpinCrackedWornDuck) \
    X(VillainInningsKeeper) X(CollapseThird) X(HomeSlipCheerOff) X(KeeperInningsDebut) X(FarewellDrinksHero) X(TripleLeagueSwingBlock) \
    X(CheerHomeChaseNew) X(RecoveryFlickChaseBlock) X(TripleBowlerAttackDrive) X(HookOpeningRotatePullSemi) X(StrikeVillainTestCalmChase) X(FourDuckHeroWideOpening) \
    X(Old) X(RecordLongTurning) X(DewWorn) X(OnDuckInnings) X(FormSlowDerby)

#define FLAG12_LIST(X) \
    X(GullyTurningEdge) X(LocalBouncerDeath) X(NightInnerSweep) X(DryYorkerTarget) \
    X(DrinksTense) X(InnerSeriesSilentLunch) X(FarewellOverGullyCrease) X(SessionSingleOuterVeteranFifty) \
    X(FarewellInnerTrophyAttackGlance) X(SemiAttackDewMilestone) X(CalmFormFiftyCoverPace) X(Duck)

// AuxCode: X(name, value) in registration order; 6 to 100 are unused.
#define AUX_CODE_LIST(X) \
    X(DewWorn, 0) X(OffDirect, 1) X(FormSlow, 2) X(MidCupDuck, 3) X(NewDawn, 4) X(StarDebut, 5) X(NurdleSemi, 101) X(InjuryOuter, 102)

#define TAG_VOCABULARY_ENUM(name) name,
enum class RecordTag : int32_t { RECORD_TAG_LIST(TAG_VOCABULARY_ENUM) };
enum class RecordTagC : int32_t { RECORD_TAG_C_LIST(TAG_VOCABULARY_ENUM) };
enum class Flag12 : int32_t { FLAG12_LIST(TAG_VOCABULARY_ENUM) };
#undef TAG_VOCABULARY_ENUM
#define AUX_CODE_ENUM(name, value) name = value,
enum class AuxCode : uint8_t { AUX_CODE_LIST(AUX_CODE_ENUM) };
#undef AUX_CODE_ENUM

#define TAG_VOCABULARY_COUNT(name) +1
constexpr int32_t kRecordTagCount = 0 RECORD_TAG_LIST(TAG_VOCABULARY_COUNT);
constexpr int32_t kRecordTagCCount = 0 RECORD_TAG_C_LIST(TAG_VOCABULARY_COUNT);
constexpr int32_t kFlag12Count = 0 FLAG12_LIST(TAG_VOCABULARY_COUNT);
#undef TAG_VOCABULARY_COUNT
#define AUX_CODE_COUNT(name, value) +1
constexpr int32_t kAuxCodeCount = 0 AUX_CODE_LIST(AUX_CODE_COUNT);
#undef AUX_CODE_COUNT
static_assert(kRecordTagCount == 99 && kRecordTagCCount == 65 && kFlag12Count == 12 && kAuxCodeCount == 8);

// What a failed name lookup gives: one past the last named value.
constexpr int32_t kRecordTagUnknown = kRecordTagCount;
constexpr int32_t kRecordTagCUnknown = kRecordTagCCount;

// A vocabulary's name table: names in value order with their lengths.
struct TagVocabulary {
    const char* const* names;
    const uint32_t* lengths;
    int32_t count;

    // The first value whose name equals the text exactly (case-sensitive, whole text), else count.
    int32_t from_name(const NameArg& name) const;
    // A new reference to the interned name of the value; the empty name for any value outside
    // 0 to count - 1 (negative ones too).
    NameHandle* to_name(int32_t value) const;
};

extern const TagVocabulary kRecordTagNames;
extern const TagVocabulary kRecordTagCNames;
extern const TagVocabulary kFlag12Names;

inline int32_t enum_from_name(const NameArg& name) { return kRecordTagNames.from_name(name); }
inline NameHandle* enum_to_name(int32_t value) { return kRecordTagNames.to_name(value); }
inline int32_t tag_c_from_name(const NameArg& name) { return kRecordTagCNames.from_name(name); }
inline NameHandle* tag_c_to_name(int32_t value) { return kRecordTagCNames.to_name(value); }
inline NameHandle* flag12_to_name(int32_t value) { return kFlag12Names.to_name(value); }
