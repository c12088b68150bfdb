brokenStarted = 1
error("broken on purpose")
brokenFinished = 1
