-- The default options; a demo runs them so that its input means the same.
samplelog = (samplelog or "") .. "defaultopt;"

drelSetDifficulty(0.5)
-- Page Up and Page Down at under 50 degrees a second in the halls' view:
-- a tap moves it by a few degrees, so a player can aim at the floor.
drelSetLookSensitivity(0.2)
-- The turn keys at about 100 degrees a second on the ground: a tap of a
-- tenth of a second turns him by some 10 degrees, well inside the gun's
-- reach of about 30 either way.
drelSetTurnSensitivity(0.35)
ztSndSetEffectsVolume(1.0)
ztSndSetVoiceVolume(1.0)
ztSndMusicVolume(1.0)
g_runningaverage = 8
