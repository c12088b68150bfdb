-- A level script over three checkpoints: 0 and 1 in section 0, 2 in
-- section 1. Level 2 asks for level 3 from inside level().
calls = 0
sectionOf = {[0] = 0, [1] = 0, [2] = 1}
function level(l, c, s)
  calls = calls + 1
  got = {l, c, s, levelchanged, sectionchanged}
  drelSetCheckpoint(0, 0, 0, 0, 0, 0)
  drelSetCheckpoint(1, 5, 0, 0, 0, 0)
  drelSetCheckpoint(2, 9, 0, 0, 90, 1)
  drelSectionAddRes(0, "crate.mod")
  drelSectionAddRes(1, "barrel.mod")
  drelPreloadRes("Lamp.mod", 0)
  if levelchanged == 1 or sectionchanged == 1 then drelChangeSection(sectionOf[c]) end
  if l == 2 then drelRequestLevel(3, 0) end
end
