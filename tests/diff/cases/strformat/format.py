# str.format: automatic and explicit fields, keywords, conversions and specs.
print("{}-{}".format(1, 2), "{0}{1}{0}".format("a", "b"))
print("{name}={value:.2f}".format(name="温度", value=25.456), "{{x}}".format())
print("{!r:>6}".format("a"), "{0!r}|{0!s:*^5}".format("中"), "{:>4}".format(7), "{:,}".format(1234567))
print("{:x} {:o} {:b} {:e} {:%}".format(255, 8, 5, 12345.678, 0.25))
print("{:<8}|{:^8}|{:>8}".format("左", "中", "右"), "{:08.3f}".format(-3.14159))
for t in ["{}{}", "{", "a}b", "{name}", "{:x}"]:
    try:
        print(t.format("s"))
    except (IndexError, KeyError, ValueError) as e:
        print(type(e).__name__, e)
