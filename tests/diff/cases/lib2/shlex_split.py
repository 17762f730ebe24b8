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
