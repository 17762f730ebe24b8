# strip, lstrip and rstrip of white space and of given characters, several bytes long or not, at
# either end of Chinese and ASCII texts, empty ones and texts that are nothing but what is stripped.
for s in ["  a b  ", "", "   ", "温度 \u3000", "\u3000温度", "x\t", "abcba", "温度温", "——温——", "a\u2028"]:
    print(ascii(s.strip()), ascii(s.rstrip()), ascii(s.lstrip()), ascii(s.strip("a")), ascii(s.rstrip("温")), ascii(s.strip("—")), ascii(s.rstrip("度温 ")))
