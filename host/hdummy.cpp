// placeholder until the first host service lands
