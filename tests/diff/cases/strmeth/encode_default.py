# encode() with no arguments is the text's UTF-8, the same as an explicit strict UTF-8 encode.
for s in ["", "abc", "温度", "a\x00b", "😀"]:
    print(s.encode(), s.encode("utf-8"), s.encode() == s.encode(encoding="utf-8", errors="strict"), type(s.encode()).__name__)
