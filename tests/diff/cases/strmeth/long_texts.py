# Long texts (ASCII, Chinese, mixed widths): lengths taken before and after positions are
# read, one-byte replacements everywhere and with a count, and slices across the text.
for text in ["ab,c;" * 3000 + "x", "温度,压力;" * 2000, ("é中,\U0001F600a;" * 700) + "end"]:
    n = len(text)
    swapped = text.replace(",", ";")
    print(n, len(swapped), swapped.count(";"), swapped[:12], swapped[-12:])
    print(text.replace(",", "|", 3)[:40], text.replace(";", ",", 0) == text, text.replace("x", "y") == text)
    print(text[n // 2:n // 2 + 9], text[n - 5:], text[::997][:20], len(text[1:-1]))
    fresh = text + "尾"
    print(len(fresh), fresh[-3:], fresh.find("尾"), fresh.rfind(","), len(fresh.upper()))
