value = 3.14159
print("%.2f" % value, "%d items" % 3, "%s=%s" % ("a", 1))
print(f"{value:.3f}", f"{42:5d}|", f"{'x':>4}|", f"{7:03d}")
print(format(2.5, ".1f"), format(1234, ","), round(2.675, 2), round(7.5))
print(str(1.0), str(1e16), str(0.1 + 0.2), str(-0.0), str(100000000000000000000))
