-- The interface's keys: the player's own bindings when saved, the title's
-- and the levels' answers to the menu commands, the Esc menu of levels 1
-- and 2, the pause and the messages that say what happened.
samplelog = (samplelog or "") .. "menu;"

dofile("keys")

SAMPLE_SAVE = "sample.sav"

-- The texts of drel.str the messages use.
TEXT_SAVED = 1010
TEXT_LOADED = 1011
TEXT_PAUSED = 1012
TEXT_DOWN_TITLE = 1013
TEXT_DOWN_SAVE = 1014
TEXT_DOWN_HALL = 1015

function MenuCommand(command)
  if gamecontrol.showmenu ~= 0 then
    if command == COM_MENUSELECT or command == COM_MENUSELECT2 then
      drelMenuSelect(0)
    elseif command == COM_MENUCANCEL and escmenu then
      CloseEscMenu()
    end
    return
  end
  local level = Level.number
  if level == 0 then
    if command == COM_MENUSELECT or command == COM_MENUSELECT2 or command == COM_MOUSELEFT then
      drelNewGame(1, 0)
    elseif command == COM_MENUCANCEL then
      drelExitGame()
    end
  elseif level == 1 or level == 2 then
    if command == COM_MENUCANCEL then
      if not Level.ending then OpenEscMenu() end
    elseif command == COM_PAUSE then
      TogglePause()
    elseif (command == COM_MENUSELECT or command == COM_MENUSELECT2) and level == 1 then
      Talk()
    end
  end
end

-- P pauses and goes on; the word stays up while the game stands.
function TogglePause()
  if drelDeathIsEnabled() == 1 then return end
  if paused then
    paused = nil
    drelPauseGame(0)
    drelHideToolTipMessage()
  else
    paused = 1
    drelPauseGame(1)
    drelShowToolTipMessage(0.1, 0.12, 0.8, 0.1, 100000, TEXT_PAUSED)   -- above the character's head
  end
end

-- The Esc menu: built once, shown over the level with the pointer. Its
-- items answer the keys and the mouse (a click on an item selects it; the
-- sound volume's slider is dragged or stepped with left and right). The
-- texts end at the menu's x, where the slider begins.
function BuildEscMenu()
  escmenu = drelCreateMenu(0.52, 0.3, 0.04, 0.05, 0.02, JUSTIFY_RIGHT, 1)
  escmenu.Update = EscClick
  local items = {{"RESUME", EscResume}, {"SAVE", EscSave}, {"LOAD", EscLoad}, {"SOUND", nil}, {"TITLE", EscTitle}}
  local i = 1
  while items[i] do
    local item = drelCreateMenuItem(escmenu, items[i][1])
    item.Select = items[i][2]
    if i == 2 then escsave = item end
    if i == 3 then escload = item end
    if i == 4 then
      escsound = item
      drelMenuItemAddSlider(item, 0.1, ztSndGetEffectsVolume())
      item.Inc = EscVolume
      item.Dec = EscVolume
    end
    i = i + 1
  end
end

-- A click is taken after the menu has followed the pointer in this frame:
-- in the command's own call the highlight may still be the item the pointer
-- has just left, and a click on another item would do nothing.
function EscClick(menu)
  if klGetCommandValue(COM_MOUSELEFT) > 0 then drelMenuSelect(1) end
end

-- The slider is the volume itself, 0 to 1.
function EscVolume(item)
  ztSndSetEffectsVolume(drelMenuItemGetWidgitValue(item))
end

function OpenEscMenu()
  if not escmenu then BuildEscMenu() end
  drelMenuItemEnable(escsave, drelCanSaveGameNow())   -- not in a death or a level change
  if paused then TogglePause() end
  drelPauseGame(1)   -- the game stands behind the menu, as under P
  drelMenuItemEnable(escload, drelSaveFileExists(SAMPLE_SAVE))
  drelMenuItemSetWidgitValue(escsound, ztSndGetEffectsVolume())
  drelSetCurrentMenu(escmenu, 1)
  gamecontrol.showmenu = 1
  drelShowMouse(1, 1)
end

function CloseEscMenu()
  gamecontrol.showmenu = 0
  drelSetCurrentMenu(nil, 0)
  drelShowMouse(0, 0)
  drelPauseGameSnap(0)   -- the view back where the menu found it
end

function EscResume(item)
  CloseEscMenu()
end

-- A save or load that happens says so; after either, a death goes back to
-- it (the restart loads the last save file).
function EscSave(item)
  CloseEscMenu()
  drelShowInstantSaveMessage(TEXT_SAVED)
  drelStartInstantSave(SAMPLE_SAVE, "sample")
  savedGame = 1
end

function EscLoad(item)
  CloseEscMenu()
  drelShowInstantSaveMessage(TEXT_LOADED)
  drelStartInstantLoad(SAMPLE_SAVE)
  savedGame = 1
end

function EscTitle(item)
  CloseEscMenu()
  savedGame = nil
  drelSetLastSaveFile(nil)
  drelNewGame(0, 0)
end

-- Watches for the player's death and says where it leads: the last save,
-- the second hall's door once reached, or the title.
function DeathWatch(self)
  if drelDeathIsEnabled() == 1 and not Level.downSaid then
    Level.downSaid = 1
    local text = TEXT_DOWN_TITLE
    if savedGame then
      text = TEXT_DOWN_SAVE
    elseif Level.number == 1 and Save.pastDoor then
      text = TEXT_DOWN_HALL
    end
    drelShowToolTipMessage(0.1, 0.45, 0.8, 0.1, 100000, text)
  end
end
