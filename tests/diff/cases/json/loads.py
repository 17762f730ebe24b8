import json

print(json.loads(' [1, 2] '))
print(json.loads('{"a": [true, false, null], "b": {"c": "d"}, "e": []}'))
print(json.loads("12345678901234567890123"), json.loads("-12345678901234567890123"))
print(json.loads("1E400"), json.loads("-1e400"), json.loads("1e-400"), json.loads("-Infinity"))
print(json.loads("[Infinity, NaN, -0.0, 0.5, 1e5, 2.5E-3, 1E+2]"))
print(json.loads('"\\"\\\\\\/\\b\\f\\n\\r\\t"'))
print(json.loads('"\\u00e9\\u4E2D\\u0041"'), json.loads('"\\ud83d\\ude00"') == "\U0001F600")
print(json.loads('{"a": 1, "b": 2, "a": 3}'))
print(json.loads('\t\r\n {"x" : 1 , "y":[ 1 ,2 ] }\n'))
print(json.loads('"中文 é"'), json.loads('"tab\\there"'))
print(json.loads("[[[[[]]]]]"), json.loads("{}"), json.loads("[]"), json.loads('""'))
print(json.loads("0"), json.loads("-0"), json.loads("-1"), json.loads("3.0"), json.loads("1e2"))
deep = json.loads("[" * 500 + "]" * 500)
depth = 0
while deep:
    deep = deep[0]
    depth += 1
print(depth)
doc = json.loads('{"id": 9007199254740993, "f": 9007199254740993.0, "s": "x"}')
print(doc["id"], doc["f"], type(doc["id"]).__name__, type(doc["f"]).__name__)
print(json.loads(json.dumps({"k": [1, 2.5, "三", None]})))
