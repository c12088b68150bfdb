-- Runs its neighbours through the resource table; what cannot run is skipped.
dofile("inner")
dofile("missing")
dofile()
dofile({})
dofile("broken")
outerDone = 1
