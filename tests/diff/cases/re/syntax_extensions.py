# A global flag group anywhere, (?-i), variable-width lookbehind, \d over Nd/Nl/No, LOCALE refused.
import re


def attempt(label, f):
    try:
        print(label, "->", f())
    except Exception as e:
        print(label, "->", type(e).__name__)


attempt("a(?i)b", lambda: bool(re.match("a(?i)b", "AB")))
attempt("(?-i)a", lambda: bool(re.match("(?-i)a", "a")))
attempt("(?<=ab+)c", lambda: re.search("(?<=ab+)c", "abbbc").start())
attempt("\\d on superscript two", lambda: bool(re.search(r"\d", "\u00b2")))
attempt("a{2}+", lambda: bool(re.compile("a{2}+")))
attempt("LOCALE", lambda: re.compile("a", re.LOCALE))
