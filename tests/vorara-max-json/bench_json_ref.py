# CPython's C json on the document of bench/programs/json_rw.py: writes the compact text to the
# file named by the first argument, then prints "name nanoseconds" for each operation (best of
# three).
import json
import sys
import time

records = []
for i in range(84000):
    records.append({
        "id": i,
        "tag": "Tank-%05d" % i,
        "label": "温度传感器" + str(i % 97) + "号",
        "level": i * 0.25 + 0.125,
        "ok": i % 3 == 0,
        "alarm": None,
        "history": [i, i + 1, -i, i * 1000003, 2.5, 1e-3],
        "meta": {"unit": "°C", "line": "A-" + str(i % 7), "note": "正常运行"},
    })
document = {"station": "泵站", "records": records}
text = json.dumps(document, ensure_ascii=False)
with open(sys.argv[1], "w", encoding="utf-8") as f:
    f.write(text)


def best(fn):
    times = []
    for _ in range(3):
        start = time.perf_counter_ns()
        fn()
        times.append(time.perf_counter_ns() - start)
    return min(times)


print("dumps", best(lambda: json.dumps(document, ensure_ascii=False)))
print("dumps_indent_ascii", best(lambda: json.dumps(document, indent=2)))
print("loads", best(lambda: json.loads(text)))
