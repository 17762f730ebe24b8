# json throughput: dumps and loads of a 20 MB document of objects, arrays, integers, floats,
# ASCII and Chinese texts, compact and indented, two rounds each way.
import json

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
total = 0
for round in range(2):
    text = json.dumps(document, ensure_ascii=False)
    total += len(text)
    back = json.loads(text)
    total += len(back["records"])
    ascii_text = json.dumps(document, indent=2)
    total += len(ascii_text)
    total += len(json.loads(ascii_text)["records"])
print(total, len(text.encode("utf-8")), back["records"][12345]["label"])
