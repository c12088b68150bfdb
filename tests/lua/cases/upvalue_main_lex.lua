-- "%name" in a main chunk: the token after the name is read before the
-- error, so a lexical error in it is the one reported, and the line is the
-- line of that token.
function E(src)
  local old = seterrormethod(function(m) print("error: " .. m) end)
  dostring(src)
  seterrormethod(old)
end
E("x = %y 'unfinished")
E("x = %y\n\n+ 1")
E("x = %y")
