d = {"a": 1, "b": 2, "c": 3}
print(d.popitem(), d)
d["z"] = 9
print(d.popitem(), d.popitem(), d)
d.update(x=1)
print(d.popitem(), d.popitem(), d)
try:
    d.popitem()
except KeyError as e:
    print("KeyError", e)
{}.popitem()
