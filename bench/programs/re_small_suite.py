# Many small regular expressions over short texts, as validators and tokenizers use them:
# literal prefixes, alternations, character classes, anchors, optional groups and repeats,
# each compiled through the module's cache and matched, searched, split and substituted.
import re

PATTERNS = [
    (r"^\d{3}-\d{4}$", ["555-1234", "55-12345", "123-4567", "abc-defg"]),
    (r"[A-Za-z_][A-Za-z0-9_]*", ["foo", "_bar9", "9lives", "x y z"]),
    (r"(?:GET|POST|PUT|DELETE) (/\S*) HTTP/1\.[01]", ["GET /index.html HTTP/1.1", "POST /api HTTP/1.0", "HEAD / HTTP/1.1"]),
    (r"\b(\w+)@(\w+)\.(com|org|net)\b", ["mail bob@example.com now", "x@y.org", "nobody@home"]),
    (r"colou?r", ["color", "colour", "colr", "the colour red"]),
    (r"^\s*#", ["# comment", "   # indented", "code # trailing", ""]),
    (r"(\d+)\.(\d+)\.(\d+)\.(\d+)", ["10.0.0.1", "192.168.1.254", "1.2.3", "ip 8.8.8.8 dns"]),
    (r"[aeiou]{2,}", ["queue", "rhythm", "beautiful", "aa"]),
    (r"^(?:[01]\d|2[0-3]):[0-5]\d$", ["23:59", "24:00", "07:05", "7:05"]),
    (r"ab*c", ["ac", "abc", "abbbbc", "adc"]),
    (r"(?i)hello", ["Hello", "HELLO world", "say hello", "help"]),
    (r"x+y+z+", ["xyz", "xxyyzz", "xzy", "axxyzb"]),
    (r"\$\d+(?:\.\d\d)?", ["$5", "$12.50", "cost $3.999", "5$"]),
    (r"(red|green|blue)-(\d)", ["red-1", "blue-9", "green-x", "navy-3"]),
    (r"[^,]+", ["a,b,c", ",,", "one"]),
    (r"^[A-Z][a-z]+(?: [A-Z][a-z]+)*$", ["John Smith", "john smith", "Ada", "Mary Ann Lee"]),
]

WORDS = "the quick brown fox jumps over the lazy dog again and again".split()


def suite(rounds):
    hits = 0
    groups = 0
    for _ in range(rounds):
        for pat, texts in PATTERNS:
            for t in texts:
                m = re.match(pat, t)
                if m:
                    hits += 1
                    groups += len(m.groups())
                s = re.search(pat, t)
                if s:
                    hits += s.end() - s.start()
                if re.fullmatch(pat, t):
                    hits += 3
    return hits, groups


def tokens(rounds):
    tok = re.compile(r"\s*(?:(\d+\.?\d*)|([A-Za-z_]\w*)|(\*\*|[-+*/()=]))")
    exprs = ["x = 3 + 4.5 * y", "total = (a + b) ** 2 - c / 7", "z=1", "f = g * (h - 2.25)"]
    counts = [0, 0, 0]
    for _ in range(rounds):
        for e in exprs:
            pos = 0
            while pos < len(e):
                m = tok.match(e, pos)
                if not m:
                    break
                for k in range(3):
                    if m.group(k + 1) is not None:
                        counts[k] += 1
                pos = m.end()
    return counts


def edits(rounds):
    out = 0
    last = ""
    for i in range(rounds):
        w = WORDS[i % len(WORDS)] + " " + WORDS[(i * 7) % len(WORDS)]
        last = re.sub(r"([aeiou])", r"<\1>", w)
        out += len(last)
        out += len(re.split(r"[\s,]+", w + ", x, y"))
        out += len(re.findall(r"o\w", w))
        if re.search(r"^(the|a) ", w):
            out += 1
    return out, last


def main():
    print(suite(500))
    print(tokens(1500))
    print(edits(20000))


main()
