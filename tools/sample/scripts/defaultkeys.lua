-- The default key bindings (the keyboard's scan codes).
samplelog = (samplelog or "") .. "defaultkeys;"

klUnbindAllCommands()
klBindCommandI(COM_FORWARD, 200)     -- up
klBindCommandI2(COM_FORWARD, 17)     -- W
klBindCommandI(COM_BACKWARD, 208)    -- down
klBindCommandI2(COM_BACKWARD, 31)    -- S
klBindCommandI(COM_TURNLEFT, 203)    -- left
klBindCommandI2(COM_TURNLEFT, 30)    -- A
klBindCommandI(COM_TURNRIGHT, 205)   -- right
klBindCommandI2(COM_TURNRIGHT, 32)   -- D
klBindCommandI(COM_JUMP, 57)         -- space
klBindCommandI(COM_STRAFELEFT, 44)   -- Z
klBindCommandI(COM_STRAFERIGHT, 45)  -- X
klBindCommandI(COM_SHOOT, 29)        -- left control
klBindCommandI(COM_LOOKUP, 201)      -- page up
klBindCommandI(COM_LOOKDOWN, 209)    -- page down
klBindCommandI(COM_CHUTE, 46)        -- C
klBindCommandI(COM_INVENABLE, 19)    -- R
klBindCommandI(COM_INVNEXT, 27)      -- ]
klBindCommandI(COM_INVPREV, 26)      -- [
klBindCommandI(COM_SMTOGGLE, 47)     -- V
klBindCommandI(COM_SMSHOOT, 29)      -- left control, as the shot
klBindCommandI(COM_SMSTRAFELEFT, 44)  -- Z, as the strafes
klBindCommandI(COM_SMSTRAFERIGHT, 45) -- X
klBindCommandI(COM_SMZOOMIN, 13)     -- =
klBindCommandI(COM_SMZOOMOUT, 12)    -- -
klBindCommandI(COM_MELEE, 29)        -- left control: Hyde's punch
klBindCommandI(COM_PAUSE, 25)        -- P
klBindCommandI(COM_DOCINVENLEFT, 44)  -- Z: the left hand
klBindCommandI(COM_DOCINVENRIGHT, 45) -- X: the right hand
klBindCommandI(COM_INVCOMBINE, 46)    -- C: both together
klBindCommandI(COM_DOCINVUP, 27)      -- ]: both lists on (page up and down look)
klBindCommandI(COM_DOCINVDOWN, 26)    -- [: both lists back
klBindCommandI(COM_MENUUP, 200)
klBindCommandI(COM_MENUDOWN, 208)
klBindCommandI(COM_MENULEFT, 203)
klBindCommandI(COM_MENURIGHT, 205)
klBindCommandI(COM_MENUSELECT, 28)   -- enter
klBindCommandI(COM_MENUSELECT2, 156) -- keypad enter
klBindCommandI(COM_MENUCANCEL, 1)    -- escape
klBindCommandI(COM_MOUSELEFT, 1000)  -- the left button: a click selects
klBindCommandI(COM_MENUSLIDE, 1000)  -- and held, drags a slider
klBindCommandI(COM_SCREENSHOT, 88)   -- F12: a picture "screen0000.tga"
