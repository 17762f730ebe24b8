# pprint of nested containers: dicts of lists of tuples and dicts, with Chinese and ASCII
# strings, wrapped at several widths, with depth limits, pformat and saferepr, as
# configuration dumps and debugging output do.
import pprint

def make(n):
    data = {}
    for i in range(n):
        data["设备%03d" % i] = {
            "name": "pump-%d" % i,
            "tags": ["t%d" % j for j in range(i % 6)],
            "limits": (i * 0.5, i * 1.5, None),
            "ok": i % 3 == 0,
            "history": [{"t": j, "v": j * i % 17} for j in range(i % 4)],
        }
    return data


data = make(150)
total = 0
for width in (40, 80, 120):
    for rep in range(7):
        text = pprint.pformat(data, width=width)
        total += len(text) + text.count("\n")
total += len(pprint.pformat(data, depth=2))
total += len(pprint.saferepr(data))
total += len(pprint.pformat([list(range(i)) for i in range(60)], width=60, compact=True))
print(total)
print(pprint.pformat(data["设备007"], width=50))
