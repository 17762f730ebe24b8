# string: constants, capwords, Template substitution and its errors, Formatter; textwrap:
# wrapping with indents, long words, hyphens, max_lines, shorten, dedent and indent.
import string
import textwrap
from string import Template, Formatter

print(string.ascii_letters, string.digits, string.hexdigits, string.octdigits)
print(repr(string.punctuation), repr(string.whitespace), len(string.printable))
print(string.capwords("hello   big world"), string.capwords("a-b c-d", "-"))

t = Template("$who likes ${what}s; $$5 for $who")
print(t.substitute(who="tim", what="kung pao"), t.substitute({"who": "al", "what": "x"}, what="y"))
print(t.safe_substitute(who="sam"), Template("$a $b").safe_substitute({"a": 1}), t.get_identifiers())
print(Template("${ok} $").is_valid(), Template("$ok").is_valid())
for bad in [lambda: t.substitute(who="x"), lambda: Template("cost: $ 5").substitute(),
            lambda: Template("line one\nab ${9}").substitute()]:
    try:
        bad()
    except (KeyError, ValueError) as e:
        print(type(e).__name__, e)


class Percent(Template):
    delimiter = "%"


print(Percent("%name is %% %{age}y").substitute(name="Ann", age=5))

class Spot:
    real = 3


f = Formatter()
print(f.format("{0}-{1!r}-{name:>5}|{x[1]}|{p.real}", 1, "b", name="n", x=[7, 8], p=Spot()))
print(f.format("{:{w}.{p}f}", 3.14159, w=8, p=2), f.format("{} {}", "a", "b"), f.format("{{lit}}"))
print(list(f.parse("a{0!s:>3}b{{c}}{x.y}")))
for bad in ["{", "}", "{0}{}"]:
    try:
        f.format(bad, 1, 2)
    except ValueError as e:
        print("ValueError", e)

text = ("The quick brown fox jumps over the lazy dog. Pack my box with five dozen liquor jugs. "
        "How vexingly quick daft zebras jump!")
print(textwrap.wrap(text, 30))
print(textwrap.fill(text, 40, initial_indent="* ", subsequent_indent="  "))
print(textwrap.wrap("a-very-long-hyphenated-identifier and more", 12))
print(textwrap.wrap("supercalifragilisticexpialidocious word", 10))
print(textwrap.wrap("supercalifragilisticexpialidocious word", 10, break_long_words=False))
print(textwrap.wrap("well-known self-evident truths", 9, break_on_hyphens=False))
print(textwrap.wrap("one two three four five six seven", 10, max_lines=2))
print(textwrap.wrap("tab\there  and\nnewline", 8), textwrap.wrap("", 5), textwrap.wrap("   ", 5))
print(textwrap.wrap("Hello there. How are you?", 14, fix_sentence_endings=True))
print(textwrap.shorten("Hello  world!   This is a test", width=13), textwrap.shorten("tiny", 10),
      textwrap.shorten("Hello world again", 12, placeholder="..."))
print(repr(textwrap.dedent("    def f():\n        return 1\n\n    f()\n")))
print(repr(textwrap.dedent("  a\n\tb\n")), repr(textwrap.dedent("\n   x\n   \n  y")))
print(repr(textwrap.indent("a\n\nb\n", "> ")), repr(textwrap.indent("a\nb", "+", lambda line: True)))
try:
    textwrap.wrap("x", 0)
except ValueError as e:
    print("ValueError", e)
w = textwrap.TextWrapper(width=15, expand_tabs=False, replace_whitespace=False, drop_whitespace=False)
print(w.wrap("keep  the   spaces here"))
