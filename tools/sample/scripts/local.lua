-- Settings of this installation's language: none beyond the defaults.
samplelog = (samplelog or "") .. "local;"
