-- The sample game: the title (level 0), one level of two halls (level 1),
-- the workshop (level 2) and the empty level -1 that an attract demo ends in.
samplelog = (samplelog or "") .. "drel;"

DEG = 0.017453292   -- radians a degree

-- Commands: the engine's numbers under the names the key bindings file
-- uses; flags 1 fire while held, 4 on the press.
function MakeCommands(flags, delay, rate, names)
  local i = 1
  while names[i] do
    klMakeCommand(getglobal(names[i]), names[i], flags, delay, rate)
    i = i + 1
  end
end
MakeCommands(1, 0, 0, {"COM_FORWARD", "COM_BACKWARD", "COM_TURNLEFT", "COM_TURNRIGHT"})
MakeCommands(4, 0, 0, {"COM_JUMP", "COM_PAUSE", "COM_MENUSELECT", "COM_MENUSELECT2", "COM_MENUCANCEL",
                       "COM_MOUSELEFT", "COM_SCREENSHOT"})
MakeCommands(1, 0, 0, {"COM_MENUSLIDE"})
-- Kurt's other commands: the held ones fire every frame they are down.
MakeCommands(1, 0, 0, {"COM_STRAFELEFT", "COM_STRAFERIGHT", "COM_SHOOT", "COM_LOOKUP", "COM_LOOKDOWN"})
MakeCommands(4, 0, 0, {"COM_JUMP2", "COM_SHOOT2", "COM_INVENABLE", "COM_INVNEXT", "COM_INVPREV", "COM_SMTOGGLE"})
-- The chute drags while held; sniper mode side-steps and zooms while held
-- and shoots on the press, and so does Hyde's punch.
MakeCommands(1, 0, 0, {"COM_CHUTE", "COM_CHUTE2", "COM_SMSTRAFELEFT", "COM_SMSTRAFERIGHT", "COM_SMZOOMIN",
                       "COM_SMZOOMOUT"})
MakeCommands(4, 0, 0, {"COM_SMSHOOT", "COM_MELEE"})
MakeCommands(1, 0.4, 0.1, {"COM_MENUUP", "COM_MENUDOWN", "COM_MENULEFT", "COM_MENURIGHT"})
MakeCommands(4, 0, 0, {"COM_DOCINVUP", "COM_DOCINVDOWN", "COM_DOCINVENLEFT", "COM_DOCINVENRIGHT", "COM_INVCOMBINE"})
dofile("defaultopt")
dofile("defaultkeys")

-- What the frame and the platform call.

-- The Doctor reads both his hands and his side steps: while he is played,
-- a side step bound to the key of the hand on its side gives the key up to
-- the hand, and gets it back when another character is played.
handSteps = {{COM_STRAFELEFT, COM_DOCINVENLEFT}, {COM_STRAFERIGHT, COM_DOCINVENRIGHT}}
stepKeysLent = {}

function SetConScheme()
  local doc = drelGetPlayMode() == PLAYMODE_DOC
  local i = 1
  while handSteps[i] do
    local step, hand = handSteps[i][1], handSteps[i][2]
    local key = klGetCommandBinding(step)
    if doc and key >= 0 and key == klGetCommandBinding(hand) then
      stepKeysLent[step] = key
      klBindCommandI(step, -1)
    elseif not doc and stepKeysLent[step] then
      if key < 0 then klBindCommandI(step, stepKeysLent[step]) end
      stepKeysLent[step] = nil
    end
    i = i + 1
  end
end

-- Alt+F4 or the window's close: the exit picture, once, out of the level
-- (the level change to the empty level starts it).
function OnF4()
  if exiting then return end
  exiting = 1
  drelNewGame(-1, 0, 1)
end

function OnLuaCommand(command)
  if command == COM_SCREENSHOT then
    ztScreenShot("")
  else
    MenuCommand(command)
  end
end

-- Level state, kept in the tables an instant save writes.
Save = {}
Level = {number = -1}
points = {
  start = {x = 0, y = -6, z = 0.5, f = 0},
  hall = {x = 0, y = 4, z = 0.5, f = 0},
  door = {x = 0, y = 12, z = 0.5, f = 0},
  far = {x = 0, y = 26, z = 0.5, f = 0},
  corner = {x = -6, y = 30, z = 0.5, f = 90},
  demo = {x = 4, y = -8, z = 0.5, f = 20},
  fancrate = {x = -7, y = 20, z = 3, f = 0},
  ledge = {x = 5, y = 32, z = 2, f = 0},
  -- The grunts' round in the east of the second hall: each point lies 4
  -- beyond the corner where a grunt arrives and turns (a rectangle from
  -- (3, 15.5) to (6.5, 19.5)), so some lie inside walls.
  round1 = {x = 3, y = 11.5, z = 0.5, f = 0},
  round2 = {x = 10.5, y = 15.5, z = 0.5, f = 0},
  round3 = {x = 6.5, y = 23.5, z = 0.5, f = 0},
  round4 = {x = -1, y = 19.5, z = 0.5, f = 0},
  -- The grunts' pen holds their round but stops short of the door, so a
  -- player who keeps by it meets them at the pen's edge.
  gruntpen = {x = 4.75, y = 20, z = 0.5, f = 0},
}
gruntRound = {"round1", "round2", "round3", "round4"}
PEN_RADIUS = 10
GRUNT_PEN_RADIUS = 6
WALKER_WEAKER = {[OBJ_GRUNT] = 20, [OBJ_DOGANBOY] = 70}
checkpointPoints = {[0] = "start", [1] = "hall", [2] = "door", [3] = "far", [4] = "corner", [5] = "demo"}

function Make(name, kind, scene, parent, x, y, z, model, p0, p1, p2, p3)
  return drelCreateObjectLua(name, kind, scene, parent, nil, x, y, z, 1, 0, 0, 0, model,
                             p0 or 0, p1 or 0, p2 or 0, p3 or 0)
end

-- A camera of the GUI scene for the conversation box, looking along +Y.
function MakeGuiCamera()
  guicamera = Make("guicamera", 111, drelGetGuiScene(), nil, 0, -4, 5.15)
end

-- Rooms: each room sees itself and the rooms listed.
function AddRoom(room, env)
  local n = drelAddRoom(room)
  drelRoomAddVisible(n, room)
  drelRoomSetEnv(n, env)
  return n
end

function Stars()
  Make("stars", OBJ_STARS, drelGetScene(), nil, 0, 0, 0, "lightflare02")
end

function level(l, c, s)
  samplelog = samplelog .. "level " .. l .. ";"
  -- Each level starts from an empty Save: what a demo or an earlier game
  -- left there (a line read, a door opened) is not this game's. An instant
  -- load fills it again as the level reads its objects.
  Save = {}
  Level.number = l
  if exiting then
    -- The window was closed in a level: the exit picture comes on the
    -- empty scenes, with nothing of the level over it.
    if exiting == 1 then
      exiting = 2
      drelExitGame()
    end
    return
  end
  Level.downSaid = nil
  Level.ending = nil
  paused = nil   -- a level change ends a pause
  -- An instant load (its resolve table made as it began) reads the objects
  -- from the file instead of building them; the rest is set up either way.
  local instant = drelLoadLevelIsInstant() == 1 and resolve
  if l == 0 then
    TitleLevel(instant)
  elseif l == 1 then
    FirstLevel(c, instant)
  elseif l == 2 then
    WorkshopLevel(instant)
  elseif instant then
    drelGobCreateInstant()
    drelGobResolveInstant()
  end
end

-- The title: one room with trees under the stars, a light, a still camera.
function TitleLevel(instant)
  if instant then
    drelGobCreateInstant()
  else
    BuildTitle()
  end
  AddRoom(titleroom, 0)
  if instant then drelGobResolveInstant() end
  drelShowLegalMumboJumbo(1)
end

function BuildTitle()
  local scene = drelGetScene()
  titleroom = Make("titleroom", OBJ_ROOM, scene, nil, 0, 0, 0, "title")
  camera = Make("camera", OBJ_DEFAULTCAMERA, scene, nil, 0, -11, 3)
  drelGobSetOrientation(camera, 0, -8 * DEG, 0)
  Make("titletree1", OBJ_SCENERY, scene, titleroom, -5, 4, 0, "tree")
  Make("titletree2", OBJ_SCENERY, scene, titleroom, 5, 6, 0, "tree")
  Make("titlelight", OBJ_STATICLIGHT, scene, nil, 0, -4, 6, nil, 16773332, 30, 1, 0)
  Stars()
  MakeGuiCamera()
end

-- Level 1: two halls one behind the other, a crate to steer, a talk in each.
function FirstLevel(c, instant)
  local n = 0
  while n <= 5 do
    local p = points[checkpointPoints[n]]
    drelSetCheckpoint(n, p.x, p.y, p.z, p.f * DEG, 0)
    n = n + 1
  end
  if levelchanged == 1 then
    drelPreloadRes("crate.mod", 0)
    drelPreloadRes("tree.mod", 0)
    drelPreloadRes("fan.mod", 0)
    drelPreloadRes("turret.mod", 0)
    drelPreloadRes("gruntshot.mod", 0)
    drelPreloadRes("grunt.mod", 0)
    drelPreloadRes("wchunk.mod", 0)
    drelPreloadRes("doganboy.mod", 0)
    drelPreloadRes("dboy1shot.mod", 0)
    drelPreloadRes("bigcrate.mod", 0)
    drelPreloadRes("door.mod", 0)
    drelPreloadRes("lava.mod", 0)
    drelPreloadRes("amb_comp4.wav", 0)
    drelShowLoadingScreen("loadscreen", 0)
  end
  if instant then
    drelGobCreateInstant()
  else
    BuildFirstLevel(c)
  end
  local n1 = AddRoom(hall1, 0)
  local n2 = AddRoom(hall2, 1)
  drelRoomAddVisible(n1, hall2)
  drelRoomAddVisible(n2, hall1)
  if instant then
    drelGobResolveInstant()
    -- Max's object is not named after the global that holds him: the
    -- load made him anew, and only Save names him again.
    hallmax = Save.max
  else
    drelShowToolTipMessage(0.1, 0.27, 0.8, 0.1, 5, 1000)   -- below the status overlay
  end
  if playdemo == 1 then
    playdemo = 0
    drelPlayDemo("demo")
  end
end

-- Level 1's objects, made where checkpoint c puts the crate.
function BuildFirstLevel(c)
  local scene = drelGetScene()
  hall1 = Make("hall1", OBJ_ROOM, scene, nil, 0, 0, 0, "level1")
  hall2 = Make("hall2", OBJ_ROOM, scene, nil, 0, 0, 0, "level1b")
  drelSetLuaEvent(hall1, "OnEnterRoom", EnterFirstHall)
  drelSetLuaEvent(hall2, "OnEnterRoom", EnterSecondHall)
  Make("tree1", OBJ_SCENERY, scene, hall1, -6, 6, 0, "tree")
  Make("tree2", OBJ_SCENERY, scene, hall2, 6, 24, 0, "tree")
  Make("tree3", OBJ_SCENERY, scene, hall2, -5, 34, 0, "tree")
  Make("treehum", OBJ_AMBIENTSOUND, scene, hall2, -5, 34, 1, "amb_comp4", 0.5, 0.5, 0, 1)   -- a hum in the second hall
  -- A fan by the west wall of the second hall that holds a crate up in
  -- its stream, out of the way across the hall: it would throw Kurt far
  -- above the walls. The crate's body is a ball of radius 2, as big as the
  -- crate; placed by the sync step, its first sweep starts where it stands.
  fan = Make("fan", OBJ_BLOWERCYLINDER, scene, hall2, -7, 20, 0, "fan", 3, 4, 45, 1)
  fancrate = Make("fancrate", OBJ_SCENERY, scene, hall2, -7, 20, 3, "bigcrate")
  drelGobMakePhysics(fancrate)
  drelGobSyncSetPosition(fancrate, "fancrate")
  -- A turret on the east wall of the second hall, facing west: it sweeps
  -- 45 degrees either way and shoots at what it sees within 25. The door
  -- (about 58 degrees off its facing) lies outside its sweep.
  turret = drelCreateObjectLua("turret", OBJ_TURRET, scene, hall2, nil, 8.5, 28, 1, 0.70710678, 0, 0, 0.70710678,
                               "turret", 25, 45, 40, 0)
  drelSetLuaEvent(turret, "OnShotExploded", TurretShotExploded)
  Save.turretHits = 0
  -- A table in the first hall beside the way to the door, with Kurt's
  -- things along its east end: running straight north from the start he
  -- passes them all. The super chaingun comes first, so it is the current
  -- item (R takes it in hand). There are two, and R again adds the
  -- second's rounds; three decoys, too, each standing 15 s of the fight.
  Make("itemtable", OBJ_SCENERY, scene, hall1, -2, -2, 0, "table")
  Make("schaingun", OBJ_SUPERCHAINGUN, scene, hall1, -0.8, -2.65, 0.9)
  Make("schaingun2", OBJ_SUPERCHAINGUN, scene, hall1, -0.8, -2.45, 0.9)
  Make("grenade1", OBJ_GRENADEITEM, scene, hall1, -0.8, -2.25, 0.9)
  Make("grenade2", OBJ_GRENADEITEM, scene, hall1, -0.8, -2.05, 0.9)
  Make("apple", OBJ_APPLE, scene, hall1, -0.8, -1.85, 0.9)
  Make("decoy", OBJ_DECOYITEM, scene, hall1, -0.8, -1.65, 0.9)
  Make("decoy2", OBJ_DECOYITEM, scene, hall1, -0.8, -1.45, 0.9)
  Make("decoy3", OBJ_DECOYITEM, scene, hall1, -0.8, -1.25, 0.9)
  -- A shield for sniper mode on the platform Max jumps onto.
  Make("snipershield", OBJ_SNIPERSHIELD, scene, hall2, 6, 33, 2)
  Make("light1", OBJ_STATICLIGHT, scene, nil, 0, 0, 6, nil, 16777215, 25, 1, 0)
  Make("light2", OBJ_STATICLIGHT, scene, nil, 0, 28, 6, nil, 13430527, 25, 1, 0)
  Stars()
  MakeMax(scene)
  camera = Make("camera", OBJ_DEFAULTCAMERA, scene, nil, 0, -10, 2)
  if c < 0 then c = 0 end
  MakeKurt(scene, c)
  HallObjects(scene)
  Save.talk = 1001
  if c >= 2 then
    -- A restart at the door after a death: the line was read before.
    Save.firsthall = 1
    Save.doorLocked = 0
    drelProxDoorLock(halldoor, 0)
  end
  Watcher(scene)
  MakeGuiCamera()
end

-- A watcher of the level's own: what the player is told on his death.
function Watcher(scene)
  local watch = Make("deathwatch", OBJ_SCENERY, scene, nil, 0, 0, 0)
  drelSetLuaEvent(watch, "OnUpdate", DeathWatch)
end

-- The turret counts its shots that went off, and where the last one did.
function TurretShotExploded(self, kind, shot)
  Save.turretHits = Save.turretHits + 1
  local p = shot.position
  turretShotX, turretShotY = p.x, p.y
end

-- The door between the halls (locked until the first hall's line has been
-- read), three crates to break by the second hall's north wall, the last
-- leaving a wreck, and a pool of lava in its west corner.
function HallObjects(scene)
  halldoor = Make("halldoor", OBJ_PROXDOOR1, scene, hall1, 0, 12, 0, "door", 6)
  drelProxDoorLock(halldoor, 1)
  Save.doorLocked = 1
  local watch = Make("doorwatch", OBJ_SCENERY, scene, hall1, 0, 12, 0)
  drelSetLuaEvent(watch, "OnUpdate", UnlockHallDoor)
  -- West of the ledge, so that all three are in sight from the door.
  crate1 = Make("crate1", OBJ_DESTRUCTABLE, scene, hall2, -1, 38.5, 0.8, "crate", 20)
  crate2 = Make("crate2", OBJ_DESTRUCTABLE, scene, hall2, 1, 38.5, 0.8, "crate", 20)
  crate3 = Make("crate3", OBJ_DESTRUCTABLE, scene, hall2, 3, 38.5, 0.8, "crate", 20, 1)
  -- The gun's aim finds them as it finds a walker: a player facing one hits it.
  drelGobSetTargetable(crate1, 1)
  drelGobSetTargetable(crate2, 1)
  drelGobSetTargetable(crate3, 1)
  lava = Make("lava", OBJ_LAVA, scene, hall2, -8, 37, 0, "lava", 5, 1.0)
  -- Two grunts on their round, on opposite sides, penned about their own
  -- point by "far" (which lies on Kurt's and Max's ways).
  Save.grunts = {}
  grunt1 = Make("grunt1", OBJ_GRUNT, scene, hall2, 4.5, 15.5, 0.05, "gruntpen", GRUNT_PEN_RADIUS)
  grunt2 = Make("grunt2", OBJ_GRUNT, scene, hall2, 5, 19.5, 0.05, "gruntpen", GRUNT_PEN_RADIUS)
  Save.grunts.grunt1.next = 2
  Save.grunts.grunt2.next = 4
  -- Doganboys from "far", one at a time once Kurt is in the hall (each
  -- one gone is replaced), penned about where they land; none once the
  -- three crates are broken.
  doggen = Make("doggen", OBJ_DOGANBOYGENERATOR, scene, hall2, points.far.x, points.far.y, 0.05, nil, 0, 0,
                PEN_RADIUS, 3)
  Save.cratesBroken = 0
  Save.hallWon = nil
  Save.northshut = nil
  drelSetLuaEvent(crate1, "OnDie", CrateBroken)
  drelSetLuaEvent(crate2, "OnDie", CrateBroken)
  drelSetLuaEvent(crate3, "OnDie", CrateBroken)
end

function CrateBroken(self)
  Save.cratesBroken = Save.cratesBroken + 1
  if Save.cratesBroken == 3 then drelSpawnerShutOff(doggen) end
  HallWonCheck()
end

-- The way north opens once the hall is won: the generator off (the three
-- crates broken) and both grunts down for good.
function HallWonCheck()
  if Save.hallWon or Save.cratesBroken ~= 3 then return end
  local g1, g2 = Save.grunts.grunt1 or {}, Save.grunts.grunt2 or {}
  if (g1.falls or 0) >= 2 and (g2.falls or 0) >= 2 then
    Save.hallWon = 1
    drelDialogPanel(1005, DIALOGPORTRAIT_MAX, 0, DIALOGFLAG_TOP)
  end
end

-- The Doganboys come the first time Kurt is in the second hall.
function DoganboysCome()
  if not Save.doganboys then
    Save.doganboys = 1
    drelSpawnerQueue(doggen, 1)
  end
end

-- Every walker's script methods, set as it is made: the grunts go round
-- until they see the AI target, the others fight at once.
function SetDefaultWalkerEvents(self, number)
  -- The sample's walkers are weaker than the game's own: a Doganboy falls
  -- to a short burst, a grunt to a longer one.
  local weaker = WALKER_WEAKER[number]
  if weaker then drelSubtractHitpoints(self, weaker) end
  if number == OBJ_GRUNT then
    drelSetLuaEvent(self, "OnDamage", GruntDamage)
    drelSetLuaEvent(self, "OnUpdate", GruntUpdate)
    GruntState(self)
  else
    drelSetLuaEvent(self, "OnDamage", WalkerDamage)
    drelSetLuaEvent(self, "OnUpdate", WalkerFight)
  end
end

function WalkerFight(self)
  drelDoganboyAttack(self)
  drelWalkerAnimUpdate(self)
end

-- A grunt feigns death when its hit points run out and gets up again; the
-- second time it stays down for good.
function GruntDamage(self, attacker, amount, kind, slot)
  local up = drelGetHitpoints(self) > 0
  drelGruntOnDamage(self, attacker, amount, kind, slot)
  if up and drelGetHitpoints(self) <= 0 then
    local s = GruntState(self)
    s.falls = (s.falls or 0) + 1
    if s.falls >= 2 then
      drelWalkerDie(self)
      HallWonCheck()
    end
  end
end

-- A grunt's own state, kept in Save so that an instant save holds it.
function GruntState(self)
  if not Save.grunts then Save.grunts = {} end
  local s = Save.grunts[self.name]
  if not s then
    s = {mode = "round", next = 1}
    Save.grunts[self.name] = s
  end
  return s
end

function WalkerDamage(self, attacker, amount, kind, slot)
  drelWalkerDefaultOnDamage(self, attacker, amount, kind, slot)
end

-- A grunt goes round its points until it sees the AI target, then fights
-- it (the grunts' way of the combat routine), inside its pen.
function GruntUpdate(self)
  local s = GruntState(self)
  local target = drelGetAITargetGob()
  if s.mode == "round" then
    -- They look for the target in their own hall only (north of y 12).
    if target and target.position.y > 12 and drelWalkerCanSeeGob(self, target) == 1 then
      s.mode = "fight"
      Save.gruntSaw = (Save.gruntSaw or 0) + 1
      drelWalkerAlert(self, 1)
    elseif drelWalkerGotoPoint(self, gruntRound[s.next], 1, 1, 0, 0, 4) == 1 then
      s.next = mod(s.next, 4) + 1
      drelWalkerStop(self)
    end
  else
    drelDoganboyAttack(self)
  end
  drelWalkerAnimUpdate(self)
end

-- The door's watcher: unlocks it once the first hall's line is done, then goes.
function UnlockHallDoor(self)
  if Save.firsthall and drelDialogIsDone() == 1 then
    Save.doorLocked = 0
    drelProxDoorLock(halldoor, 0)
    klGobDelete(self)
  end
end

-- Kurt at checkpoint c, the player of play mode 1, followed by the camera.
function MakeKurt(scene, c)
  local p = points[checkpointPoints[c]]
  player = Make("player", OBJ_KURT, scene, nil, p.x, p.y, p.z)
  drelWarpToCheckpoint(player, c)
  klGobGCSetGobInFocus(camera, player)
  drelSetPlayModeGobs(PLAYMODE_KURT, player, nil)
  drelGobEnableScript(player)   -- ScriptUpdate: the door and the north end
  KurtHud(player)
  drelSwitchPlayMode(PLAYMODE_KURT)
end

-- The HUD objects Kurt's numbers are drawn over, in normal and sniper mode.
function KurtHud(kurt)
  drelSetPlayModeGobs(PLAYMODE_KURT, nil, KurtGearHud(kurt))
  drelSetPlayModeGobs(PLAYMODE_SNIPER, kurt, sniperhud)
end

function Talk()
  if drelDialogIsDone() == 1 then
    drelDialogPanel(Save.talk, DIALOGPORTRAIT_MAX, 0, DIALOGFLAG_TOP)
    Save.talk = 1003
  end
end

-- A hall's line, the first time the camera comes in.
function TalkOnce(flag, text)
  if not Save[flag] then
    Save[flag] = 1
    drelDialogPanel(text, DIALOGPORTRAIT_MAX, 0, DIALOGFLAG_TOP)
  end
end

function EnterFirstHall(self)
  TalkOnce("firsthall", 1001)
end

-- The camera in the second hall: its line, Max and the Doganboys.
function EnterSecondHall(self)
  TalkOnce("secondhall", 1002)
  MaxWake()
  DoganboysCome()
end

-- Kurt through the door: a death from here on starts again at the door,
-- unless the player saved (then the restart loads his save). It follows
-- him, not the camera, which comes in after him.
function PassedTheDoor()
  if Save.pastDoor then return end
  Save.pastDoor = 1
  if not savedGame then drelSetAutoSave(1, 2) end
end

-- Max in the second hall, steered by script: he waits at the corner with
-- two uzis until the hall is entered, walks to "far", jumps onto the ledge
-- and fires a burst of a second. A director object steers him, so that his
-- own think moves him.
function MakeMax(scene)
  hallmax = Make("max", OBJ_MAX, scene, nil, points.corner.x, points.corner.y, points.corner.z, "max")
  drelMaxInitAI(hallmax)
  drelMaxAISetPosition(hallmax, "corner")
  drelMaxAIGiveGun(hallmax, OBJ_UZI)
  drelMaxAIGiveGun(hallmax, OBJ_UZI)
  Save.max = hallmax
  Save.maxStep = 0
  maxdirector = Make("maxdirector", OBJ_SCENERY, scene, nil, 0, 0, 0)
  drelSetLuaEvent(maxdirector, "OnUpdate", MaxDirect)
end

function MaxWake()
  if Save.maxStep == 0 then Save.maxStep = 1 end
end

function MaxDirect(self)
  local step = Save.maxStep
  if step == 1 then
    if drelMaxAIGotoPoint(hallmax, "far") == 1 then
      Save.maxStep = 2
      Save.maxAtFar = ztGetGlobalTime()
    end
  elseif step == 2 then
    drelMaxAIJumpToPoint(hallmax, "ledge", 3)
    Save.maxStep = 3
    Save.maxJumped = ztGetGlobalTime()
  elseif step == 3 then
    if ztGetGlobalTime() > Save.maxJumped + 0.3 and drelKurtIsOnGround(hallmax) == 1 then
      drelMaxAIShoot(hallmax, 1)
      Save.maxStep = 4
      Save.maxBurst = ztGetGlobalTime()
    end
  elseif step == 4 and ztGetGlobalTime() > Save.maxBurst + 1 then
    drelMaxAIShoot(hallmax, 0)
    Save.maxStep = 5
  end
end

-- Kurt's HUD in the GUI scene, four units before its camera: the item
-- slots along the bottom of the screen and the ammunition panel by the
-- special gun's place. The HUD is the play mode's GUI object.
function KurtGearHud(kurt)
  local gui = drelGetGuiScene()
  kurthud = Make("kurthud", OBJ_SCENERY, gui, nil, 0, 0, 3.81, "kurthud")
  ammopanel = Make("ammopanel", OBJ_SCENERY, gui, nil, 1.95, 0.2, 4.2, "ammopanel")
  -- Sniper mode's HUD, with the scope and the shield gauge under it; it
  -- shows only while it is the play mode's GUI object, the gauge only
  -- while a shield is up.
  sniperhud = Make("sniperhud", OBJ_SCENERY, gui, nil, 0, 0, 3.81, "sniperhud")
  scope = Make("scope", OBJ_SCENERY, gui, sniperhud, 0, 0, 5.15, "scope")
  shieldgauge = Make("shieldgauge", OBJ_SCENERY, gui, sniperhud, -2.2, 0, 6.4, "shieldgauge")
  klGobEnterStasis(shieldgauge)
  klGobEnterStasis(sniperhud)
  drelKurtSetGuiGobs(kurt, kurthud, sniperhud, scope, shieldgauge, ammopanel)
  return kurthud
end

-- The save protocol: walking tables and finding functions by name, and the
-- table of references an instant load resolves after the objects exist.
function LuaTableEnum(t, callback, context)
  local k, v = next(t, nil)
  while k do
    drelLuaTableEnumCallback(t, k, v, callback, context)
    k, v = next(t, k)
  end
end

function FindGlobalFunc(f)
  local name, v = nextvar(nil)
  while name do
    if v == f then return name end
    name, v = nextvar(name)
  end
  return nil
end

function FindTableFunc(t, f)
  local k, v = next(t, nil)
  while k do
    if v == f then return k end
    k, v = next(t, k)
  end
  return nil
end

function CreateResolveTable()
  resolve = {gobs = {n = 0}, funcs = {n = 0}}
end

function AddResolveGob(container, key, handle)
  local list = resolve.gobs
  list.n = list.n + 1
  list[list.n] = {container, key, handle}
end

function AddResolveFunction(container, key, tableName, funcName)
  local list = resolve.funcs
  list.n = list.n + 1
  list[list.n] = {container, key, tableName, funcName}
end

function ProcessResolveTable()
  local i = 1
  while i <= resolve.gobs.n do
    local e = resolve.gobs[i]
    e[1][e[2]] = drelGetGob(e[3])
    i = i + 1
  end
  i = 1
  while i <= resolve.funcs.n do
    local e = resolve.funcs[i]
    local f = nil
    if e[3] == "" then f = getglobal(e[4]) elseif e[3] == "Level" then f = Level[e[4]] end
    if type(f) == "function" then e[1][e[2]] = f end
    i = i + 1
  end
end

function DestroyResolveTable()
  resolve = nil
end
-- The end of the save protocol.

-- Level 2, the workshop: one room with a bench, on it a toaster, a loaf
-- and plutonium, and the Doctor as the player. Walking past the north end
-- of the second hall (y 38) goes there: Kurt runs ScriptUpdate each frame.
function ScriptUpdate(self)
  if self ~= player then return end
  if Level.number == 1 and self.position.y > 12.5 then PassedTheDoor() end
  if self.position.y <= 38 then return end
  if Save.hallWon then
    drelStartLevel(2, 0)
  elseif drelDialogIsDone() == 1 then
    TalkOnce("northshut", 1004)   -- once the hall's own line is read
  end
end

function WorkshopLevel(instant)
  if instant then
    drelGobCreateInstant()
  else
    BuildWorkshop()
  end
  AddRoom(workshop, 0)
  if instant then drelGobResolveInstant() end
end

function BuildWorkshop()
  local scene = drelGetScene()
  workshop = Make("workshop", OBJ_ROOM, scene, nil, 0, 0, 0, "workshop")
  Make("bench", OBJ_SCENERY, scene, workshop, 0, 4, 0, "table")
  -- The bench is solid: its things lie along the edge the Doctor comes to.
  Make("toaster", OBJ_TOASTER, scene, workshop, -0.8, 3.5, 0.9)
  Make("loaf", OBJ_LOAF, scene, workshop, 0, 3.5, 0.9)
  Make("plutonium", OBJ_PLUTONIUM, scene, workshop, 0.8, 3.5, 0.9)
  Make("wslight", OBJ_STATICLIGHT, scene, nil, 0, 0, 6, nil, 16777215, 25, 1, 0)
  Stars()
  -- A crate that counts the punches it takes, west of the open floor
  -- before the bench where Hyde has room to grow.
  Save.punches = 0
  wscrate = Make("wscrate", OBJ_SCENERY, scene, workshop, -5, 1, 2, "bigcrate")
  drelSetLuaEvent(wscrate, "OnDamage", CountPunch)
  doc = Make("doc", OBJ_DOC, scene, nil, 0, -4, 0.05)
  -- Hyde waits in stasis for the plutonium.
  hyde = Make("hyde", OBJ_HYDE, scene, nil, 0, -4, 0.05)
  klGobEnterStasis(hyde)
  -- The hands' HUD by the screen's sides, four units before the GUI camera.
  local gui = drelGetGuiScene()
  dochudl = Make("dochudl", OBJ_SCENERY, gui, nil, 0, 0, 5.15, "dochudl")
  dochudr = Make("dochudr", OBJ_SCENERY, gui, nil, 0, 0, 5.15, "dochudr")
  docsell = Make("docsell", OBJ_SCENERY, gui, nil, 0, 0, 5.15, "docsell")
  docselr = Make("docselr", OBJ_SCENERY, gui, nil, 0, 0, 5.15, "docselr")
  drelDocSetGuiGobs(doc, dochudl, dochudr, docsell, docselr)
  camera = Make("camera", OBJ_DEFAULTCAMERA, scene, nil, 0, -10, 2)
  klGobGCSetGobInFocus(camera, doc)
  drelSetPlayModeGobs(PLAYMODE_DOC, doc, nil)
  drelSetPlayModeGobs(PLAYMODE_HYDE, hyde, nil)
  drelSwitchPlayMode(PLAYMODE_DOC)
  MakeGuiCamera()
  -- The task: a toast from the toaster, then the plutonium, and Hyde's
  -- three punches on the crate. Then the credits, then the title.
  Save.toasts = 0
  drelSetLuaEvent(workshop, "OnItemUsed", WorkshopItemUsed)
  local watch = Make("taskwatch", OBJ_SCENERY, scene, nil, 0, 0, 0)
  drelSetLuaEvent(watch, "OnUpdate", WorkshopTask)
  Watcher(scene)
  drelShowToolTipMessage(0.05, 0.03, 0.9, 0.18, 15, 1020)
end

function WorkshopItemUsed(self, left, right)
  if left == OBJ_TOASTER then Save.toasts = Save.toasts + 1 end
end

PUNCHES_TO_END = 3

function CountPunch(self, attacker, amount, kind, slot)
  Save.punches = Save.punches + 1
end

function WorkshopTask(self)
  if Level.ending then
    if drelCreditsIsDone() == 1 then
      Level.ending = nil
      drelNewGame(0, 0)
    end
  elseif Save.toasts > 0 and Save.punches >= PUNCHES_TO_END then
    Level.ending = 1
    if gamecontrol.showmenu ~= 0 then CloseEscMenu() end
    drelHideToolTipMessage()
    drelShowCredits(1)
  end
end
