import json

for text in ["1.", "-.5", "007", '"\\ud83d"', '"\\ude00x"', '"tab\there"']:
    try:
        print(repr(text), "->", ascii(json.loads(text)))
    except ValueError as e:
        print(repr(text), "-> ValueError")
print(json.dumps({10: "a", 9: "b", 100: "c"}, sort_keys=True))
print(json.dumps({float("inf"): 1, float("nan"): 2}))
try:
    print(json.dumps([1, 2], separators=(",", ":")))
except TypeError as e:
    print("TypeError:", e)
try:
    print(json.dumps(float("nan"), allow_nan=False))
except (TypeError, ValueError) as e:
    print(type(e).__name__)
nested = 1
for i in range(201):
    nested = [nested]
try:
    print(len(json.dumps(nested)))
except RecursionError as e:
    print("RecursionError:", e)
