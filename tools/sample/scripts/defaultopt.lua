-- The default options; a demo runs them so that its input means the same.
samplelog = (samplelog or "") .. "defaultopt;"

drelSetDifficulty(0.5)
ztSndSetEffectsVolume(1.0)
ztSndSetVoiceVolume(1.0)
ztSndMusicVolume(1.0)
g_runningaverage = 8
