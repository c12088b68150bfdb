-- A menu of every kind of item over level 1, logging each method the game
-- calls on it as "method:item=value;".
menulog = ""
menuupdates = 0

function MenuLog(self, value)
  menulog = menulog .. self.logname .. "=" .. (value or "") .. ";"
end

-- The clear command is not one of the sample's: backspace here.
klMakeCommand(COM_MENUCLEAR, "COM_MENUCLEAR", 1, 0.4, 0.1)
klBindCommandI(COM_MENUCLEAR, 14)

fixmenu = drelCreateMenu(0.6, 0.2, 0.03, 0.04, 0.01, JUSTIFY_RIGHT, 1)
fixmenu.Update = function(self) menuupdates = menuupdates + 1 end

function FixItem(text, name)
  local item = drelCreateMenuItem(fixmenu, text)
  item.logname = name
  item.Highlight = function(self) menulog = menulog .. "H:" MenuLog(self) end
  item.Select = function(self, v) menulog = menulog .. "S:" MenuLog(self, v) end
  item.Inc = function(self, v) menulog = menulog .. "I:" MenuLog(self, v) end
  item.Dec = function(self, v) menulog = menulog .. "D:" MenuLog(self, v) end
  item.Clear = function(self) menulog = menulog .. "C:" MenuLog(self) end
  return item
end

FixItem("PLAIN", "plain")
fixslider = FixItem("VOLUME", "slider")
drelMenuItemAddSlider(fixslider, 0.1, 0.9)
fixcheck = FixItem("CHECK", "check")
drelMenuItemAddCheckBox(fixcheck, 0)
fixcombo = FixItem("COMBO", "combo")
drelMenuItemAddComboBox(fixcombo)
drelMenuItemAddComboString(fixcombo, "ONE")
drelMenuItemAddComboString(fixcombo, "TWO")
drelMenuItemAddComboString(fixcombo, "THREE")
fixbox = FixItem("NAME", "box")
drelMenuItemAddTextBox(fixbox, "KURT", 0.2)
drelMenuItemEnable(FixItem("OFF", "off"), 0)
drelMenuItemSetAutoSelectTime(FixItem("AUTO", "auto"), 5)

drelSetCurrentMenu(fixmenu, 1)
gamecontrol.showmenu = 1
