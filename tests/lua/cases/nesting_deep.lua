-- A thousand nested ifs or parentheses compile, also inside a function.
function deep(open, inner, close, n)
  return strrep(open, n) .. inner .. strrep(close, n)
end
x = 1
dostring(deep("if x then ", "y = 1 ", "end ", 1000))
print(y)
dostring("z = " .. deep("(", "2", ")", 1000))
print(z)
dostring("function f() return " .. deep("(", "3", ")", 1000) .. " end")
print(f())
dostring("function g() while x do " .. deep("if x then ", "return 5 ", "end ", 1000) .. " end end")
print(g())
