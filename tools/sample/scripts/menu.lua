-- The interface's keys: the player's own bindings when saved, the title's
-- and the levels' answers to the menu commands.
samplelog = (samplelog or "") .. "menu;"

dofile("keys")

function MenuCommand(command)
  local level = Level.number
  if level == 0 then
    if command == COM_MENUSELECT or command == COM_MENUSELECT2 then
      drelNewGame(1, 0)
    elseif command == COM_MENUCANCEL then
      drelExitGame()
    end
  elseif level == 1 then
    if command == COM_MENUCANCEL then
      drelNewGame(0, 0)
    elseif command == COM_MENUSELECT or command == COM_MENUSELECT2 then
      Talk()
    end
  end
end
