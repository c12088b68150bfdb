-- abs negates only what is below zero: -0 and NaN keep their sign.
print(abs(-3), abs(3), abs(0))
print(format("%g %g", abs(-0), 1/abs(-0)))
print(format("%g", abs(-(0/0))), format("%g", -(0/0)))
print(format("%g", abs(0/0)), format("%g", 0/0))
