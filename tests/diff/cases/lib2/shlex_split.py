# shlex: POSIX and classic splitting, quotes and escapes, comments, punctuation characters, quote and join.
import shlex
for s in ['a b  c', 'one "two three" four', '"it'"'"'s" \'q h\'', r'esc\ aped "in \"q\""', 'x=1 # comment', "a'b'c", '""', "'' x"]:
    print(shlex.split(s))
print(shlex.split("x=1 # comment", comments=True), shlex.split('a "b c"', posix=False))
print(shlex.quote("safe"), shlex.quote("has space"), shlex.quote("it's"), shlex.quote(""), shlex.join(["ls", "-l", "my file"]))
lex = shlex.shlex("a && b; c|d", punctuation_chars=True)
print(list(lex))
lex = shlex.shlex("key = value, other")
print(list(lex))
lex = shlex.shlex('cmd "arg one" two', posix=True)
lex.whitespace_split = True
print(lex.get_token(), lex.get_token(), lex.get_token(), lex.get_token())
for bad in ['"unclosed', "tail\\"]:
    try:
        shlex.split(bad)
    except ValueError as e:
        print("ValueError", e)
for s in ["a 'b c' \"d\\\"e\" f\\ g", "x#y # z", "a\\\\b 'c\\'", '"a\\$b"', "one;two", "(a)|b&&c"]:
    try:
        print(shlex.split(s), shlex.split(s, comments=True), shlex.split(s, posix=False))
    except ValueError as e:
        print("ValueError", e)
for pc in (True, "|&"):
    lx = shlex.shlex("a|b && c;d (e)", posix=True, punctuation_chars=pc)
    print(list(lx))
lx = shlex.shlex("k=v x-y path/to")
print(list(lx))
lx = shlex.shlex("k=v x-y path/to", punctuation_chars=True)
print(list(lx))
lx = shlex.shlex("tok1 tok2\ntok3")
print(lx.get_token(), lx.lineno, lx.get_token(), lx.get_token(), lx.lineno, repr(lx.get_token()))
lx.push_token("back")
print(lx.get_token())
