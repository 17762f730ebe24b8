s = "  Tank-01,Level,72.5  "
t = s.strip()
print(t, len(t))
print(t.split(","), t.lower(), t.upper())
print(t.startswith("Tank"), t.endswith("5"), t.find("Level"), t.replace("-", "_"))
print("-".join(["a", "b", "c"]), "x" * 3, "abc"[1], "abcdef"[1:4], "abcdef"[::-1])
print("液位" + "高", len("液位高"), "高" in "液位高")
print(str(42), int("17") + 1, float("2.5") * 2, repr("q"))
