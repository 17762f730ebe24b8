# Percent-encoding and decoding over random texts and byte strings, with and without safe
# characters and the plus forms.
import random
from urllib.parse import quote, quote_plus, unquote, unquote_plus

random.seed(11)
alphabet = "abcXYZ019 _.-~/?#[]@!$&'()*+,;=%:\"<>\\^`{|}\u00e9\u00df\u4e2d\U0001f600\t\n"
for n in range(60):
    text = "".join(random.choice(alphabet) for _ in range(random.randrange(0, 14)))
    safe = "".join(random.choice("/:@+~&=\u00e9") for _ in range(random.randrange(0, 3)))
    q = quote(text)
    qp = quote_plus(text, safe=safe)
    assert unquote(q) == text and unquote_plus(quote_plus(text)) == text
    print(repr(text), repr(safe), q, quote(text, safe=safe), quote_plus(text), qp)

for n in range(40):
    data = bytes(random.randrange(256) for _ in range(random.randrange(0, 8)))
    print(data, quote(data), quote_plus(data, safe=b"/"), quote(bytearray(data), safe=""))

# Random percent sequences, valid and not, hex digits of either case, invalid UTF-8.
pieces = ["%41", "%4a", "%4A", "%zz", "%", "%4", "%C3%A9", "%C3", "%E4%B8%AD", "%E4%B8", "%FF", "+", "%2B", "a", " ", "\u00e9"]
for n in range(60):
    s = "".join(random.choice(pieces) for _ in range(random.randrange(0, 6)))
    print(repr(s), repr(unquote(s)), repr(unquote_plus(s)), repr(unquote(s.encode())))

print(quote("a b/c"), quote("a b/c", safe=""), quote_plus("a b/c"), quote_plus("a b", safe="/"))
print(quote("~_.-"), quote("\u00e9"), quote(b"\xff"), quote("\u00e9", safe="\u00e9"), quote(""), quote_plus(""))
print(unquote("%41%42"), unquote("%4a%4A"), unquote("%zz"), unquote("abc%4"), unquote("100%"), repr(unquote("%E9")))
