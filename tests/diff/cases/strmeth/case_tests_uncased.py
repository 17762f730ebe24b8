# Case tests of texts with no cased letter, and the case mappings given extra arguments.
for text in ("中", "中a", "中A", "123", "", "a1", "A1"):
    print(repr(text), text.islower(), text.isupper())
try:
    print("ab".upper(1, 2), "AB".lower("x"))
except TypeError as e:
    print("TypeError", e)
