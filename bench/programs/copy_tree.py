# 10^4 deep copies of a nested settings dict.
import copy

settings = {
    "name": "line-3",
    "limits": {"temp": [0.0, 120.5], "pressure": [1.0, 9.5], "flow": (0, 400)},
    "alarms": [{"id": i, "text": "alarm " + str(i), "levels": [i, i * 2, i * 3], "on": i % 2 == 0} for i in range(12)],
    "tags": {"t" + str(i): {"unit": "bar", "scale": i * 0.1, "history": [i, i + 1]} for i in range(20)},
    "shared": None,
}
shared = [1, 2, 3]
settings["shared"] = {"a": shared, "b": shared}
count = 0
for i in range(10000):
    c = copy.deepcopy(settings)
    count += len(c["alarms"]) + len(c["tags"])
print(count, c["shared"]["a"] is c["shared"]["b"], c == settings)
