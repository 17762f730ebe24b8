# splitlines cuts at every line break str knows, with and without the breaks kept: the ASCII
# controls, CR LF as one break, NEL and the two Unicode separators, next to Chinese text whose
# bytes share their lead bytes; and the lines of an ASCII text index and slice as text.
breaks = ["\n", "\r", "\r\n", "\x0b", "\x0c", "\x1c", "\x1d", "\x1e", "\x85", "\u2028", "\u2029"]
for b in breaks:
    s = "a" + b + "b" + b
    print(ascii(b), ascii(s.splitlines()), ascii(s.splitlines(True)))
mixed = "温度\u2028压力\x85流量\r\n液位\r\r\n“引号”—破折号\u2027\u202a末"
print(ascii(mixed.splitlines()))
print(ascii(mixed.splitlines(True)))
for s in ["", "\n", "x", "\r\n\r\n", "\n\r", "tail\r", "a\x1fb\x7fc", "\xc2\xa0\u0085"]:
    print(ascii(s), ascii(s.splitlines()), ascii(s.splitlines(True)))
lines = "alpha\nbeta\r\ngamma".splitlines()
print([(l[1], l[-1], l[1:3], len(l), l.isascii(), l.upper()) for l in lines])
# keepends given by name, as the signature splitlines(keepends=False) allows: at a call site,
# through the method read as a value, through str's own method and on a str subclass; a wrong
# keyword or one argument too many is a TypeError.
class Text(str):
    pass


s = "温度\r\n压力\n"
keep = s.splitlines
print(s.splitlines(keepends=True), s.splitlines(keepends=False), s.splitlines(keepends=0))
print(keep(keepends=True), str.splitlines(s, keepends=True), Text(s).splitlines(keepends=True))
print("".splitlines(keepends=True), "x".splitlines(**{"keepends": True}))
for call in [lambda: s.splitlines(keepend=True), lambda: s.splitlines(True, keepends=True),
             lambda: s.splitlines(keepends=True, other=1)]:
    try:
        print(call())
    except TypeError as e:
        print(type(e).__name__, str(e).startswith("'keepend'") and e or "")
