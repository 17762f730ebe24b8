# Regular expressions over long texts, the way a script engine's string benchmarks use them:
# a generated document of some hundred kilobytes searched for tags, dates and numbers with
# groups, rewritten by many substitutions (with texts and with functions), and split.
import re


def make_text(n):
    parts = []
    x = 7
    words = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"]
    for i in range(n):
        x = (x * 69069 + 1) % 4294967296
        w = words[x % 8]
        if x % 11 == 0:
            parts.append('<a href="http://example.com/%s/%d">%s</a>' % (w, i, w.upper()))
        elif x % 7 == 0:
            parts.append("%04d-%02d-%02d" % (1990 + x % 30, 1 + x % 12, 1 + x % 28))
        elif x % 5 == 0:
            parts.append("$%d.%02d" % (x % 1000, x % 100))
        elif x % 13 == 0:
            parts.append("\n")
        else:
            parts.append(w)
    return " ".join(parts)


def scan(text):
    links = re.findall(r'<a href="([^"]+)">([^<]*)</a>', text)
    dates = 0
    years = 0
    for m in re.finditer(r"(\d{4})-(\d\d)-(\d\d)", text):
        dates += 1
        years += int(m.group(1)) - 1990 + int(m.group(2))
    money = sum(int(a) * 100 + int(b) for a, b in re.findall(r"\$(\d+)\.(\d\d)", text))
    return len(links), links[:2], dates, years, money


def rewrite(text):
    t = re.sub(r"<a href=\"[^\"]+\">([^<]*)</a>", r"[\1]", text)
    t = re.sub(r"(\d{4})-(\d\d)-(\d\d)", r"\3/\2/\1", t)
    t = re.sub(r"\b(alpha|beta)\b", lambda m: m.group(1)[::-1], t)
    t = re.sub(r"\s+", " ", t)
    t = re.sub(r"\$(\d+)\.(\d\d)", lambda m: str(int(m.group(1)) + 1), t)
    return t


def searches(text, rounds):
    found = 0
    pats = [re.compile(p) for p in (r"theta (\w+) (\w+)", r"\[(\w+)\]", r"(\d\d)/(\d\d)/(\d{4})", r"GAMMA|DELTA", r"e(p|t)a\b")]
    for r in range(rounds):
        for p in pats:
            pos = (r * 977) % 1000
            m = p.search(text, pos)
            while m and found < 10 ** 9:
                found += len(m.group(0))
                if m.end() - pos > 4000:
                    break
                m = p.search(text, m.end())
    return found


def main():
    text = make_text(60000)
    print(len(text))
    print(scan(text))
    t = rewrite(text)
    print(len(t), t[:120])
    print(searches(t, 200))
    lines = re.split(r"\s*\n\s*", text)
    print(len(lines), max(len(l) for l in lines))


main()
