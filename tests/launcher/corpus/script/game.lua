---- Video ----
ztSetVideoMode(640, 480, 16, 16, 60, 1, 1, 0.8, 0, 1, 0, 0)
ztSndForceSoftwareMode(1)
