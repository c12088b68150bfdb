-- Texture options: the fonts' thin strokes keep their texels (no mipmaps,
-- clamped, never reduced); every other texture keeps its file's options.
samplelog = (samplelog or "") .. "tex;"

function GetTexInfo(name)
  if name == "font" or name == "dialogfont" then return 0, 1, 1 end
end
