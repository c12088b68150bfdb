depth = (depth or 0) + 1
dofile("self")
