# Where VoraRa's paths deliberately differ: Path is the Windows flavour, a name ending in a dot
# has the suffix ".", as_uri escapes only spaces, relative_to's message is shorter, the
# constructor's refusal has the newer text, and paths order by their text.
from pathlib import Path, PurePosixPath as P

print(str(Path("a/b")), Path("A") == Path("a"), repr(Path("/x")))
print(repr(P("foo.").suffix), P("foo.").stem, P("a.b.").suffixes)
print(P("/a#b%c").as_uri())
try:
    P("/a/b").relative_to("/c")
except ValueError as e:
    print(e)
try:
    P("a", 5)
except TypeError as e:
    print(e)
print(P("a-b") < P("a/b"))
