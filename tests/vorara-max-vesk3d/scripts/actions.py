# JSON actions from script values: the reply as a dict, failures inside the reply, the values
# that have a JSON form and the TypeErrors of those that do not (nothing runs then).
import vesk3d
from _checks import caught


w = vesk3d.World3D()
print(w.dispatch_action({"action": "scene.inspect"})["ok"], w.dispatch_action())
print(w.dispatchAction('{"action": "scene.inspect"}'), w.dispatch_action(None) == w.dispatch_action())
b = w.draw_box([1, 1, 1])
# An ObjectId names its object by the packed id; tuples arrive as arrays.
print(w.dispatch_action({"action": "object.transform", "id": b, "position": (0, 3, 0)}), w.world_position(b))
made = w.dispatch_action({"action": "object.create", "kind": "sphere"})["result"]
print(made, made["id"] == made["index"] + made["generation"] * 2**32)
print(w.dispatch_action({"action": "object.transform", "index": 7, "generation": 1, "position": [0, 0, 0]}))
print(w.dispatch_action({"action": "no.such.action"})["ok"])

for bad in [{1: "a"}, {"action": 2**64}, {"action": -2**63 - 1}, {"action": {1, 2}}, {"a": b"x"},
            {"s": vesk3d.CustomShader("a", "b")}, [print], {"deep": [[vesk3d.LineBatch()]]}]:
    caught(lambda: w.dispatch_action(bad))
loop = []
loop.append(loop)
caught(lambda: w.dispatch_action({"action": "scene.inspect", "x": loop}))
print(w.alive_count())
