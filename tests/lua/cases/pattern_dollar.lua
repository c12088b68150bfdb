-- A "$" ending a pattern anchors it at the subject's end; where the subject
-- goes on, it is tried as a literal "$".
print(strfind("x$y", "x$"))
print(strfind("ax", "x$"))
print(strfind("x$", "x$"))
print(strfind("xy", "x$"))
print(gsub("a$b$", "b$", "X"))
print(gsub("$$$", "$", "-"))
print(gsub("a$b$c", "(%a)$", "<%1>"))
print(strfind("a$", "^a$"))
