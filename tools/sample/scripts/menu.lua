-- The interface's keys: the player's own bindings when saved, the title's
-- and the levels' answers to the menu commands, and level 1's Esc menu.
samplelog = (samplelog or "") .. "menu;"

dofile("keys")

SAMPLE_SAVE = "sample.sav"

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
    if command == COM_MENUSELECT or command == COM_MENUSELECT2 then
      drelNewGame(1, 0)
    elseif command == COM_MENUCANCEL then
      drelExitGame()
    end
  elseif level == 1 then
    if command == COM_MENUCANCEL then
      OpenEscMenu()
    elseif command == COM_MENUSELECT or command == COM_MENUSELECT2 then
      Talk()
    end
  end
end

-- Level 1's Esc menu: built once, shown over the level with the pointer.
function BuildEscMenu()
  escmenu = drelCreateMenu(0.5, 0.35, 0.04, 0.05, 0.02, JUSTIFY_CENTER, 1)
  local items = {{"RESUME", EscResume}, {"SAVE", EscSave}, {"LOAD", EscLoad}, {"TITLE", EscTitle}}
  local i = 1
  while items[i] do
    local item = drelCreateMenuItem(escmenu, items[i][1])
    item.Select = items[i][2]
    if i == 2 then escsave = item end
    if i == 3 then escload = item end
    i = i + 1
  end
end

function OpenEscMenu()
  if not escmenu then BuildEscMenu() end
  drelMenuItemEnable(escsave, drelCanSaveGameNow())   -- not in a death or a level change
  drelMenuItemEnable(escload, drelSaveFileExists(SAMPLE_SAVE))
  drelSetCurrentMenu(escmenu, 1)
  gamecontrol.showmenu = 1
  drelShowMouse(1, 1)
end

function CloseEscMenu()
  gamecontrol.showmenu = 0
  drelSetCurrentMenu(nil, 0)
  drelShowMouse(0, 0)
end

function EscResume(item)
  CloseEscMenu()
end

function EscSave(item)
  CloseEscMenu()
  drelStartInstantSave(SAMPLE_SAVE, "sample")
end

function EscLoad(item)
  CloseEscMenu()
  drelStartInstantLoad(SAMPLE_SAVE)
end

function EscTitle(item)
  CloseEscMenu()
  drelNewGame(0, 0)
end
