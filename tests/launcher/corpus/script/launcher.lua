ztSetVideoMode(800, 600, 32, 16, 60, 0, 2, 0x1p-1, 2, 0, 1, 1)
ztSndForceSoftwareMode(0)
