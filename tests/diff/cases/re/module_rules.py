# Plain int flags, count below 1 means all, \0 is the whole match, templates read only on a match,
# and a repeated group whose iteration matches empty keeps the captures before it.
import re


def attempt(label, f):
    try:
        print(label, "->", repr(f()))
    except Exception as e:
        print(label, "->", type(e).__name__)


attempt("re.I", lambda: str(re.I))
attempt("count=-2", lambda: re.sub("a", "b", "aaa", count=-2))
attempt("\\0", lambda: re.sub("(a)", r"[\0]", "ba"))
attempt("unread template", lambda: re.sub("x", r"\q", "abc"))
attempt("(a*)+b", lambda: re.match("(a*)+b", "aab").group(1))
