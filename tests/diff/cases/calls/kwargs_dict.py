# The **kwargs dict a call makes: keys in call order, found by equal texts made at run time
# (Chinese names too), a fresh dict per call that the callee may change, passed on with ** and
# merged with other dicts, alongside named, keyword-only and *args parameters.
def collect(a, *args, flag=False, **kwargs):
    return a, args, flag, kwargs


def change(**kwargs):
    kwargs["added"] = len(kwargs)
    kwargs.pop("温度", None)
    return kwargs


def forward(*args, **kwargs):
    return collect(*args, **kwargs)


made = "".join(["压", "力"])
for call in (lambda: collect(1, 温度=20, 压力=1.5, 流量=3), lambda: collect(1, 2, flag=True, z=1, y=2, x=3),
             lambda: forward(0, 1, 2, 名称="泵", flag=1), lambda: forward(a=5, extra=None)):
    a, args, flag, kw = call()
    print(a, args, flag, kw, list(kw), [k in kw for k in ("温度", made, "x", "flag")])
    print({k: v for k, v in kw.items()}, {**kw, made: "merged"}, dict(kw, extra=1) == {**kw, "extra": 1})
seen = []
for i in range(3):
    d = change(温度=i, 压力=i * 2)
    seen.append(d)
    d["late"] = i
print(seen, seen[0] is not seen[1])
base = {"温度": 1, "压力": 2}
out = change(**base)
print(base, out, out.get(made), out.get("温度", "gone"))
keys = collect(0, 甲=1, 乙=2, 丙=3)[3]
print(sorted(keys), hash("甲") == hash(list(keys)[0]), {k: 1 for k in keys} == {"甲": 1, "乙": 1, "丙": 1})
for bad in (lambda: collect(1, 2, a=3), lambda: collect(flag=1), lambda: change(1)):
    try:
        print(bad())
    except TypeError as e:
        print("TypeError")
