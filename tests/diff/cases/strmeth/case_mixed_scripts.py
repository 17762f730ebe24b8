# upper() and lower() of texts mixing Chinese, kana, Hangul and ASCII, beside texts whose
# mapping changes their length or depends on the neighbours (final sigma), and widths of
# padded mixed texts.
texts = ["泵站a1 | b", "阀门 Open/关闭", "ΑΣ a", "ΌΣΟΣ 中", "Straße 泵", "ǅ 中", "ﬃ", "abc", "中文", "ｆｕｌｌ 全角",
         "İi", "カタカナ ab", "한국어 Ab", "、。「X」", "", "𠀀 x"]
for t in texts:
    print(t.upper(), t.lower(), len(t.upper()), len(t.lower()), repr(format(t, "^12")), repr(f"{t:*<9}|{t:>7}"))
print("泵" * 3 + "a", ("泵站" + "ab").upper() + "c", "x".join(["中", "b"]).upper())
