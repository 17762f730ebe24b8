# format() and its spec mini-language on ints, floats and strs.
print(format(1234567, ","), format(1234567, "_"), format(-42, "+08d"))
print(format(255, "#x"), format(255, "#o"), format(5, "#b"), format(255, "X"), format(65, "c"))
print(format(3.14159, ".2f"), format(3.14159, "10.3f"), format(3.14159, "<10.1f"), format(-1.5, "^9"))
print(format(1e-7, "g"), format(1e16, "g"), format(0.0001234, ".2e"), format(1234.5, ".3g"))
print(format(0.25, "%"), format(0.125, ".1%"), format(1.5, "+"), format(2.0, ""), format(1e16, ""))
print(format("ab", "<5") + "|", format("ab", ">5"), format("ab", "*^6"), format("abc", ".2"))
print(format(123, ""), format(-0.0, ".1f"), format(float("inf"), "f"), format(float("nan"), "5"))
print(format(12345.6789, ",.2f"), format(0.1, ".17f"), format(2.675, ".2f"), format(1e22, "f"))
