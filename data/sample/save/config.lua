---- Video ----
ztSetVideoMode(640, 480, 16, 16, 60, 0, 0, 1.0, 0, 1, 0, 0)
ztSndForceSoftwareMode(0)
