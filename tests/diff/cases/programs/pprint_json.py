# pprint and json round trips of nested plant configuration data.
import json
import pprint

def make_config(n):
    units = []
    for i in range(n):
        units.append({
            "id": "U%03d" % i,
            "名称": "泵站%d号" % i,
            "enabled": i % 3 != 0,
            "limits": {"lo": -i * 1.5, "hi": i * 2.25, "alarm": [i, i + 1, None]},
            "tags": ["t%d" % (i * k) for k in range(i % 5)],
            "ratio": i / 7,
            "nested": [[j, {"k": j * i}] for j in range(i % 3)],
        })
    return {"site": "北厂", "version": 3, "units": units, "empty": {}, "none": None}

cfg = make_config(60)
text = json.dumps(cfg, ensure_ascii=False, indent=2)
back = json.loads(text)
print(back == cfg, len(text))
compact = json.dumps(cfg)
print(len(compact), json.loads(compact) == cfg)
print(json.dumps(cfg["units"][4], sort_keys=True))
for _ in range(30):
    cfg2 = json.loads(json.dumps(cfg))
print(cfg2 == cfg)
print(pprint.pformat(cfg["units"][:3], width=60))
pprint.pprint({"b": list(range(30)), "a": ("x" * 10,) * 5, "c": {3: 4, 1: 2}}, width=50)
print(pprint.pformat(cfg, depth=2, width=70)[:300])
s = pprint.pformat(cfg)
print(len(s), s.count("\n"))
print(json.dumps([1.0, 1e300, -0.0, 1/3, 10**20, "\u2028\n\t\"q\""]))
