# round() halves to even, with and without digits.
print(round(0.5), round(1.5), round(2.5), round(-0.5), round(-1.5), round(3.5))
print(round(2.675, 2), round(1.005, 2), round(0.125, 2), round(0.375, 2), round(2.5, 0))
print(round(1234.5678, -2), round(1250, -2), round(1350, -2), round(-1250, -2), round(15, -1))
print(round(7), round(-7, 3), round(1e300, -300), round(123.456, 1), round(5e-324, 400))
print(round(0.1 + 0.2, 15), round(-0.0), round(-0.4), round(2.5, None))
