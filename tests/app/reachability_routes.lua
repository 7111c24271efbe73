-- How a script of the running engine obtains an instance of every bound class it can see: one row
-- per global class (a second name goes with its class's first name). tests/app/
-- reachability_run_test.cpp walks every row through the engine and fails on a route that yields no
-- instance of the class (or of a class derived from it) and on a class without a row.
--
--   constructed   classes made by calling the class with no arguments
--   enumerations  enumeration tables, whose values are the instances
--   routes        {class, how, route}: how is 'constructor' (the class called with arguments),
--                 'engine' (from the engine table), 'member' (a member, method result or argument
--                 of another reachable object), 'callback' (an argument of a function the engine
--                 calls) or 'set-up' (the class called with no arguments, then set up as a game
--                 sets it up: a trial configuration init'ed and searched, a season given a
--                 career's team; the drop sweep makes the class by this route rather than by its
--                 constructor); a route that needs frames returns a function the frame handler
--                 polls until it gives the instance
--                 (a row with `transport` is walked in a second run whose online session runs over
--                 that transport; the first run only counts it)
--   unsupplied    {class, why}: classes whose objects nothing in the engine hands out yet; each is
--                 listed under "Not built yet" in README.md
--
-- The test's profile holds the files the routes load: settings that give the online session its
-- link simulator, the address of the test's web service (its one reply holds ranked rows and
-- sign-in summary entries) and the join address of the host engine the test runs; the data blob
-- blobs/reach.blob (group 'strokes' with the entry 'drive'), the action definitions blobs/actions.blob
-- (the definition 'block' with one approach clip, 'lean'), the record catalogue blobs/reach.catalogue
-- (group 'strokes' with the record 'drive'), the text map blobs/reach.textmap ('drive'), the effect
-- resources/spark.effect and the effect resources/dust.effect that the shipped character
-- attachment definition plays, the picture pictures/board.ppm, the clip bank clips/arm.bank (one clip,
-- 'raise'), the skinned model models/skinned.mdl (joints 'root' and 'arm_0') and the setup scene's
-- main body setup/main_body (a triangle model), and the struct kinds scripts/struct_kinds.lua (the
-- shipped kinds after a first kind with a computed caption). The walk's folder
-- holds packed tables (choices, values, rows, slots) for blob stores.

-- Why a class is unsupplied, for the classes that share a reason.
local why = {
  board = 'the online record service makes its board requests and their rows itself and hands none to a script',
  board_unmade = 'the online record service makes only board body and board row requests (and keeps them); '
              .. 'nothing in the engine makes this kind of request, and the class has no constructor',
  services = 'no engine service implements the interface behind it, so no engine object is one or hands one out',
  collision = 'a collision world has no constructor: the object that owns one makes it and pushes it, and no '
           .. 'engine object is such an owner, so the engine makes none (the match-world systems '
           .. 'that sweep through a world, BodySweepSystem and IdleSystem, only hold the world a script sets '
           .. 'in their collision_world, nil until then); nothing pushes a collision object either: a '
           .. 'world\'s calls and the object lists only take them',
  scene = 'a part the renderer\'s pose jobs pass between their own calls (a render object\'s joint mask); no '
       .. 'bound member, method or engine object hands one to a script',
  entity_jobs = 'the entity jobs (AimJob, PlacementJob, GroundMarkerJob) only take a job list and an entity '
             .. 'object as arguments, and nothing hands one to a script: the engine makes no entity object, the one '
             .. 'job list it makes lives inside a clip-graph evaluation; no bound call makes or returns either '
             .. '(the jobs\' records are task records, which a camera rig\'s task gives)',
  made_by_none = 'bound for the calls that take one, but nothing in the engine makes an instance: no engine code '
              .. 'creates one, the class has no constructor, and no bound member or method returns one',
  kernels = 'the running engine runs none of the kernels that fill it: scripts hand the job system '
         .. '(engine.jobs) to the objects that take one (InstancedModelSet, SurfaceLibrary, a rig\'s schedule, '
         .. 'ReachSearch:start), and none of those dispatches these job types; a job type cannot be named '
         .. 'from a script, no engine record holds the holder, and a script-made holder stays empty',
}

-- Why a record is unsupplied when its holder is filled by one kernel only.
local function kernel_filled(holder) return holder .. '; ' .. why.kernels end

-- A request to the test's web service (online.web_url), polled each frame until it has finished;
-- `read` then gives the route's value.
local function served(request, read)
  return function()
    if not request:update(1 / 60) then return nil end
    return read(request)
  end
end
-- The first candidate of a search for the host engine the test runs beside the walk (the
-- profile's join address names it), taken from the matchmaker's results as they come.
local found, searching = CandidateHandleList(4), false
local function first_candidate()
  local mm = engine.online.session:matchmaker()
  if not searching then
    searching = true
    mm:start_search(0, MemberProfile(), '', PeerInfo())
  end
  if found:count() == 0 then mm:take_search_results(found) end
  return found:count() > 0 and found:get(1) or nil
end
-- A record layout of the online session's record request queue.
local function record_schema()
  local queue = engine.online.session:request_queue()
  if not queue:find_schema('reach') then
    queue:add_schemas({{name = 'reach', fields = {{name = 'runs', offset = 0, type = 2}}}})
  end
  return queue:find_schema('reach')
end

-- Owners a route's instance points into stay alive for the whole walk; while a script that walks
-- the routes sets `reach_held` to a list of its own, they go there instead (the drop sweep drops
-- them, so that only the instance keeps what it needs).
local kept = {}
local function held(owner)
  local list = reach_held or kept
  list[#list + 1] = owner
  return owner
end

-- The innings of a match between two of the engine's built-in teams, set up through the save
-- context and restarted with the first side batting (the second innings then has the other side
-- batting), and the match state; the record and state live for the walk.
local function begun_innings()
  local context, record, state = engine.save_context, held(MatchRecord()), held(MatchState())
  local teams = {}
  for id = 0, 999 do
    if #teams < 2 and context:find_team(id) then teams[#teams + 1] = id end
  end
  record.team1, record.team2 = teams[1], teams[2]
  MatchSetup.setup(record, state, context)
  record.innings:restart(1, 1, state)
  return record.innings, state
end

-- A career's copy of built-in team 12, as a saved career holds its teams (the engine's own teams
-- live to the exit); the career lives for the walk.
local function career_team()
  local career = held(CareerDatabase())
  career:add_team(engine.teams:find_team(12))
  return career.teams:team(1)
end

-- A season given a career's team (the career held for the walk).
local function career_season()
  local season = SeasonState()
  season:add_team(career_team())
  return season
end

-- A trial search running a round on a configuration (init'ed) it holds as its context, as a
-- menu's search does: the search's own value keeps its manager, its setup function (each trial
-- records two samples from tick 0, the second an event) and the configuration, whose recordings
-- the trial world writes into as the manager advances it.
local function trial_setup()
  local setup = TrialSetup()
  setup:add(0, 0, 0, 0)
  setup:add(1, 1, 0, 0, true)
  return setup
end
local function trial_search()
  local search = TrialSearch()
  search.manager = TrialWorldManager()
  search.setup_function = trial_setup
  search.context = TrialConfig()
  search.context:init()
  search:start(nil, search.context, SimPoints(), function() return false end)
  return search
end

-- The data's tag tables (tables/tag_table_c.bin of the profile holds one sequence record); they
-- live for the walk.
local function tag_tables()
  local tables = held(TagTables())
  tables:load(engine.file_devices)
  return tables
end
local function reach_blob() return engine.blobs:load('blobs/reach.blob') end
local function bank() return engine.clip_banks:open('clips/arm.bank') end
-- A blend selector over the bank's library with the given key axes.
local function selector(class, axes)
  return class.create(1, bank().library, 'bowler', 'arm', EntityWorld(), EntityObjectMap(), axes)
end
-- The approach clip of the definition 'block', loaded with a tunables record and the bank's clips.
local function definition_part()
  local defs = held(ActionTemplateList())
  defs:load({}, TunablesRecord(), bank().library, ClipSetRegistry(), nil, engine.blobs:load('blobs/actions.blob').blob)
  return defs:find('block'):part(ActionKind.Approach, 0)
end
-- The cell grid of a model set of one kind; the set lives for the walk.
local function cell_grid()
  local setup = {kinds = {base = {{name = 'alpha', model = 'base', width = 4, height = 4, variants = {}}}}}
  return held(InstancedModelSet(engine.render_device, engine.resources, engine.resources, engine.jobs, nil, 'stand', setup,
                                3, false)).cell_grid
end
local function effect_host()
  local host = EffectHost()
  host:create(engine.services, engine.render_device, engine.data_file_system, nil, engine.resources, engine.resources,
              nil)
  return host
end
-- A blob store holding the packed table of the file the test wrote into the walk's folder.
local function stored(name)
  local file = assert(io.open(reach_files .. '/' .. name .. '.bin', 'rb'))
  local store = BlobStore()
  store:put(name, file:read('*a'))
  file:close()
  return store
end
local function appearance(definitions)
  return CharacterAppearance(engine.services, engine.appearance_owner, held(definitions or AppearanceDefinitions({variants = {}})),
                             engine.appearance_environment, nil, nil, nil, nil, 0, engine.appearance_rig,
                             engine.services, false, 0)
end

-- The view of the engine character rig's cloth: a view list installed, and an appearance whose
-- definitions ask for the data's 'cape' piece (cloth/character.lua) rebuilt; in the next scene
-- frame the character renderer evaluates the appearance's rig and the rig's cloth host lists its
-- view. Polled until listed; the list and the appearance live for the walk.
local cloth_views
local function cloth_view()
  if not cloth_views then
    cloth_views = held(ClothViewList())
    cloth_views:install()
    local a = held(appearance(AppearanceDefinitions({
      variants = {{{name = 'body', names = function() return 'shirt', '', '', 'cape', '' end, groups = {}}}},
    })))
    local text = AppearanceText()
    text:set_tag('kit')
    a:set_texts(text, AppearanceText())
    a:rebuild(engine.render_device)
  end
  if cloth_views.count == 0 then return nil end
  return cloth_views:view(1)
end
-- A member of the cloth view, polled with it.
local function of_cloth_view(read)
  return function()
    local v = cloth_view()
    return v and read(v)
  end
end

-- The props of a placement set of one prop, the skinned model models/skinned.mdl, placed in the
-- engine's scene model; the list lives for the walk.
local props
local function placed_props()
  if not props then
    props = held(ScenePropList())
    props:load(EntityPlacementSet(), {{name = 'models/skinned.mdl'}}, {}, nil, nil, engine.scene_host, engine.scene_model,
               engine.assets, '')
    props:start(Int64Value(1000), {}, engine.scene_model)
  end
  return props
end
-- The pose of the placed prop's model, the scene model's pose with the joint 'arm_0' (the model's
-- first numbered 'arm' marker), polled: the scene model lists the model's joints from the frame
-- after it was placed.
local function placed_pose()
  placed_props()
  local pose
  engine.scene_model:for_each_joint(function(name, p) if name == 'arm_0' then pose = p end end)
  return pose
end
-- The attachment set of the shipped character definition for the placed prop's pose, on an effect
-- host that has the definition's 'dust' effect; a 'run' starts the dust on the pose's root joint.
-- Polled until the pose is listed; the host and its set live for the walk.
local attached
local function attachment_set()
  if attached then return attached end
  local pose = placed_pose()
  if not pose then return nil end
  local host = held(effect_host())
  host:request_effect('dust')
  attached = host:load_skeleton(pose, 'character')
  attached:trigger(host, 'run', Int64Value(0))
  return attached
end
local function attached_root()
  local set = attachment_set()
  return set and set:joints():get('root')
end
-- A setup workspace made with the engine's model loader over a graph of one group, built from
-- asset tables of one group template (twenty slots of the default kinds) and updated once; it
-- lives for the walk.
local ws
local function workspace()
  if ws then return ws end
  local function slot(i) return {variant = i % 3, angle = 10 * i, key_number = 100 + i} end
  local slot_lists = {}
  for l = 0, 3 do
    local inner = {}
    for k = 1, 5 do inner[k] = slot(l * 5 + k) end
    slot_lists[l + 1] = inner
  end
  local function colour(r, g, b) return {r = r, g = g, b = b} end
  local a, b = {}, {}
  for s = 1, 20 do
    a[s] = {key_number_b = 200 + s, position = {0, 0, 0}}
    b[s] = {kind = DescKind.stand, mode = 0, attachment_kind = 1, fitting_kind = DescFitting.rail, fitting_style = 3,
            extra_kind = 2, finish_kind = 1, part_count = 2, part_variants = {4, 5}, part_variants_b = {6, 7},
            step_count = 0, step = Float4ValueA(0, 0, 0, 0), link_index = 3, attachment_variant = 8, param_d = 9,
            param_e = 10, param_a = 11, colours_0 = {colour(1, 2, 3), colour(4, 5, 6)},
            colours_1 = {colour(7, 8, 9), colour(10, 11, 12)}, colours_2 = {colour(13, 14, 15), colour(16, 17, 30)},
            colours_3 = {colour(19, 20, 21), colour(22, 23, 24)}}
  end
  local templates = {slot_lists = slot_lists, a_tables = {Arc = a}, b_tables = {Choice4 = b},
                     templates = {{kind_a = SetupGroupChoiceA.Arc, kind_b = SetupGroupChoiceB.Choice4}}}
  ws = held(SetupWorkspace(0, engine.model_loader, 0, engine.resources, 0, 0, 0, 0, 0, 0, 0))
  ws:load_graph(SetupGraph(), {}, {slots = {}, textures_a = {}, textures_b = {}}, {}, {{}, {}, {}, {}}, templates)
  ws:update(Float4ValueA(0, 0, 0, 0), nil, nil, 0.1, false, false)
  return ws
end
-- A placement set read from a table of one pending entity, 'Bowler', and one link to its hand;
-- the set lives for the walk.
local function placement_set()
  local set = held(EntityPlacementSet())
  set:read_links({entities = {{name = 'Bowler'}}, links = {{asset = 'clip_a', joint = 'hand', target = 'Bowler'}}}, {7},
                 PlacementOptions(), {})
  return set
end
-- A setup scene over a model set's cell grid with an empty graph loaded: its main object is made
-- from the data's setup/main_body.
local function loaded_setup_scene()
  local scene = held(SetupScene(engine.scene, nil, nil, cell_grid(), nil, nil, nil, nil, nil))
  scene:load(engine.scene, engine.services, engine.scene_model, held(SetupGraph()))
  return scene
end
-- A career's custom team with two alternatives, as a saved career holds them: a copy of built-in
-- team 12 (whose line-up index is 0 or 1 for every format) saved, its alternatives' count (the
-- record's bytes 1128 to 1131, after its ids, information block and selection byte) set to 2 in the
-- saved bytes, and loaded into a second career; the career lives for the walk.
local function le32(v)
  return string.char(v % 256, math.floor(v / 256) % 256, math.floor(v / 65536) % 256, math.floor(v / 16777216) % 256)
end
local function team_with_alternatives()
  local saved = CareerDatabase()
  saved:add_team(engine.teams:find_team(12))
  local team = saved.teams:team(1)
  team.id, team.second_id = 5001, 5002
  assert(saved.teams:word(1, 283) == 0 and saved.teams:word(1, 284) == 10, 'the alternatives lie elsewhere')
  local bytes = saved:save()
  local at = assert(bytes:find(le32(5001) .. le32(5002), 1, true))
  local career = held(CareerDatabase())
  assert(career:load(bytes:sub(1, at + 1127) .. le32(2) .. bytes:sub(at + 1132)))
  return career.teams:team(1)
end
-- The texture the image loader makes of pictures/board.ppm, polled until the picture has loaded.
local function board_texture()
  local request = held(ImageRequest(engine.image_loader, 'pictures/board.ppm'))
  local texture
  return function()
    if not texture then
      if not request:update(0) then return nil end
      texture = held(ImageTextures.texture_from_image(engine.services, request:image(), 'board'))
    end
    return texture
  end
end

return {
  constructed = [[
    ActionDef ActionSlot ActionTemplateList ActiveActionList ActivePairValue ActivitySpan AimJob AiRecordValue
    AnimGraph AnimLibrary AppearanceText AssessmentParams AssignmentList AsyncReadTarget AttachedEffectList
    AvailabilityFilter BallRecord BandColours BandedCounts BasicInstancePool BehaviourAssignSystem BehaviourSubject
    BehaviourSystem BezierKnot BezierPath BezierSegment Bitset256 BlobSet BlobStore BodySpring BodySweepSettings
    BodySweepSystem BoolBox BoolValue1 BoundaryPoints BoundIdValue Byte3 ByteBuffer ByteGrid ByteGrid20x6 ByteRecord
    ByteRow39 ByteSheet CalendarTime CalendarValue CandidateComponent CandidateEntry CandidateHandleList
    CandidateList CareerDatabase CareerRecordA CareerRecordB CellScore CellTextArray16 CharacterPose Choice6Box
    ChoiceConfig ChoiceCounts ChoiceGrid ChoiceList ChoiceMarker ChoiceParams ChoiceRecord ChoiceSettings ChoiceState
    ChoiceSubject ChoiceTriple ChoiceWeights ChoiceWindow Claim ClaimSet ClampedValue ClipBinding ClipBlend
    ClipGroupIndex ClipNameList ClipPickRecord ClipPlayAction ClipPlayer ClipPoseDatabase ClipQueue ClipQueueSystem
    ClipRegistry ClipRequest ClipSequenceState ClipSetRegistry ClipSlotPlayer ClipStatTable ClipTrackState ClipWeight
    ClipWeightArray ClothEntityElement ClothViewList CollisionObjectList Colour24 Colour32 ColourRgb ColourSet
    ColumnRecord15 ColumnRecord15Array ColumnRecord16 ColumnRecord16Array ColumnSpec Component10768 Component1120
    Component124 Component12528 Component1408 Component14880 Component192 Component1920 Component224 Component23552
    Component2896 Component2976 Component3184 Component32 Component38080 Component448 Component5872 Component629784
    Component64 Component656 Component728 Component864 Component91136 ComponentCopyList ConeChooser ConnectivityEvent
    ConnectivityFlags ContentWait ContextFlags CostRow CostRowPair CountedArray3080 CounterPair CountQuad
    CrossingChoice CurveDefinition DataTableRecord DefinitionEntry DefinitionRecord DelaunayLookup2D DeliveryLog
    DocProgress DocQuery DocQueryOptions DocRecord2256 DocumentCache DocumentInfo DualEnumTable31 EffectHost ElementActionSystem ElementList
    EmptyRecord16 EmptyRecord8 EndPointPlan EntityChoice EntityChoicePair EntityEvent EntityEventLog EntityFlagRule
    EntityFlags EntityFlags8 EntityLinkList EntityLinkTable EntityList EntityObjectMap EntityPair EntityPlacementSet
    EntityRankingPair EntityRelation EntitySlotLists4 EntitySlotLists4Pair EntitySlots9 EntityValueLists4
    EntityValueLists4Pair EntityVec2Map EntityWorld EntryChooser EntryLibrary EntryListBox EntryOwner EntryPtrArray
    EntryRecord Enum65Floats Enum65ValueMap EventRing EventRingListener EventSource FeedMessage FieldChoiceOptions
    FieldRequirement FieldSettingSource FieldState FixedList8 FixedName32 FixedNameTag Flag12Set FlagByte
    FlagBytePair FlagGrid FlagPair Flags8 FlagSet FlagSet5 FlagTable FlagValue Float2ValueA Float2ValueB
    Float3x4Value Float4Option Float4ValueA Float4ValueB Float4ValueC Float6 Float9 FloatBlock22 FloatFive FloatFlag
    FloatListPair80 FloatNine FloatPair FloatParameterSet FloatQuad FloatQuadMax FloatRange FloatRecord5 FloatRecord8
    FloatValue FollowController FourFloats FramePairRecord FrameTrack GameState GatedEntry GatedEntryTable GoalPair
    GraphChoice GraphDocStore GraphDocStoreSettings GraphicHeader GraphicItem GraphicListEntry GraphicStore
    GraphicTable GraphLibrary GraphSlot GraphSlotArray GroundMarkerJob GroundPath GroundPathSample HeapStressTest
    HttpClient Id16 IdleSystem IdTable IdValuePair Image ImageSetModel IndexPair InningsEvent InningsExtras
    InningsState InputBindingPair InputCodeList InputEvent InputPlayer InstancePool Int32Record Int64Value Int6Record
    IntBox16 InteractiveLayout InterpolationSetList IntHashSet IntMap ItemList80 ItemListModel JoinParameters
    JointCameraRig JointCameraSettings JointChainParams JointEffectsMap JointHandleList JointQuadSystem
    JointWeightTable JournalToken KeyedCurveTable KeyedEntityRecord KeyedEventLog KeyJointIndices KeyJointPositions
    KeyScalePair KindedVector KindNames KindValues4 LabelledMark LaunchState LibraryEntry LimitOverride LinkSettings
    LinkStats List36x12 ListenerTarget LookAtController LookAtMotion LookAtRig LookAtSettings
    LookAtSettingsRegistry MarkerHandle MarkerHandleB MarkerObject MarkerParams MarkerPoints Mask128 MatchConfig
    MatchContext MatchDocStore MatchDocStoreSettings MatchDocument MatchKind MatchRecord MatchRecordBook
    MatchRecordPairs MatchRules MatchSession MatchSide MatchState Matrix4 MemberId MemberProfile MemberSlot
    MessageSink MessageTemplateSet ModeFlagRecord ModeFlags ModelFileSlot ModelLink ModelLinkSystem ModelPoseRef
    ModelRegistryScript MotionContextBlock MotionRequest MotionSample MoveChoice MovePlanList MovePlanView
    MoverSnapshot Name33 Name33Array NameCell NameCooldownMap NamedEntry NamedEntryK0 NamedEntryK1 NamedEntryK2
    NamedEntryK3 NamedEntryK4 NamedEntryK5 NamedEntryK6 NamedEntryRecord NamedInstance NamedInstanceHandle
    NamedInstanceHandleB NamedItemRegistry NamedRecord96 NamedRequest NamedTick NamedValue NamedValueList NamedWord
    NameHistory NameList NameList64 NamePairArray NameTripleArray NameValueMap NaturalNeighbourField NestedNameTable
    NetResult NetStatusValue NodeIndexSet NodeTrail NodeTrailJobs NodeTrailParams NodeTrailStats NullUserService
    ObjectActionSystem ObjectHandle ObjectRefSet ObjectTransform ObservableBool ObservableRef OnlineUserId
    OperationSpec OptionalRef OptionalSettings OptionalValueTag OptionalVecRecord OptionFilter OrbitCamera OrderQueue
    OrderSequence OverrideBlock OwnedBytes OwnerRef PackedDate PackedId64 PackedKey64 PackedSelector PackedTableRef
    PairedOffsets PairFlags PairKey PairState PairStats PairStatsEntry PairSummary ParamSlot ParamSlotTable
    ParamSlotView ParticipantLists PathCrossingSet PathMarks PathReach PathSlot PeerEndpoint PeerInfo PeerSessionInfo
    PhaseDriverModel PictureCatalogue PictureDocStore PictureDocStoreSettings PictureEntry PictureEntryArray
    PlacedEntityList PlacementJob PlacementModel PlacementOptions PlacementRoster PlacementSetHolder
    PlacementValidity PlainElementAction PlainViewModel PlanarPoint PlanarVec PlanChoice PlanMember PlanTarget
    PlatformFlagRecord PlatformFlagRecordArray PlatformIdentity PlatformItemRecord PlatformItemRecordArray
    PlatformObjects PlayerCardRecord PlayerDataRecord PlayerDocStore PlayerDocStoreSettings
    PlayerInningsStats PlayerRating PlayerRecord PlayerSkills PlayerSkillsSource PlayerStatsRefMap PlayOptions
    PlayRecord PlayRecordFull PlayRecordList PlayState PlayWindow PointSet3 PointValue Polygon2 Polygon4
    PoseAnchorSet PoseMatchRequest PosePointSet PositionAssessment PositionByte PositionSampler PresenceProbe
    ProfileTable PulseCommandModel QuantisedLevels QuantizedGrid QuantizedGridPair QuantizedPointSet QuatTransform
    RangeCatalog RangeEntry RangeEntryList RatedCandidate RatedCandidateList Rating RatingProfiles ReachPair
    ReachPoint ReachRecord ReachResult ReachSearch ReachStep ReadOnlyFloatPair RecordingEventListener
    RecordingEventScanner RecordingListenerList RecordingStamp RecordTagCSet RecordTagSet RegionEntryMap
    RegionFileRequest RegionGroupMap RegisteredPtr RelayHop RelayMap ReplySummary RequestTemplateList ResourceArray5
    ResourceGroup5 Rgb8 RigPose RigPoseReport RoleAssignConfig RoleCandidates RoleSlots RulesPreset RulesPresetHolder
    RunnerProfile RunOption RunOptionList SampleBoundary SampleList SampleWeightMap SampleWindow Scene ScenePropList
    ScheduledAction ScheduledEvent ScoredEntity ScoredEntityList ScoredEntityListPair ScreenPassSettings
    ScriptedInput ScriptedList ScriptEventBridge ScriptFloatArray ScriptFloatArray9 ScriptInt32Array ScriptIntIntMap
    ScriptIntNameMap ScriptJobTicket ScriptNameArray ScriptNameIntMap ScriptNameNameMap SeasonMatch
    Segment SegmentChart SegmentList SegmentSet SegmentSet4 SelectionContext SelectionHistory SelectionProfile
    ServiceArgA ServiceArgB ServiceArgC ServiceKey ServiceRecord ServiceRegistry SessionId SessionSettings
    SettingTriple SetupGraph SetupGraphHolder SetupItem SetupRecord ShaderBindingModule SharedMatch
    SharedMatchActionRequest SharedMatchBrowseRequest SharedMatchDataRequest SharedMatchDataUploadRequest
    SharedMatchFetchRequest SharedMatchFlagRequest SharedMatchIdsRequest SharedMatchInfo SharedMatchInfoRequest
    SharedMatchListAllRequest SharedMatchListForRequest SharedMatchListRequest SharedMatchNamedRequest
    SharedMatchRemoveRequest SharedMatchRowsRequest SharedMatchTypedARequest SharedMatchTypedBRequest
    SharedMatchUploadRequest SharedMatchValueRequest SharedObject23552 SideAssignmentValue SideByte SideChoice
    SideFlags SideGapEstimate SideGapParams SideMarker SidePlayers SideRacePair SideRecords SideRules SignInReply
    SimPoints SimPointsEntry SimPointsResult SingleFloat SixFlagValue SizedBlock SkillDefinition SkillLevel
    SkyAtmosphereFeature SkyEnvironment SkyTimeOfDay SlotArray18 SlotDef SlotList SlotPair SlotPairController SlotPreset SlotRecordTable
    SmoothingParams StampedRecord StampedRecord4400 StateTweenSet Stopwatch StoredDocument StructFieldMap
    StructItemDocStore StructItemDocStoreSettings StructItemRecord StructKindList StructKindMap SurfaceGroupSet
    SurfaceGroupSettings SurfaceMeshSet SurfaceSample TableLinkSystem TagKindRecord TagRecordA TagRecordB
    TagRuleTable TagsHolder TagTables TargetPoint TargetPointMap TargetSampleList TargetSampleListPair
    TargetTrackState TeamCompanionDocStore TeamCompanionDocStoreSettings TeamCompanionRecord TeamDocStore
    TeamDocStoreSettings TeamFilter TeamGridSource TeamIdList TeamListRow TeamListRowArray TeamRating TeamSheet
    TextEntryList TextFilter TickTime TimedCode TimedFlag TimedPlayback TimedSegmentList TimedState120 TimeMark
    TimeRing TimeWindow ToggleComponent TrackArray6 TrackingRecord TrackingRecordList TrackList TrackListSet
    TrackPair TrackVectors TransitionCursor TransitionSet TransportObject TravelProfile TrialBank
    TrialSetup TrialSlot TrialWorldManager TriMesh2D TunableSlot TunablesRecord TuningBlock
    UiChoiceComponent UiChoiceItem UiColourSwatchItem UiComponent UiContainerCursor UiContext UiDividerItem
    UiEffectParams UiEntryFilter UiEventValue UiGridKeyframes UiHeaderItem UiIconLabelItem UiIntQuad
    UiKeyedTextItem UiLabelComponent UiLabelItem UiLayoutSpec UiLevelComponent UiListFilter UiOptionItem
    UiOptionState UiPictureCardItem UiPictureNoteItem UiPlainComponent UiScriptCommand UiScriptObject UiSliderItem
    UiSpriteDesc UiStepperItem UiStyleVariant UiTagComponent UiTile UiTimerDefaults UiToggleComponent
    UiValueComponent UiValueItem UnsetFloatPair UpcomingTicks UserFileBundle UserFileBytes UserFileDescriptor
    UserFileList UserFileListEntry UserProfile UserProfileData UuidGenerator Value8Box ValuePair16List8 ValuePair8
    Vec2Array Vec2ArrayPair Vec2List Vec2Pair Vec4 Vec4Array4 Vec4Pair VectorDocument VectorGraphicDocStore
    VectorGraphicDocStoreSettings VectorIdMap VectorPairTag VectorPoint VectorScene VectorSet7 VectorShape
    ViewModelRoot ViewModelTile ViewModelTimedPanel WearController WearLevels WearParams WideFloatValue WordFilter
    ZoneSideList
  ]],

  enumerations = [[
    ActionCategory ActionGroup ActionKind ActionSide ActionSlotPhase ActionSpecKind AreaCode AssessmentCodeA
    AssessmentCodeB AttachmentFollowMode AttachmentSpace AuxCode BandCode BattingStyle BattingType BehaviourFlag
    BinaryState BodySlot BundleEntryKind ByteGridColumn ByteSheetCode CameraRigMode CandidateSelectionMode CandidateTag
    CaptionChoice CaptionSlot CatalogMatch CatalogueFlag CatalogueGroup CatalogueKey Choice6 ChoiceCategory ChoiceKind
    ChoiceList16 ChoiceList30 ChoiceListGroup ClaimKind ClipCategory ClipSetFlag ClipSharedMode ControllerInput
    ControllerMode CueCode DataEnum32 DataEnum6 DataTableKind DataTableStatus DatePart DefinitionLevel DeliveryClass
    DeliveryCodeB2 DeliveryKind DescAttachment DescExtra DescFinish DescFitting DescKind DescMode DescVariant
    DetailPopup Direction4 DisplayMode DualEnumIndex31 EasingKind Edition EndChoice EntityEventKind EntryKind
    EntryListKind EntryValue Enum10 Enum16 Enum2 Enum25 Enum25B Enum2A Enum2B Enum3 Enum34 Enum3A Enum3B Enum3C Enum3D
    Enum4 Enum4D Enum5 Enum5A Enum65 Enum67 Enum9 Extra FeedTagA FeedTagB FiveValueKind Flag12
    FlagGridRow FlagSetKind GraphicCategory GraphicItemOption GraphicTemplateKind GroundPathEvent GroupSelector
    IdListKind IdListStage InningsCheck InningsEventKind InningsMode InputAction InputDeviceFlag InputDeviceKind
    InteractiveObjectType JointQuadMode KernelMode KeyCode Language ListingCategory ListingCategory2 ListingKind
    LookAtOption LookAtOptionEx LookAtStyle MarkerMode MatchFormat MatchQualityClass MessageEnumA MessageEnumB
    ModeFlagsPrimary ModeFlagsSecondary OnlineChoice OnlineStage OnlineState OptionEnum2 OptionEnum3 OwnerGroup
    PackedViewMode PaintKind PairFlagList PairListKey PairListMode ParamSlotId ParamSlotMode PlacementKind
    PlacementOptionMode PlanCourse PlanMemberState PlayEnumA PlayEnumB PlayEnumC PlayEnumD PlayEnumE PlayEnumF
    PlayEnumG PlayEnumH PlayEnumI PlayEnumJ PlayEnumK PlayEnumL PlayKind PlaySetting3 PlaySetting3B PlaySetting5
    PlayStage PlayerFlag PlayerKind PopupState PoseAnchorIndex PositionCode PresetChoice1 PresetChoice14 PresetChoice2A
    PresetChoice2B PresetChoice3A PresetChoice3B PresetChoice3C PresetChoice4 PresetChoice5A PresetChoice5B
    PresetChoice5C PresetChoice6 PresetChoice8 ProfileFlag QuadChoiceA QuadChoiceB QuadChoiceC
    QuadShape RangeMode RatingEnumB RatingIndex RecordServiceKind RecordTag RecordTagC RenderFeatureOption01
    RenderFeatureOption02 RenderFeatureOption03 RenderFeatureOption04 RenderFeatureOption05 RenderFeatureOption06
    RenderFeatureOption07 RenderFeatureOption08 RenderFeatureOption09 RenderFeatureOption10 RenderFeatureOption11
    RenderFeatureOption12 RenderFeatureOption13 RenderFeatureOption14 RenderFeatureOption15 RenderFeatureOption16
    RigToolLevel RoleSlot RoundCategory RulesChoice1 RulesChoice2 RulesChoice3 RulesCodeAttr1 RulesCodeAttr2
    RulesCodeAttr3 RulesCodeAttr4 RulesCodeAttr6 RulesCodeKey RunCode RunLeg RunNumber RunResult RunSignal
    SampleWeightSet ScaledClass SegmentBand SegmentKind SelectionMode SelectorKind ServiceMode ServicePairFlag
    ServiceTextMode SettingEnumC SettingEnumC2 SettingEnumO SettingEnumR SettingEnumS SettingEnumS3 SettingEnumT
    SetupEnum1 SetupEnum3 SetupEnum4 SetupEnum5 SetupEnum6 SetupGroupChoiceA SetupGroupChoiceB SetupGroupLevel
    SetupItemKind SetupItemType SetupOptionA SetupOptionB SetupOptionC SetupOptionD SetupOptionE SetupSelection
    SetupStyle SharedEnum6 SharedMatchFilter SharedMatchKind SharedMatchMode SideRef SignalStatus SignedSide
    SixValueKind SkillClassA SkillClassB SkillClassC SlotBand SlotId SlotIndex SlotKind SlotMode SlotPhase
    SocketChannel SoundModuleEnum SpeedClass SpriteFlipMode StickGesture StructFieldKind StyleCode SubjectPhase
    SubjectStatus SwipeKind TagNumber TallyKind TargetRole TeamFallbackSwitch TeamGridCell TeamGridField TeamSet
    TemplateKeyA TemplateKeyB TemplateLevelA TemplateLevelB TemplateRelation TernaryState TextAlign TextWrapMode
    TimeOfDayCode TimedSegmentMode TrackSlot TransportMode TriChoice TriLevel TriMeshHullMode TripletKind UiAlignment
    UiBlend UiChoice UiCoordinateMode UiDialMode UiDrawPhase UiEasing UiFontId UiGridAnimateMode UiGridItemBarState
    UiGridItemContent UiGridItemLayout UiGridItemWaveState UiHeaderKind UiHighlightMode UiIcon UiInputMode UiLayer
    UiListViewMode UiNoticeKind UiNoticeSide UiNoticeTransition UiRecordEnumA UiRecordEnumB UiSkinPiece UiSkinPieceMode
    UiSpanTileGridMode UiSpriteId UiStyleId UiTableColumnKind UiTableSortKind UiTextBlockAlign UiTweenState
    UiVisualState UnitEnumeration ValueKind VariantCode VariantKind VectorKind ViewEnumA ViewEnumB ViewEnumC ViewEnumD
    ViewEnumE ViewEnumF Weekday ZoneTimerKind
  ]],

  routes = {
    -- Online objects: replies of the test's web service, the search for the host engine the test runs
    -- beside the walk, the session's request queue and network backend.
    {'CandidateHandle', 'member', function() return first_candidate end},
    {'NetBackendPair', 'engine', function() return engine.online.session:transport_context():backend() end},
    {'RankedRow', 'member', function()
      local request = SharedMatchRowsRequest(1, 0, 0)
      request:send()
      return served(request, function(r) return r:result({RankedRow = {{name = 'value_1', offset = 0, kind = 2}}})[1] end)
    end},
    {'RecordSchema', 'member', record_schema},
    {'RecordValue', 'constructor', function() return RecordValue(record_schema()) end},
    {'ReplyEntry', 'member', function()
      local request = SignInRequest(PeerEndpoint())
      request:send('amy', nil, 'ticket', nil, nil, 'Amy', nil)
      return served(request, function(r)
        local reply = SignInReply()
        r:read_reply(reply)
        return reply.summary:entries()[1]
      end)
    end},
    {'SessionSearch', 'member', function()
      return function()
        local candidate = first_candidate()
        return candidate and candidate:target()
      end
    end},
    {'ActionEvent', 'constructor', function() return ActionEvent(nil, ActionSpecKind.kind_0, 1, ActionGroup.none, 1) end},
    {'ActionSpec', 'constructor', function() return ActionSpec(ActionSpecKind.kind_0, 1, ActionGroup.none, ActionSide.batting) end},
    {'AddAmountCommand', 'constructor', function() return AddAmountCommand(nil, 1) end},
    {'AimSolver', 'constructor', function() return AimSolver(1, true, 'a') end},
    {'AlignedBlock', 'constructor', function() return AlignedBlock(1, 1) end},
    {'AnimGraphNode', 'member', function() return SampleClipNode.create('node', nil, nil) end},  -- a SampleClipNode
    {'AppearanceDefinitions', 'constructor', function() return AppearanceDefinitions({variants = {}}) end},
    {'AnimationContext', 'member', function() return bank().context end},
    {'BankClips', 'engine', function() return bank() end},
    {'ClipBanks', 'engine', function() return engine.clip_banks end},
    {'ClipGroupTable', 'member', function() return bank().groups end},
    {'ClipLibrary', 'member', function() return bank().library end},
    {'Float5', 'member', function() return NodeTrailJobs().params end},  -- a NodeTrailParams
    {'Short8', 'member', function() return NodeIndexSet() end},  -- an index set, made by its class
    {'ActionDefPart', 'member', definition_part},  -- a ClipRef
    {'ClipRef', 'member', definition_part},
    {'ClipTable', 'member', function() return bank().table end},
    {'IdToNameTable', 'member', function() return bank().clip_names end},
    {'ImageLoader', 'engine', function() return engine.image_loader end},
    {'LabelNode', 'member', function() return LabelNode.create('label', bank().library, held(AnimGraph())) end},
    {'AnimController', 'constructor', function()
      return AnimController(1, bank().library, 'bowler', 'arm', EntityWorld(), EntityObjectMap(), {clips = {'raise'}})
    end},
    {'PhaseMatchNode', 'member', function()
      local controller = AnimController(1, bank().library, 'bowler', 'arm', EntityWorld(), EntityObjectMap(), {})
      return PhaseMatchNode.create('phase', bank().library, held(AnimGraph()), controller, {})
    end},
    {'FileLoader', 'engine', function() return engine.file_loader end},
    {'ModelLoader', 'engine', function() return engine.model_loader end},
    {'RigAsset', 'member', function() return bank().rig end},
    {'RootMotionSource', 'member', function() return bank().root_motion end},
    {'PackedSlotBlendNode', 'member', function() return PackedSlotBlendNode.create('packed', bank().library, held(AnimGraph())) end},
    {'QueuedClip', 'member', function() return held(ClipQueue()):play('raise', bank().context, nil) end},
    {'QueuedClipPlayback', 'member', function() return held(ClipQueue()):play('raise', bank().context, nil) end},
    {'QueuedMotionRequest', 'member', function() return held(ClipQueue()):play_definition('raise', bank().context, nil) end},
    {'SlotBlendNode', 'member', function() return SlotBlendNode.create('slots', bank().library, held(AnimGraph())) end},
    {'VariantSwitchNode', 'member', function() return VariantSwitchNode.create('switch', bank().library, held(AnimGraph())) end},
    {'ImageRequest', 'constructor', function() return ImageRequest(engine.image_loader, 'pictures/none.ppm') end},
    {'TextureResource', 'member', function()
      local request = held(ImageRequest(engine.image_loader, 'pictures/board.ppm'))
      return function()
        if not request:update(0) then return nil end
        return ImageTextures.texture_from_image(engine.services, request:image(), 'board')
      end
    end},
    {'SceneCellGrid', 'member', cell_grid},
    {'InteractionContext', 'member', function() return workspace().context end},
    {'InteractiveObject', 'member', function() return workspace():slot_composites()[1] end},
    {'InteractiveObjectDesc', 'member', function() return workspace():working_graph():group_at(1):description(0) end},
    {'EntityLink', 'member', function() return placement_set().links:get(1) end},
    {'GraphicData', 'member', function()
      local store = held(GraphicStore())
      return store:get(store:add('reach')):data()
    end},
    {'JointHandle', 'member', function()
      return function()
        local pose, markers = placed_pose(), {}
        if pose then Polygon4():collect_numbered_joints(pose, 'arm', markers) end
        return markers[1]
      end
    end},
    {'MarkerBlend', 'member', function() return placement_set():first_entity().footprint end},
    {'PlacedEntity', 'member', function() return placement_set():first_entity() end},
    {'Pose', 'member', function() return placed_pose end},
    {'PoseJob', 'member', function()
      return function()
        local pose = placed_pose()
        return pose and held(PoseCopyJobs(1)):add(pose, pose, 0, QuatTransform(), false, false)
      end
    end},
    {'SceneNode', 'member', function() return placed_props():node_at(0) end},
    {'SceneRenderObject', 'member', function() return loaded_setup_scene():main_object() end},
    {'MaterialInstance', 'member', function() return loaded_setup_scene():main_object():materials()[1] end},
    {'LabelledItem', 'member', function()
      local p = held(TimedPlayback())
      p.slots:push(LabelledItem())
      return p.slots:get(1)
    end},
    {'FixedLabel', 'member', function() return TimedPlayback().segment end},
    {'SetupGroup', 'member', function() return workspace():working_graph():group_at(1) end},
    {'TextureCopy', 'member', function()
      local texture = board_texture()
      return function()
        local t = texture()
        return t and texture_tools.copy_region(engine.render_device.context, t:handle())
      end
    end},
    {'ZoneObject', 'member', function() return workspace():zone_object() end},
    {'SetupScene', 'constructor', function() return SetupScene(engine.scene, nil, nil, cell_grid(), nil, nil, nil, nil, nil) end},
    {'AppearanceEnvironment', 'engine', function() return engine.appearance_environment end},
    {'AppearanceModel', 'callback', function()
      local a = appearance(AppearanceDefinitions({
        variants = {{{name = 'body', groups = {{name = 'body', items = {{kind = 0, name = 'diffuse', composite = 'c'}}}}}}},
      }))
      local text = AppearanceText()
      text:set_tag('kit')
      text:add_name('red', 'red=1')
      a:set_texts(text, AppearanceText())
      return function() a:rebuild(engine.render_device) return a.model end
    end},
    {'AppearanceOwner', 'engine', function() return engine.appearance_owner end},
    {'AppearanceRig', 'engine', function() return engine.appearance_rig end},
    {'AssetBytes', 'callback', function()
      local asset, loaded = engine.assets:create('blobs/reach.blob'), false
      engine.assets:request(asset, function() loaded = true end)
      return function() return loaded and asset.bytes or nil end
    end},
    {'AssetHandle', 'engine', function() return engine.assets:create('a') end},
    {'AssetService', 'engine', function() return engine.assets end},
    {'AsyncFileHandle', 'engine', function() return engine.files:write('a', UserFileBytes()) end},
    {'AsyncFileService', 'engine', function() return engine.files end},
    {'AsyncOperation', 'engine', function() return engine.user_files:delete_all() end},
    {'AsyncRequestQueue', 'engine', function() return engine.online.session:request_queue() end},
    {'BehaviourAction', 'member', function() return ClipPlayAction() end},  -- a ClipPlayAction
    {'BlendSelector1D', 'member', function() return selector(BlendSelector1D, {'Z'}) end},
    {'BlendSelector2D', 'member', function() return selector(BlendSelector2D, {'y', 'X'}) end},
    {'BlobAsset', 'member', function() return reach_blob() end},
    {'BlobEntry', 'member', function() return reach_blob().blob:find('strokes').entries[1] end},
    {'BlobExtra', 'member', function() return reach_blob().blob:find('strokes').entries[1].extra end},
    {'BlobGroup', 'member', function() return reach_blob().blob:find('strokes') end},
    {'BlobLibrary', 'engine', function() return engine.blobs end},
    {'StringTableAsset', 'member', function() return engine.blobs:load('blobs/reach.catalogue') end},
    {'StringTableRef', 'member', function() return engine.blobs:load('blobs/reach.catalogue'):string_list('strokes') end},
    {'TextMapAsset', 'member', function() return engine.blobs:load('blobs/reach.textmap') end},
    {'BlobNameList', 'member', function() return reach_blob().blob:find('strokes').entries[1]:name_list(1) end},
    {'BlobParamList', 'member', function() return reach_blob().blob:find('strokes').entries[1].params end},
    {'BlobResource', 'engine', function() return engine.resources:get_blob('a') end},
    {'BoardSummaryRequest', 'constructor', function() return BoardSummaryRequest(PeerEndpoint()) end},
    {'BoundNamedObjectA', 'constructor', function() return BoundNamedObjectA(engine.world) end},
    {'BoundNamedObjectB', 'constructor', function() return BoundNamedObjectB(engine.world) end},
    {'BufferBlock', 'member', function() return BufferBlock.of_state(MatchState()) end},
    {'ButtonHintList', 'constructor', function() return ButtonHintList.new() end},
    {'CandidateNode', 'member', function() return selector(BlendSelector1D, {'Z'}) end},  -- a BlendSelector1D
    {'CareerArrayView', 'member', function() return CareerDatabase().teams end},
    {'CharacterAppearance', 'constructor', function() return appearance() end},
    {'ChoiceTable', 'constructor', function() return ChoiceTable(stored('choices'), 'choices') end},
    {'ChoiceValueTable', 'constructor', function() return ChoiceValueTable(stored('values'), 'values') end},
    {'ClipLeadCondition', 'constructor', function() return ClipLeadCondition(1) end},
    {'ClipPick', 'member', function() return ClipPickRecord().pick end},
    {'ClipPositionCondition', 'constructor', function() return ClipPositionCondition(1, nil, 1) end},
    {'ClothStatePlayer', 'constructor', function() return ClothStatePlayer(engine.world, 'a') end},
    {'ClothView', 'member', function() return cloth_view end},
    {'ClothPresetView', 'member', function() return of_cloth_view(function(v) return v:preset(0, 1) end) end},
    {'ClothParticleView', 'member', function() return of_cloth_view(function(v) return v:particle(1) end) end},
    -- The cape's third particle hangs from the first by one link.
    {'ClothLinkView', 'member', function() return of_cloth_view(function(v) return v:particle(3):link(1) end) end},
    {'ClothStateRecorder', 'constructor', function() return ClothStateRecorder(engine.world, 'a') end},
    {'CommandList', 'engine', function() return engine.command_list end},
    {'ComponentTable', 'member', function() return ComponentTable.create(1, 1, 1) end},
    {'ConfigEntryList', 'member', function() return RulesPreset().entries end},
    -- A ticket request needs the peer SDK signed on, which the engine does for the peer-platform
    -- transport: the row is walked in the test's second run, whose session runs over it.
    {'ServiceBuffer2048', 'constructor', function(class) return class(0) end, transport = 'peer_platform'},
    -- Enumerations without values: a preset's members of those kinds read as their only value.
    {'KeyboardLayoutKind', 'member', function() return keyboard.layout() end},
    {'DefinitionSet', 'member', function() return MatchSession().progress.definitions end},
    {'FixedTextEnum', 'member', function() return RulesPreset().choice_r2 end},
    {'PresetEmptyChoice', 'member', function() return RulesPreset().choice_f end},
    {'ConnectivityWatcher', 'member', function() return ConnectivityWatcher.create() end},
    {'CountdownTween', 'constructor', function() return CountdownTween(1) end},
    {'CurveKey', 'member', function()
      local curve = Component1408()
      curve:add_key(10, 0.5)
      for _, key in curve:keys() do return key end
    end},
    {'DataBlob', 'member', function() return reach_blob().blob end},
    {'DayPart', 'member', function() return MatchRules():day_part(1) end},
    {'DeadlineCondition', 'constructor', function() return DeadlineCondition(nil, 1) end},
    {'DeliveryRecord', 'member', function()
      local log, v = DeliveryLog(), Float4ValueA()
      log:log_delivery(1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, false, false, false, 1.5, v, v, v, v, false)
      return log:record_at(1)
    end},
    {'DirectionRequest', 'member', function()
      local list = Component10768()
      list:add_from_table({name = 'cover', sector_range_a = Vec2(0, 1), sector_range_b = Vec2(0, 1),
                           value_a = 1, value_b = 2})
      for _, request in list:entries() do return request end
    end},
    {'DrawBuffer', 'constructor', function() return DrawBuffer('a', 1) end},
    {'DrawList2D', 'constructor', function() return DrawList2D(engine.services, 1, 1) end},
    {'EffectAttachmentSystem', 'constructor', function() return EffectAttachmentSystem(nil, EffectHost()) end},
    {'EffectData', 'callback', function()
      local host = effect_host()
      host:request_effect('spark')
      return function() host:update(1 / 60) return host:effect('spark') end
    end},
    {'EffectReplayReader', 'constructor', function() return EffectReplayReader(engine.world, 'a') end},
    {'EffectReplayWriter', 'constructor', function() return EffectReplayWriter(engine.world, 'a') end},
    {'EffectSlot', 'member', function()
      local host = effect_host()
      host:request_effect('spark')
      return host:acquire_slot('spark')
    end},
    -- An operation of the platform SDK (loaded at boot) for a user of the platform; the walk has
    -- no platform user signed in, so it does not start.
    {'SdkOperation', 'constructor', function() return SdkOperation(1, 2) end},
    -- The shipped character definition's set for the placed prop's pose, its root joint and the dust
    -- a 'run' attached there.
    {'EffectAttachmentSet', 'member', function() return attachment_set end},
    {'JointEffects', 'member', function() return attached_root end},
    {'AttachedEffect', 'member', function()
      return function() local root = attached_root() return root and root.effects:get(1) end
    end},
    {'ElementAction', 'member', function() return PlainElementAction() end},  -- a PlainElementAction
    {'EntityOrder', 'member', function() return TargetOrder(nil, nil, nil, Float2ValueA(), 1) end},  -- a TargetOrder
    {'EntityRanking', 'member', function() return EntityRankingPair():get(1) end},
    {'EntryHeader', 'member', function() return EntryRecord().info end},
    {'EntryListView', 'member', function() return EntryListBox().content end},
    {'EntryMirror', 'engine', function() return engine.online.session:session_state():mirror() end},
    {'EventObject', 'member', function() return ActionEvent(nil, ActionSpecKind.kind_0, 1, ActionGroup.none, 1) end},  -- a ActionEvent
    {'FieldGrid', 'constructor', function() return FieldGrid(64, 32, 2) end},
    {'FieldGridPair', 'constructor', function() return FieldGridPair(4, 4, 0, 4, 4, 0) end},
    {'FileDeviceMap', 'engine', function() return engine.file_devices end},
    {'FileDialogRequest', 'constructor', function() return FileDialogRequest('a') end},
    {'FileLocation', 'member', function() return OperationSpec().location_a end},
    {'FileSystem', 'engine', function() return engine.data_file_system end},
    {'FileSystemService', 'engine', function() return engine.data_files end},
    {'FlaggedBehaviour', 'member', function() return ScriptedBehaviour.init({}) end},  -- a ScriptedBehaviour
    {'FlagRecordView', 'member', function() return TrackingRecord().setup end},
    {'FlagRow', 'member', function() local t = FlagTable() t:addRow(1) return t:row(1) end},
    {'Float2ValueAPair', 'constructor', function() return Float2ValueAPair(1, 1) end},
    {'Float4ValueAPair', 'constructor', function() return Float4ValueAPair(1, 1, 1, 1) end},
    {'FrameworkApi', 'engine', function() return engine.framework end},
    {'FrameworkObject', 'member', function() return ImageSetModel() end},  -- a ImageSetModel
    {'FwRenderTarget', 'engine', function() return engine.framework:create_render_target('a', 1, 1) end},
    {'GraphDocStoreJob', 'constructor', function() return GraphDocStoreJob(GraphDocStore()) end},
    {'GraphDocStoreSubmit', 'constructor', function() return GraphDocStoreSubmit(GraphDocStoreSettings()) end},
    {'GraphicRef', 'member', function() return SetupGraph():graphic_a() end},
    {'GraphicSet19', 'member', function() return MatchState().setup_graphics end},
    {'GraphicSet2', 'member', function() return MatchState().graphics2 end},
    {'GraphicSet25', 'member', function() return MatchState().graphics25 end},
    {'GraphicSet666', 'member', function() return MatchState():side_graphics(1) end},
    {'GroundPositionTable', 'member', function() return ComponentTable.create(4, 8, 4):insert(0, GroundPositionTable) end},
    {'IdListRequest', 'constructor', function() return IdListRequest(PeerEndpoint()) end},
    {'Innings', 'member', function() return MatchRecord().innings:innings(1) end},
    {'BattingLine', 'member', function()
      local list, state = begun_innings()
      local first = list:innings(1)
      return first:batting_line(first:batting_ids(state)[1], state)
    end},
    {'BowlingLine', 'member', function()
      local list, state = begun_innings()
      local fielder = list:innings(2):batting_ids(state)[1]
      return list:innings(1):bowling_line(fielder, state)
    end},
    {'SidePlayer', 'member', function()
      local list, state = begun_innings()
      local first = list:innings(1)
      return first:batting_player(first:batting_ids(state)[1], state)
    end},
    {'InningsList', 'member', function() return MatchRecord().innings end},
    {'InputBindingSlot', 'member', function() return InputBindingPair():at(1) end},
    {'InputDevice', 'engine', function() return engine.input_devices[1] end},
    {'NamedResource', 'member', function() return UiTextures.create(engine.ui_environment, 'reach_resource', 4, 4) end},
    -- The program's environment object (UiEnvironment is its second name), and a counted handle of
    -- the resource service a resource group loads from it (the crowd model it names is not in the
    -- walk's data: the handle is there, never ready).
    {'ServiceEnvironment', 'engine', function() return engine.ui_environment end},
    {'CountedResource', 'member', function()
      local group = held(ResourceGroup5())
      group:load(engine.ui_environment)
      return group:extra()
    end},
    {'TeamAvailability', 'engine', function() return engine.team_availability end},
    {'SaveContext', 'engine', function() return engine.save_context end},
    {'TeamSource', 'engine', function() return engine.save_context.teams end},
    {'TeamPlayerDatabase', 'engine', function() return engine.teams end},
    {'TeamRecord', 'member', career_team},
    {'TeamChoiceEntry', 'member', function()
      return (MatchRulesScript.team_entry_for_format(MatchRules(), team_with_alternatives()))
    end},
    {'InputActionContext', 'member', function() return ScriptedUiNode(engine.ui_environment, {}).input_context end},
    {'InputBindingMap', 'engine', function() return engine.input_bindings end},
    {'InputRebinder', 'constructor', function() return InputRebinder(engine.input_devices[1], engine.input_bindings, 200, 1) end},
    {'InputCode', 'member', function()  -- the code a rebinder captured from a device a script moves
      local device = held(VirtualInputDevice(4))
      local rebinder = InputRebinder(device, engine.input_bindings, 201, 1)
      device:set(KeyCode.B, 1)
      local _, _, slot = rebinder:poll()
      return slot.codes:get(1)
    end},
    {'InputBinding', 'member', function()  -- the binding that capture stored
      local device = held(VirtualInputDevice(4))
      local rebinder = InputRebinder(device, engine.input_bindings, 202, 1)
      device:set(KeyCode.C, 1)
      rebinder:poll()
      return engine.input_bindings:binding(202)
    end},
    {'InputSource', 'member', function() return ScriptedInput() end},  -- a ScriptedInput
    {'InputSourceId', 'member', function() return InputSources.make() end},
    {'InstancedModelSet', 'constructor', function() return InstancedModelSet(nil, nil, nil, nil, nil, 'a', {}) end},
    {'Int64ValuePair', 'constructor', function() return Int64ValuePair(1) end},
    {'InterpolationSample', 'member', function()
      local set = InterpolationSet('a')
      set:add_point(Float2ValueA(0, 0), Float2ValueA(1, 0), Float2ValueA(0, 1), 1)
      return set.samples[1]
    end},
    {'InterpolationSet', 'constructor', function() return InterpolationSet('a') end},
    {'InvocableBase', 'member', function()
      return NamedAction.create('drive', EntityWorld(), reach_blob().blob:find('strokes').entries[1])
    end},  -- a NamedAction
    {'JobSystem', 'engine', function() return engine.jobs end},
    {'KeyedEvent', 'member', function()
      local log = KeyedEventLog()
      log:addEvent('wicket')
      for _, e in log:events() do return e end
    end},
    {'KeyedTime', 'member', function()
      local log = KeyedEventLog()
      log:pushTime('wicket', 5)
      for _, t in log:times() do return t end
    end},
    {'KeyScaleHash', 'member', function() return KeyScalePair().first end},
    {'Lcg31', 'constructor', function() return Lcg31(1) end},
    {'ListItem32', 'member', function() return FixedList8().item7 end},
    {'ListsRecordView', 'member', function() return TrackingRecord().points end},
    {'LocalUser', 'engine', function() return engine.user end},
    {'MarkerPointJobs', 'constructor', function() return MarkerPointJobs(1) end},
    {'MarkLayer', 'constructor', function() return MarkLayer(engine.resources) end},
    {'MatchDocStoreJob', 'constructor', function() return MatchDocStoreJob(MatchDocStore()) end},
    {'MatchDocStoreSubmit', 'constructor', function() return MatchDocStoreSubmit(MatchDocStoreSettings()) end},
    {'MatchProgress', 'member', function() return MatchSession().progress end},
    {'MatchRecordList', 'member', function() return MatchRecordBook().list end},
    {'MatchRecordStore', 'member', function() return MatchRecordBook().store end},
    {'MatchRulesEntry', 'member', function() return MatchRules():period(1) end},
    {'MatchStats', 'member', function() return MatchSession().stats end},
    {'InningsStats', 'member', function() return MatchSession().stats:innings(1) end},
    {'SideStatsBlock', 'member', function() return MatchSession().stats:side(1) end},
    {'PlayerRatingMap', 'member', function() return MatchSession().stats:side(2).player_ratings end},
    {'MemberRowRequest', 'constructor', function() return MemberRowRequest(PeerEndpoint()) end},
    {'MessageFeed', 'engine', function() return engine.message_feed end},
    {'ModelObject', 'constructor', function() return ModelObject(engine.scene) end},
    {'NamedAction', 'member', function()
      return NamedAction.create('drive', EntityWorld(), reach_blob().blob:find('strokes').entries[1])
    end},
    {'NamedBuffer', 'constructor', function() return NamedBuffer(engine.render_device, 1, 1, 1, 'a') end},
    {'NamedRowTable', 'constructor', function() return NamedRowTable(stored('rows'), 'rows') end},
    {'NamedScriptObject', 'member', function() return ScriptEventBridge() end},  -- a ScriptEventBridge
    {'NamedTargetRef', 'member', function() return ClothStateRecorder(engine.world, 'a') end},  -- a ClothStateRecorder
    {'NamedTargetRefEx', 'member', function() return ClothStatePlayer(engine.world, 'a') end},  -- a ClothStatePlayer
    {'NamedValueRecord', 'constructor', function() return NamedValueRecord(1, Int64Value(), 'a') end},
    {'NamePair', 'constructor', function() return NamePair('a', 'a') end},
    {'NameSet', 'constructor', function() return NameSet(1) end},
    {'NetSessionState', 'engine', function() return engine.online.session:session_state() end},
    {'NetSimulator', 'engine', function() return engine.online.session:simulator() end},  -- with the link settings
    {'NetStringTable', 'engine', function() return engine.online.session:hub():names() end},
    {'NineSlotIterator', 'member', function() return select(2, held(NineSlotTable(stored('slots'), 'slots')):iterate('left', 1)) end},
    {'NineSlotTable', 'constructor', function() return NineSlotTable(stored('slots'), 'slots') end},
    {'NormalDistribution', 'constructor', function() return NormalDistribution(1, 1) end},
    {'NormalDistribution2D', 'constructor', function() return NormalDistribution2D(1, 1, 1, 1) end},
    {'NullServiceRequest', 'constructor', function() return NullServiceRequest(nil, 1, true, true, 'a') end},
    {'ObjectAction', 'member', function() return ClipPlayAction() end},  -- a ClipPlayAction
    {'ObjectTargetRef', 'constructor', function() return ObjectTargetRef(engine.world, 'a') end},
    {'ObjectTargetRefEx', 'constructor', function() return ObjectTargetRefEx(engine.world, 'a') end},
    {'ObservableInt', 'constructor', function() return ObservableInt(1) end},
    {'ObservableName', 'constructor', function() return ObservableName('a') end},
    {'ObservableNumber', 'constructor', function() return ObservableNumber(1) end},
    {'OnlineServiceObject', 'engine', function() return engine.online_service end},
    {'OnlineSession', 'engine', function() return engine.online.session end},
    {'OnlineSessionMember', 'engine', function() return engine.online.member end},
    {'OptionRow', 'member', function()
      local list = UiOptionList(engine.ui_environment)
      list:load({{document = MatchDocument(), rating_a = 1, rating_b = 1, text_1 = 'a', text_2 = 'b', text_3 = 'c', value = 1}},
                OptionFilter(), 1)
      return list.selected_row
    end},
    {'OverLimitPair', 'member', function() return MatchRules():over_limit_pair(1) end},
    {'OwnedBuffer', 'constructor', function() return OwnedBuffer(1) end},
    {'OwnedDeadlineCondition', 'constructor', function() return OwnedDeadlineCondition(1, nil, 1) end},
    {'PackedTableView', 'constructor', function() return PackedTableView(PackedTableRef()) end},
    {'PathTrack', 'constructor', function() return PathTrack(1) end},
    {'PersistedObject', 'member', function() return CareerDatabase() end},  -- a CareerDatabase
    {'PhaseTiming', 'member', function() return TimedState120().timing end},
    {'PictureDocStoreJob', 'constructor', function() return PictureDocStoreJob(PictureDocStore()) end},
    {'PictureDocStoreSubmit', 'constructor', function() return PictureDocStoreSubmit(PictureDocStoreSettings()) end},
    {'PixelTexture', 'constructor', function() return PixelTexture(1, 1) end},
    {'PlatformDialogs', 'engine', function() return engine.dialogs end},
    {'PlatformItemQuery', 'constructor', function() return PlatformItemQuery(nil, nil, PlatformFlagRecordArray(), PlatformItemRecordArray()) end},
    {'PlatformObject', 'engine', function() return engine.online.session:platform_object() end},
    {'PlaybackCodeAction', 'constructor', function() return PlaybackCodeAction(1) end},
    {'PlayerDocStoreJob', 'constructor', function() return PlayerDocStoreJob(PlayerDocStore()) end},
    {'PlayerDocStoreSubmit', 'constructor', function() return PlayerDocStoreSubmit(PlayerDocStoreSettings()) end},
    {'PointPair', 'constructor', function() return PointPair(Float2ValueA(), Float2ValueA()) end},
    {'PoseAnchorJobs', 'constructor', function() return PoseAnchorJobs(1) end},
    {'PoseCopyJobs', 'constructor', function() return PoseCopyJobs(1) end},
    {'PoseJobAxisRotation', 'constructor', function() return PoseJobAxisRotation(QuatTransform(), 1, 1) end},
    {'PoseJobBlender', 'member', function() return PoseJobAxisRotation(QuatTransform(), 1, 1) end},  -- a PoseJobAxisRotation
    {'PoseJobRotationBlend', 'constructor', function() return PoseJobRotationBlend(QuatTransform(), 1, 1) end},
    {'PoseJobSource', 'member', function() return PoseCopyJobs(1):as_job_source() end},
    {'PoseJobsTargetRef', 'constructor', function() return PoseJobsTargetRef(engine.world, 'a') end},
    {'PoseJobsTargetRefEx', 'constructor', function() return PoseJobsTargetRefEx(engine.world, 'a') end},
    {'PosePoint', 'member', function() return PosePointSet().point9 end},
    {'PosePointJobs', 'constructor', function() return PosePointJobs(1) end},
    {'PoseRecord', 'member', function() return PairSummary().best_block end},
    {'PrivilegeProbe', 'constructor', function() return PrivilegeProbe(nil, nil, nil, nil, 1) end},
    {'PropertyBlob', 'member', function() return EntryRecord().values end},
    {'QueueEndingCondition', 'constructor', function() return QueueEndingCondition(ClipQueue()) end},
    {'QueueRunningOutCondition', 'constructor', function() return QueueRunningOutCondition(ClipQueue()) end},
    {'RecordBlock240', 'member', function() return RecordBlock240.create(2) end},
    {'Recording', 'constructor', function() return Recording(engine.services) end},
    {'RecordingSet', 'constructor', function() return RecordingSet(engine.services) end},
    {'RecordRequester', 'constructor', function() return RecordRequester('a') end},
    {'RenderContext', 'engine', function() return engine.render_device.context end},
    {'RenderDevice', 'engine', function() return engine.render_device end},
    {'RenderModel', 'constructor', function() return RenderModel(engine.render_device, RenderModelDesc({})) end},
    {'RenderModelDesc', 'constructor', function() return RenderModelDesc({}) end},
    {'RenderModelOption', 'engine', function() return engine.scene_model.option end},
    {'RenderView', 'engine', function() return engine.scene_model:current_view() end},
    {'ResourceRegistry', 'engine', function() return engine.resources end},
    {'RingBatch', 'constructor', function() return RingBatch(1) end},
    {'RingBatchBase', 'member', function() return RingBatch(1) end},  -- a RingBatch
    {'SampleClipNode', 'member', function() return SampleClipNode.create('bowl', nil, nil) end},
    {'SceneCamera', 'engine', function() return engine.scene_camera end},
    {'SceneContext', 'engine', function() return engine.scene end},
    {'SceneHost', 'engine', function() return engine.scene_host end},
    {'SceneModel', 'member', function() return InstancedModelSet(nil, nil, nil, nil, nil, 'a', {}) end},  -- a InstancedModelSet
    {'SceneView', 'engine', function() return engine.scene_view end},
    {'ScissorStack', 'constructor', function() return ScissorStack(engine.services) end},
    {'ScopeEntry', 'engine', function() return engine.scope_stack:create_entry('reach', 'tag') end},
    {'ScopeNode', 'engine', function() return engine.scope_stack:push_scope(1, 'reach') end},
    {'ScopeStack', 'engine', function() return engine.scope_stack end},
    {'ScriptBoundObject', 'member', function() return ToggleComponent() end},  -- a ToggleComponent
    {'ScriptCondition', 'constructor', function() return ScriptCondition(function() end) end},
    {'ScriptDrawNode', 'constructor', function() return ScriptDrawNode(engine.ui_environment) end},
    {'ScriptedBehaviour', 'member', function() return ScriptedBehaviour.init({}) end},
    {'ScriptedUiNode', 'constructor', function() return ScriptedUiNode(engine.ui_environment) end},
    {'ScriptedUiNodeBase', 'member', function() return ScriptedUiNode(engine.ui_environment) end},  -- a ScriptedUiNode
    {'ScriptScene', 'constructor', function() return ScriptScene(engine.services, Scene()) end},
    {'ScriptWatchSet', 'constructor', function() return ScriptWatchSet('a') end},
    {'ScriptWorldAction', 'constructor', function() return ScriptWorldAction(function() end) end},
    {'ServiceList', 'engine', function() return engine.service_list end},
    {'SessionHub', 'engine', function() return engine.online.session:hub() end},
    {'SessionMatchmaker', 'engine', function() return engine.online.session:matchmaker() end},
    {'SessionPolicy', 'engine', function() return engine.online.session:policy() end},
    {'SessionRecorder', 'engine', function() return engine.online.session:recorder() end},
    {'SessionServices', 'engine', function() return engine.online.session:services() end},
    {'SetupWorkspace', 'constructor', function() return SetupWorkspace(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0) end},
    {'SideAssignment', 'member', function() return SideAssignmentValue().assignment end},
    -- A cone chooser's side: an element of the table of one-byte sides the script makes.
    {'SideByteTable', 'member', function()
      local sides = ComponentTable.create(1, 1, 4)
      local chooser = held(ConeChooser())
      chooser.sides = sides:as(SideByteTable)
      return sides:insert(1, SideByteTable)
    end},
    {'SideRace', 'member', function() return SideRacePair():get(1) end},
    {'SignInRequest', 'constructor', function() return SignInRequest(PeerEndpoint()) end},
    {'SlotByte', 'member', function() return SlotArray18():at(1) end},
    {'SlotPhaseMessage', 'constructor', function() return SlotPhaseMessage(SlotPhase.idle, SlotPhase.idle, 1) end},
    {'SlotSideMessage', 'constructor', function() return SlotSideMessage(SideRef.none, SideRef.none, SideRef.none, SideRef.none) end},
    {'SlotTransform', 'member', function() return held(NineSlotTable(stored('slots'), 'slots')):slot('left', 0, 1) end},
    {'SlotUpdateMessage', 'constructor', function() return SlotUpdateMessage(SlotIndex.first, SlotMode.none, 1, nil, nil, 1) end},
    {'StructItemDocStoreJob', 'constructor', function() return StructItemDocStoreJob(StructItemDocStore()) end},
    {'StructItemDocStoreSubmit', 'constructor', function() return StructItemDocStoreSubmit(StructItemDocStoreSettings()) end},
    {'Light', 'member', function() return engine.lights:primary() end},  -- the engine's sun
    {'LightList', 'engine', function() return engine.lights end},
    {'StructRegistry', 'member', function() return StructRegistry.current() end},
    -- The kinds the data's scripts/struct_kinds.lua describes, defined at start-up.
    {'StructField', 'member', function() return StructRegistry.current():find_kind('PitchReport').fields:find('hardness') end},
    {'StructFieldDefault', 'member', function()
      return StructRegistry.current():find_kind('PitchReport').fields:find('hardness').default
    end},
    {'StructKind', 'member', function() return StructRegistry.current():find_kind('PitchReport') end},
    -- The content of a struct item, given to its kind's computed caption while the item's
    -- document is built (the profile's first kind, the kind of a fresh record's content, has one).
    -- The object lasts for the call: the caption hands it over in its error, and past the call it
    -- reads as destroyed.
    {'StructValue', 'callback', function()
      local submit = held(StructItemDocStoreSubmit(StructItemDocStoreSettings()))
      local _, failure = pcall(submit.start, submit, {'post', 'items'}, StructItemRecord(), 0, engine.save_context)
      return type(failure) == 'table' and failure[1] or nil
    end},
    {'SurfaceLibrary', 'constructor', function() return SurfaceLibrary(engine.jobs) end},
    {'SurfacePoint', 'member', function()
      -- The surface library fits a group of four samples on the engine's job system.
      local library = held(SurfaceLibrary(engine.jobs))
      for _, p in ipairs({{0, 1, 0}, {2, 1, 0}, {0, 1, 2}, {2, 1, 2}}) do
        local _, sample = library:add_sample()
        sample.group_name = 'flat'
        sample.position = Float4ValueA(p[1], p[2], p[3], 0)
        sample.normal_hint = Float4ValueA(0, 1, 0, 0)
      end
      library:build({1}, 17)
      return library:group_set(1):groups().flat.points[1]
    end},
    {'SwipeRecognizer', 'engine', function() return engine.swipes end},
    {'SwipeSample', 'engine', function() return engine.swipes:sample(1) end},
    {'TargetOrder', 'constructor', function() return TargetOrder(nil, nil, nil, Float2ValueA(), 1) end},
    {'TargetSample', 'member', function() return interpolation.sample_set(InterpolationSet('a'), Float2ValueA(), Float2ValueA()) end},
    {'TargetTrackJobs', 'constructor', function() return TargetTrackJobs(1) end},
    {'TeamCompanionDocStoreJob', 'constructor', function() return TeamCompanionDocStoreJob(TeamCompanionDocStore()) end},
    {'TeamCompanionDocStoreSubmit', 'constructor', function() return TeamCompanionDocStoreSubmit(TeamCompanionDocStoreSettings()) end},
    {'TeamDocStoreJob', 'constructor', function() return TeamDocStoreJob(TeamDocStore()) end},
    {'TeamDocStoreSubmit', 'constructor', function() return TeamDocStoreSubmit(TeamDocStoreSettings()) end},
    {'TetMesh', 'member', function() return TrackingRecord().setup.target end},
    {'TextInputListener', 'constructor', function() return TextInputListener(engine.window) end},
    {'TextOverlay', 'engine', function() return engine.text_overlay end},
    {'TextRequest', 'constructor', function() return TextRequest(PeerEndpoint()) end},
    {'TextureReadback', 'constructor', function() return TextureReadback(engine.render_device, 1) end},
    {'TrajectorySim', 'member', function() return AimSolver(1, true, 'a') end},  -- a AimSolver
    {'Transform2D', 'constructor', function() return Transform2D(Float2ValueA(), Float2ValueA()) end},
    {'TransitionCondition', 'member', function() return ClipLeadCondition(1) end},  -- a ClipLeadCondition
    {'TransitionStepper', 'constructor', function() return TransitionStepper(1) end},
    {'TransportContext', 'engine', function() return engine.online.session:transport_context() end},
    {'UiActionIcon', 'constructor', function() return UiActionIcon(engine.ui_environment) end},
    {'UiArcImage', 'constructor', function() return UiArcImage(engine.ui_environment) end},
    {'UiAttributeList', 'constructor', function() return UiAttributeList(engine.ui_environment) end},
    {'UiAttributePanel', 'constructor', function() return UiAttributePanel(engine.ui_environment) end},
    {'UiAttributePicker', 'constructor', function() return UiAttributePicker(engine.ui_environment) end},
    {'UiBadgeLabel', 'constructor', function() return UiBadgeLabel(engine.ui_environment) end},
    {'UiBanner', 'member', function() return UiBannerList(engine.ui_environment):add() end},
    {'UiBannerList', 'constructor', function() return UiBannerList(engine.ui_environment) end},
    {'UiBorderFrame', 'constructor', function() return UiBorderFrame(engine.ui_environment) end},
    {'UiCaptionBarsPanel', 'constructor', function() return UiCaptionBarsPanel(engine.ui_environment) end},
    {'UiCardPanel', 'constructor', function() return UiCardPanel(engine.ui_environment) end},
    {'UiCarousel', 'constructor', function() return UiCarousel(engine.ui_environment) end},
    {'UiCarouselItem', 'constructor', function() return UiCarouselItem(engine.ui_environment) end},
    {'UiColumnList', 'constructor', function() return UiColumnList(engine.ui_environment) end},
    {'UiComparisonNode', 'constructor', function() return UiComparisonNode(engine.ui_environment) end},
    {'UiComparisonPanel', 'constructor', function() return UiComparisonPanel(engine.ui_environment) end},
    {'UiCompetitionPanel', 'constructor', function() return UiCompetitionPanel(engine.ui_environment) end},
    {'UiContentBox', 'constructor', function() return UiContentBox(engine.ui_environment) end},
    {'UiCountdownBar', 'constructor', function() return UiCountdownBar(engine.ui_environment) end},
    {'UiCountdownPanel', 'constructor', function() return UiCountdownPanel(engine.ui_environment) end},
    {'UiCreditsRoll', 'constructor', function() return UiCreditsRoll(engine.ui_environment) end},
    {'UiDetailRowsPanel', 'constructor', function() return UiDetailRowsPanel(engine.ui_environment) end},
    {'UiDial', 'constructor', function() return UiDial(engine.ui_environment) end},
    {'UiElementBase', 'constructor', function() return UiElementBase(engine.ui_environment) end},
    {'UiEmblemItem', 'constructor', function() return UiEmblemItem(engine.ui_environment) end},
    {'UiEntryList', 'constructor', function() return UiEntryList(engine.ui_environment) end},
    {'UiEntryListItem', 'member', function()
      return UiEntryList(engine.ui_environment):add_textured_entry(1, 'a', 'b', 'c', 'd', 'e')
    end},
    {'UiFillRect', 'constructor', function() return UiFillRect(engine.ui_environment) end},
    {'UiFilteredList', 'constructor', function() return UiFilteredList(engine.ui_environment) end},
    {'UiFlankedLabel', 'constructor', function() return UiFlankedLabel(engine.ui_environment) end},
    {'UiFramedPanel', 'constructor', function() return UiFramedPanel(engine.ui_environment) end},
    {'UiFramedSprite', 'constructor', function() return UiFramedSprite(engine.ui_environment) end},
    {'UiGridItem', 'member', function() local g = UiGridView(engine.ui_environment) g:add_item() return g:item(1) end},
    {'UiGridItemBar', 'constructor', function() return UiGridItemBar(1) end},
    {'UiGridItemFade', 'constructor', function() return UiGridItemFade(1) end},
    {'UiGridItemWave', 'constructor', function() return UiGridItemWave(1) end},
    {'UiGridItemZoom', 'constructor', function() return UiGridItemZoom(1) end},
    {'UiGridView', 'constructor', function() return UiGridView(engine.ui_environment) end},
    {'UiIconColumn', 'constructor', function() return UiIconColumn(engine.ui_environment) end},
    {'UiIconGridPanel', 'constructor', function() return UiIconGridPanel(engine.ui_environment) end},
    {'UiImageFile', 'constructor', function() return UiImageFile(engine.ui_environment) end},
    {'UiImageIcon', 'constructor', function() return UiImageIcon(engine.ui_environment) end},
    {'UiImagePanel', 'constructor', function() return UiImagePanel(engine.ui_environment) end},
    {'UiInputBinding', 'member', function()
      return UiVersusPanel(engine.ui_environment, {}):add_binding({input_source = InputSources.make(1, 1)})
    end},
    {'UiInputIcon', 'constructor', function() return UiInputIcon(engine.ui_environment) end},
    {'UiItemCardPanel', 'constructor', function() return UiItemCardPanel(engine.ui_environment) end},
    {'UiItemList', 'constructor', function() return UiItemList(engine.ui_environment) end},
    {'UiLabelGrid', 'constructor', function() return UiLabelGrid(engine.ui_environment) end},
    {'UiLabelGridItem', 'member', function() return UiLabelGrid(engine.ui_environment):add_entry('a', 'a', 'a', 'a') end},
    {'UiLayoutContainer', 'constructor', function() return UiLayoutContainer(engine.ui_environment) end},
    {'UiListBackdrop', 'constructor', function() return UiListBackdrop(engine.ui_environment) end},
    {'UiListHeader', 'constructor', function() return UiListHeader(engine.ui_environment, UiAttributeList(engine.ui_environment)) end},
    {'UiListItem', 'member', function() return UiChoiceItem() end},  -- a UiChoiceItem
    {'UiListView', 'member', function() return UiAttributeList(engine.ui_environment) end},  -- a UiAttributeList
    {'UiMargins', 'constructor', function() return UiMargins(1) end},
    {'UiMatchBanner', 'constructor', function() return UiMatchBanner(engine.ui_environment) end},
    {'UiMatchupPanel', 'constructor', function() return UiMatchupPanel(engine.ui_environment) end},
    {'UiMeterCardList', 'constructor', function() return UiMeterCardList(engine.ui_environment) end},
    {'UiNameBanner', 'constructor', function() return UiNameBanner(engine.ui_environment) end},
    {'UiNode', 'member', function() return UiContentBox(engine.ui_environment):child_table()[0] end},
    {'UiNoticeBanner', 'constructor', function() return UiNoticeBanner(engine.ui_environment) end},
    {'UiOptionList', 'constructor', function() return UiOptionList(engine.ui_environment) end},
    {'UiOrderedTablePanel', 'constructor', function() return UiOrderedTablePanel(engine.ui_environment) end},
    {'UiOuterFrame', 'constructor', function() return UiOuterFrame(engine.ui_environment) end},
    {'UiOutlineFrame', 'constructor', function() return UiOutlineFrame(engine.ui_environment) end},
    {'UiPageIndicator', 'constructor', function() return UiPageIndicator(engine.ui_environment, 1) end},
    {'UiPanelElement', 'member', function() return UiCaptionBarsPanel(engine.ui_environment) end},  -- a UiCaptionBarsPanel
    {'UiPictureList', 'constructor', function() return UiPictureList(engine.ui_environment) end},
    {'UiPivotSprite', 'constructor', function() return UiPivotSprite(engine.ui_environment) end},
    {'UiPlayerRatingPanel', 'constructor', function() return UiPlayerRatingPanel(engine.ui_environment) end},
    {'UiPolylineNode', 'constructor', function() return UiPolylineNode(engine.ui_environment) end},
    {'UiProfilePanel', 'constructor', function() return UiProfilePanel(engine.ui_environment) end},
    {'UiProgressBar', 'constructor', function() return UiProgressBar(engine.ui_environment) end},
    {'UiPromptBar', 'constructor', function() return UiPromptBar(engine.ui_environment) end},
    {'UiPulsingSprite', 'constructor', function()
      return UiPulsingSprite(engine.ui_environment, 0.2, 1, 0.9, 1.1, 0.5, 0.2, 0.5, 0.3)
    end},
    {'UiRadarPolygon', 'constructor', function() return UiRadarPolygon(engine.ui_environment) end},
    {'UiRadialLayout', 'constructor', function() return UiRadialLayout(engine.ui_environment) end},
    {'UiRandomStatPanel', 'constructor', function() return UiRandomStatPanel(engine.ui_environment) end},
    {'UiRankTableNode', 'constructor', function() return UiRankTableNode(engine.ui_environment) end},
    {'UiRatingBarsPanel', 'constructor', function() return UiRatingBarsPanel(engine.ui_environment) end},
    {'UiRatingItem', 'constructor', function() return UiRatingItem(engine.ui_environment) end},
    {'UiRatingPanel', 'constructor', function() return UiRatingPanel(engine.ui_environment) end},
    {'UiRecordCardPanel', 'constructor', function() return UiRecordCardPanel(engine.ui_environment) end},
    {'UiRecordPanel', 'constructor', function() return UiRecordPanel(engine.ui_environment) end},
    {'UiRingKnob', 'constructor', function() return UiRingKnob(engine.ui_environment) end},
    {'UiRowsPanel', 'constructor', function() return UiRowsPanel(engine.ui_environment) end},
    {'UiScreen', 'engine', function() return engine.framework:add_screen('a', UiLayer.back, 1) end},
    {'UiScreenManager', 'engine', function() return engine.framework:screen_manager() end},
    {'UiScreenRoot', 'constructor', function() return UiScreenRoot(engine.ui_environment) end},
    {'UiScrollBar', 'constructor', function() return UiScrollBar(engine.ui_environment) end},
    {'UiScrollList', 'member', function() return UiAttributeList(engine.ui_environment) end},  -- a UiAttributeList
    {'UiSelectorLabel', 'constructor', function() return UiSelectorLabel(engine.ui_environment) end},
    {'UiSideBanner', 'constructor', function() return UiSideBanner(engine.ui_environment) end},
    {'UiSkillCardPanel', 'constructor', function() return UiSkillCardPanel(engine.ui_environment) end},
    {'UiSkinPanel', 'constructor', function() return UiSkinPanel(engine.ui_environment) end},
    {'UiSpanTileGrid', 'constructor', function() return UiSpanTileGrid(engine.ui_environment) end},
    {'UiSpinner', 'constructor', function() return UiSpinner(engine.ui_environment) end},
    {'UiSprite', 'constructor', function() return UiSprite(engine.ui_environment) end},
    {'UiSpriteStrip', 'constructor', function() return UiSpriteStrip(engine.ui_environment) end},
    {'UiStackLayout', 'constructor', function() return UiStackLayout(engine.ui_environment) end},
    {'UiStarCardList', 'constructor', function() return UiStarCardList(engine.ui_environment) end},
    {'UiStateIcon', 'constructor', function() return UiStateIcon(engine.ui_environment) end},
    {'UiStatSheet', 'constructor', function() return UiStatSheet(engine.ui_environment) end},
    {'UiStatsOverview', 'constructor', function() return UiStatsOverview(engine.ui_environment) end},
    {'UiStepIndicator', 'constructor', function() return UiStepIndicator(engine.ui_environment) end},
    {'UiTableFrame', 'constructor', function() return UiTableFrame(engine.ui_environment) end},
    {'UiTableHeader', 'constructor', function() return UiTableHeader(engine.ui_environment) end},
    {'UiTableView', 'constructor', function() return UiTableView(engine.ui_environment) end},
    {'UiTeamBanner', 'constructor', function() return UiTeamBanner(engine.ui_environment) end},
    {'UiTeamGrid', 'constructor', function() return UiTeamGrid(engine.ui_environment) end},
    {'UiTeamList', 'constructor', function() return UiTeamList(engine.ui_environment) end},
    {'UiText', 'constructor', function() return UiText(engine.ui_environment) end},
    {'UiTextBar', 'constructor', function() return UiTextBar(engine.ui_environment) end},
    {'UiTextBlock', 'constructor', function() return UiTextBlock(engine.ui_environment) end},
    {'UiTextBox', 'constructor', function() return UiTextBox(engine.ui_environment) end},
    {'UiTextEntry', 'constructor', function() return UiTextEntry(engine.ui_environment) end},
    {'UiTextLinesPanel', 'constructor', function() return UiTextLinesPanel(engine.ui_environment) end},
    {'UiTextTile', 'member', function() return UiTextTileGrid(engine.ui_environment):add_text_entry('a') end},
    {'UiTextTileGrid', 'constructor', function() return UiTextTileGrid(engine.ui_environment) end},
    {'UiTextureCanvas', 'constructor', function() return UiTextureCanvas(engine.ui_environment) end},
    {'UiTexture', 'member', function() return UiTextures.create(engine.ui_environment, 'reach', 4, 4) end},
    {'UiTileGrid', 'constructor', function() return UiTileGrid(engine.ui_environment) end},
    {'UiTimestampItem', 'constructor', function() return UiTimestampItem(engine.ui_environment) end},
    {'UiTimestampList', 'constructor', function() return UiTimestampList(engine.ui_environment) end},
    {'UiTrendArrowPanel', 'constructor', function() return UiTrendArrowPanel(engine.ui_environment) end},
    {'UiTriTextPanel', 'constructor', function() return UiTriTextPanel(engine.ui_environment) end},
    {'UiTween', 'member', function() return FrameTweens.add(1, 1, 1, 1) end},
    {'UiTweenArray', 'member', function()
      local g = UiGridView(engine.ui_environment)
      g:add_item()
      return g:item(1).tweens
    end},
    {'UiTypewriterText', 'constructor', function() return UiTypewriterText(engine.ui_environment) end},
    {'UiValuePanel', 'constructor', function() return UiValuePanel(engine.ui_environment) end},
    {'UiVersusPanel', 'constructor', function() return UiVersusPanel(engine.ui_environment, {}) end},
    {'UserFileBundleEntry', 'member', function()
      local bundle, bytes = UserFileBundle(), UserFileBytes(4)
      bytes:set('abcd')
      bundle:add(rawget(BundleEntryKind, '__values')[1], bytes,
                 UserFileDescriptor())
      return bundle:entries()[1]
    end},
    {'UserFileStore', 'engine', function() return engine.user_files end},
    {'UserFileUser', 'engine', function() return engine.user end},  -- a LocalUser
    {'Uuid', 'member', function() return UuidGenerator():next() end},
    {'ValuePair', 'member', function() return CostRowPair() end},  -- a CostRowPair
    {'ValuePair16', 'member', function() return Component864().pair end},
    {'Vec2', 'constructor', function() return Vec2(1, 1) end},
    {'VectorGraphicDocStoreJob', 'constructor', function() return VectorGraphicDocStoreJob(VectorGraphicDocStore()) end},
    {'VectorGraphicDocStoreSubmit', 'constructor', function() return VectorGraphicDocStoreSubmit(VectorGraphicDocStoreSettings()) end},
    {'VectorRenderer', 'constructor', function() return VectorRenderer(engine.services) end},
    {'ViewModel', 'member', function() return ImageSetModel() end},  -- a ImageSetModel
    {'VirtualInputDevice', 'constructor', function() return VirtualInputDevice(1) end},
    {'VisitedObject', 'member', function() return QuantizedPointSet() end},  -- a QuantizedPointSet
    {'WearLevelsReader', 'constructor', function() return WearLevelsReader(engine.world, 'a') end},
    {'WearLevelsWriter', 'constructor', function() return WearLevelsWriter(engine.world, 'a') end},
    {'WebRequest', 'member', function() return BoardSummaryRequest(PeerEndpoint()) end},  -- a BoardSummaryRequest
    {'WeightedList', 'member', function() return reach_blob().blob:find('strokes').weighted_list end},
    {'WindowMessageHub', 'engine', function() return engine.window end},
    {'WorldAction', 'member', function() return ScriptWorldAction(function() end) end},  -- a ScriptWorldAction
    {'WorldCommand', 'member', function() return AddAmountCommand(nil, 1) end},  -- a AddAmountCommand
    {'WorldFrameReader', 'constructor', function() return WorldFrameReader(engine.world, 'a') end},
    {'WorldFrameWriter', 'constructor', function() return WorldFrameWriter(engine.world, 'a') end},
    {'WorldMessage', 'member', function() return SlotPhaseMessage(SlotPhase.idle, SlotPhase.idle, 1) end},  -- a SlotPhaseMessage
    {'ZoneTimerSystem', 'constructor', function()
      return ZoneTimerSystem(ZoneSideList(), ZoneSideList(), ComponentTable.create(4, 8, 2), ComponentTable.create(4, 8, 2),
                             ComponentTable.create(8, 16, 2))
    end},
    {'ClipSet', 'member', function()
      local registry = held(ClipRegistry())
      registry:load_set('reach', {clips = {raise = {weight = 1}}})
      return registry:find_set_by_name('reach')
    end},
    -- A configuration a search runs a round on, the search held for the walk (where the drop
    -- sweep drops it, the configuration is searched until the search is collected).
    {'TrialConfig', 'set-up', function() return held(trial_search()).context end},
    {'TrialSearch', 'set-up', trial_search},
    {'SeasonState', 'set-up', career_season},
    -- A fixture of the first match of such a season.
    {'Fixture', 'set-up', function()
      local fixture = Fixture()
      fixture.season = career_season()
      fixture.scheduled_match = SeasonMatch(0, 0)
      return fixture
    end},
    {'TrialRecording', 'member', function()
      local bank = held(TrialBank())
      bank:init(held(TrialWorldManager()))
      return bank:recording_at(0)
    end},
    {'PictureCatalogueRecord', 'member', function()
      local catalogue, list = held(PictureCatalogue()), held(UiPictureList(engine.ui_environment))
      catalogue:add(1, 'pictures/board', 0, 0, false)
      list:load_entries(catalogue, engine.resources, AvailabilityFilter(), {level = 0, allowance = 0})
      return list.entries:get(1).definition
    end},
    {'TimedSegment', 'member', function()
      local list, queue = held(TimedSegmentList()), held(ClipQueue())
      queue:attach(list, TimedSegmentMode.playbacks)
      queue:play('raise', bank().context, nil)
      return list:segment(0)
    end},
    {'UiAttributeSlot', 'member', function()
      local list = held(UiAttributeList(engine.ui_environment))
      list:load_slots(PlayerDataRecord(), false, CareerDatabase())
      list:select_index(0)
      return list.selected_slot
    end},
    {'FwTextureProxy', 'engine', function()
      return engine.framework:texture_for_resource(UiTextures.create(engine.ui_environment, 'reach_proxy', 4, 4), false)
    end},
    {'ElementRecord', 'member', function()
      local screen = engine.framework:add_screen('title', UiLayer.back, 1)
      return function()
        local list = ElementList()
        Elements.collect_named(screen, list)
        return list.count > 0 and list:get(1) or nil
      end
    end},
    -- A scheduled job's record (JobRecord is its second name, the entity jobs' record).
    {'TaskRecord', 'member', function()
      local rig = held(JointCameraRig())
      rig:schedule(engine.jobs, engine.scene_view, nil, nil, false, Float4ValueA())
      return rig:task()
    end},
    {'ListingTable', 'engine', function() return engine.listings end},
    {'DataTableItem', 'engine', function() return engine.listings:find(1) end},
    {'ListingKindParams', 'member', function() return engine.listings:params_for(0) end},
    {'TagRecordC', 'member', function() return tag_tables():pick_sequence(nil, MatchState(), 1, true)[1] end},
    {'NameTriple', 'member', function() return tag_tables():pick_sequence(nil, MatchState(), 1, true)[1].pairs:get(1) end},
    {'RegionGroup', 'member', function() return held(RegionFileRequest()):get('field') end},
    {'RegionEntry', 'member', function() return held(RegionFileRequest()):get('field'):get('slip') end},
    {'TrackingSample', 'member', function()
      local list, file = held(TrackingRecordList()), assert(io.open(reach_files .. '/tracking.bin', 'rb'))
      local source = file:read('*a')
      file:close()
      local b = bank()
      list:build(source, b.library, b.groups, b.table)
      return list:find('reach'):item(0)
    end},
    {'CatalogueTable', 'engine', function() return engine.catalogue end},
    {'TuningRecord', 'engine', function() return engine.tuning end},
    {'ResourceStatus', 'member', function()
      return SetupScene(engine.scene, nil, nil, cell_grid(), nil, nil, nil, nil, nil)
    end},  -- a SetupScene
    {'UiStatRowsPanel', 'member', function()
      local overview = held(UiStatsOverview(engine.ui_environment))
      overview:set_stats(engine.ui_environment, {})
      for _, child in pairs(overview:child_table()) do
        if getmetatable(child) == UiStatRowsPanel then return child end
      end
    end},
    -- Component values: elements of a table the script makes, made by the class's defaults.
    {'CrossingBlend', 'member', function() return ComponentTable.create(8, 80, 1):insert(0, CrossingBlend) end},
    {'EntityScore', 'member', function() return ComponentTable.create(4, 8, 1):insert(0, EntityScore) end},
    {'EntityValue', 'member', function() return ComponentTable.create(4, 8, 1):insert(0, EntityValue) end},
    {'EndPointPair', 'member', function() return ComponentTable.create(4, 16, 1):insert(0, EndPointPair) end},
    {'EntitySlotRef', 'member', function() return ComponentTable.create(4, 20, 1):insert(0, EntitySlotRef) end},
    {'EntityValueRef', 'member', function() return ComponentTable.create(4, 16, 1):insert(0, EntityValueRef) end},
    {'PathCrossing', 'member', function() return ComponentTable.create(16, 64, 1):insert(0, PathCrossing) end},
    {'PoseMatchResult', 'member', function() return ComponentTable.create(16, 240, 1):insert(0, PoseMatchResult) end},
    {'RangeCue', 'member', function() return ComponentTable.create(16, 64, 1):insert(0, RangeCue) end},
    {'RangeValue', 'member', function() return ComponentTable.create(16, 16, 1):insert(0, RangeValue) end},
    {'Triplet2', 'member', function() return ComponentTable.create(4, 28, 1):insert(0, Triplet2) end},
    {'VectorPair', 'member', function() return ComponentTable.create(16, 32, 1):insert(0, VectorPair) end},
  },

  unsupplied = {
    {'AppearanceInput', 'no engine object hands a script a compositor input'},
    {'ArenaScope', 'no engine call hands a script an arena scope'},
    {'AssignmentEntry', kernel_filled('AssignmentList:entries() and CostRow:entries() list what the side-assignment and cost-row kernels write')},
    {'AuxBaseClass', 'the base of a derived class that other engine code registers, and nothing in the engine registers or makes one'},
    {'BackgroundTaskHost', 'its constructor takes a factory of the background worker kinds, and the engine defines no worker kind'},
    {'BehaviourStartEffect', 'an entity effect, which only engine code makes or reads back through a visitor; no engine object makes or hands out one'},
    {'BoardBodyRequest', why.board},
    {'BoardFieldsRequest', why.board_unmade},
    {'BoardNumberRequest', why.board_unmade},
    {'BoardRowsRequest', why.board},
    {'BodyBuilder', 'an interface that receives exported body definitions; no engine object implements it'},
    {'BodyDefinitionOwner', 'the owner of body definition records that the registry export takes; no engine object owns body definitions or makes an owner'},
    {'BodyDefinitionRecord', 'a body definition record, which only an owner of body definitions holds; no engine object is such an owner'},
    {'CalendarController', 'made only by engine code (the class has no constructor), and no engine object runs a competition\'s fixture calendar or holds a controller'},
    {'ClipBindingRecord', 'a clip binding gets its record only from its create call over a rig, which the running engine makes '
                       .. 'only for the clip player of a scene prop that plays a clip; ScenePropList hands scripts its props\' '
                       .. 'nodes and its clip bank but never a player or its binding, and a script\'s own ClipBinding() '
                       .. 'is made without a record (its record member is nil)'},
    {'ClipData', 'the engine builds one for every clip of a bank it opens, and keeps it in the bank\'s clip table: neither the bank, its clip library nor its clip table hands it to a script'},
    {'CollisionObject', why.collision},
    {'CollisionWorld', why.collision},
    {'Competition', 'a competition and its fixtures, which only a competition database holds; the engine\'s team data has no competitions'},
    {'CompetitionDatabase', 'a team database that also holds a competition; the engine\'s one team database (engine.teams) holds none, and nothing makes another'},
    {'CompetitionTeams', 'the team-id list of a competition, which a pick board takes; the engine\'s team data has no competitions, so no engine object holds one'},
    {'Component96V', 'a match-world record of five vectors without defaults (the class has no constructor); no engine record embeds one or hands one to a script'},
    {'ConnectivityProbe', 'it wraps an object the script passes in, and no engine object is one'},
    {'ControllerBase', 'the base of the calendar controllers, which no engine object hands out'},
    {'EntityEffect', 'the base of entity effects, which only engine code makes or reads back through a visitor; no engine object makes one'},
    {'EntityObject', why.entity_jobs},
    {'EntityRefEffect', 'an entity effect, which only engine code makes or reads back through a visitor; no engine object makes or hands out one'},
    {'EntryCollection', 'the numbered-entry collection that EntryNames.entry_name reads; no engine object is one'},
    {'EntryRef', 'made by engine code only, and the running engine makes none'},
    {'EventEntry', 'the journal module records events and gives none back: the journal keeps its entries for its saved file and its uploads, and no bound call reads one out'},
    {'FwObjectRef', 'it wraps the object in the online session\'s shared word (session:shared_object()); the session makes the word zero and hands it to its transport set, the transports those start and its recorder, which only pass it on or keep it, and no engine code stores an object there, so the call gives nil'},
    {'GroupItem', 'items belong to the groups of a named item registry, whose adding operations change nothing'},
    {'IdListSource', 'no engine object is an id-list source'},
    {'InactiveService', 'a service whose methods check their arguments and do nothing: the class has no constructor, and no engine object is one or hands one out'},
    {'InputSourceApi', 'an interface over input-source lookups that no engine object implements, so there is no instance to hand a script'},
    {'ItemGroup', 'a named item registry\'s adding operations change nothing, so it holds no group'},
    {'JobList', why.entity_jobs},
    {'JointMask', why.scene},
    {'JointQuadBinder', 'a binder record owned by the engine code that drives a joint quad system, which the running engine does not have'},
    {'KeyScaleSource', why.made_by_none},
    {'ModelMaterialSet', why.made_by_none},
    {'MotionPath', 'no engine object owns a motion path'},
    {'NamedCounters', 'made by engine code only, and no engine object makes one'},
    {'NoiseLibrary', 'a holder of the noise function, called on the class itself (NoiseLibrary.noise); it has no constructor and nothing pushes a value of it'},
    {'NumberPathRequest', why.board_unmade},
    {'PathPoint', 'PathMarks:locate_* read the marks\' segments and mark, which nothing in the engine sets (a new mark set has none, the segment sets\' evaluate calls clear them, no kernel writes them), and get_point gives back only the point set_point was given'},
    {'PendingCallService', why.services},
    {'PendingCallSlot', 'its constructor takes a pending-call service, which no engine object is'},
    {'PerfClock', 'a holder of the clock function, called on the class itself (PerfClock.seconds); it has no constructor and nothing pushes one'},
    {'PickBoard', 'its constructor takes a competition\'s team entries (TeamEntryList), its team-id list (CompetitionTeams) and a career database; a script makes the career database, but no engine object is or hands out the other two'},
    {'PlatformService', why.services},
    {'PlayerEntry', 'the team database keeps its player entries for the panels that read them; no bound member or method hands one to a script (panels only take one as an argument)'},
    {'RateSampleWindow', 'made by engine code only, which the running engine has none of (an object reference set holds one only once a script puts one in)'},
    {'ResourceText', 'made by engine code only, which the running engine has none of (an object reference set and the online service\'s tag object hold one only once a script puts one in)'},
    {'RigOpaque', why.made_by_none},
    {'SceneContainer', why.made_by_none},
    {'SceneDataObject', why.made_by_none},
    {'SceneListener', 'SetupScene:update takes one as its optional listener, but nothing in the engine makes one: no engine code creates one, the class has no constructor, and no bound member or method returns one'},
    {'SceneTarget', 'a named instance\'s creation takes one as its optional target, but nothing in the engine makes one: no engine code creates one, the class has no constructor, and no bound member or method returns one'},
    {'ScriptEventDelegate', 'a script event bridge\'s delegate (read-only to scripts) is installed by native code outside the bridge, and no engine code installs one (the engine has no delegate class), so a script-made bridge\'s delegate reads nil and no engine object sends a bridge events'},
    {'ScriptHostedBase', 'an abstract base for classes the script host would register on it, and the running engine registers none'},
    {'ScriptName', 'an interned-name value that engine code would push; every bound call hands its names to scripts as strings, so none is made'},
    {'ServiceInterface', why.services},
    {'ServiceOperation', 'operations come from a service interface, which no engine service implements'},
    {'ServicePairTask', 'its constructor takes an id-list source, and no engine object is one'},
    {'SessionSendTarget', 'no engine operation hands a script a session send target'},
    {'SkeletonModel', why.made_by_none},
    {'SkinnedModelHandle', 'nothing in the engine makes or takes one: no engine code creates one, the class has no constructor or methods, and no bound member or method returns or takes one'},
    {'SlotIndexByte', 'a one-byte converter of colour slot indices: its values reach scripts as plain numbers, so no instance exists'},
    {'SocketMessenger', 'no transport of the engine has a messenger, and no engine operation hands a script one'},
    {'StepTable', 'scripts cannot make one, and no engine record holds one: the engine\'s match rules keep no step tables'},
    {'StoredRecord', 'a board row: the record request queue writes rows into the array a query\'s caller gives, and no script call starts a query; BoardRowsRequest:read_reply pushes rows, on requests the record service makes and keeps itself (' .. why.board .. ')'},
    {'TeamHandle', 'a team grid reads team handles from the script table it is given, but scripts cannot make one and no engine object holds or hands out one'},
    {'TeamRecordStore', 'the team lists\' database fills take a record store as an argument, but scripts cannot make one and no engine object keeps or hands out one'},
    {'TeamEntryList', 'the team entries of a competition, which a pick board takes turns among; the engine\'s team data has no competitions, so no engine object holds them, and the class has no constructor'},
    {'TeamLinks', 'a pick board\'s link map, read only as its link_map member, and no engine object makes a pick board'},
    {'TeamRuleCheck', 'the rule object of the team lists\' database fills: an interface that no engine object implements'},
    {'TeamSquads', 'the team lists\' squad fills take a squads object, but scripts cannot make one and no engine object keeps or hands out one'},
    {'TeamStatsSource', 'the statistics source of the team lists\' fills: only a record store is one in the engine, and no engine object keeps a record store'},
    {'TextBatchEntry', 'scripts cannot make one, and the text overlay hands back only the entry a script gives it (add_entry); the entries the overlay makes itself (create_entry, which returns nothing, and frees them on clear) and those of the draw lists\' text batches and the interface\'s fonts stay with their owners'},
    {'TextEntryTarget', 'no engine object owns a text-entry target (nothing binds one to a text control and keeps its buffer), and scripts cannot make one'},
    {'TextureCompressor', 'scripts cannot make one, and nothing in the running engine sets one up or pushes one'},
    {'TimedKind', 'TimedState120:ended_phase and running_phase give one only for a started phase, and nothing in the engine starts one: a new or reset state has no phase, its timing is read-only to scripts, and no engine code or kernel writes it'},
    {'TimedPanelRegistry', 'created by native code only, and no engine object owns one'},
    {'UiConstants', 'the registration group of the interface constants: an abstract class without instances (its enumerations and value classes go by their own names)'},
    {'UiContainer', 'it reaches scripts only as a container cursor\'s read-only container, which a script-made cursor has as nil; nothing in the engine sets a cursor\'s container or makes a container, so no engine object holds one'},
    {'UiFrameworkControlHooks', 'it holds one function called on the class table (set_close_handler) and no fields, so nothing makes an instance'},
    {'UpdatableObject', 'the base class of engine objects that scripts step with update: no engine class is registered under it and no engine object is pushed as one'},
    {'Variant56', 'the calendar controller\'s twin: engine objects of its class would be pushed as it, but nothing in the engine makes or holds a calendar controller of either kind'},
  },
}
