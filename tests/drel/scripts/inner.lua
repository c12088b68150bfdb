innerRuns = (innerRuns or 0) + 1
