import json

for text in ["", "   ", "[1,]", '{"a" 1}', "[1 2]", "1 2", '"abc', '[\n"abc', "[1", '{"a": 1,}',
             '{"a"', '"\\u12"', '"ab\\x"', "tru", "[1] x", "-", "1..2"]:
    try:
        json.loads(text)
        print("no error", repr(text))
    except ValueError as e:
        print(repr(text), "->", e)
try:
    json.loads(b"1")
except TypeError as e:
    print("TypeError")
