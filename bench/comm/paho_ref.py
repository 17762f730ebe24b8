# The paho-mqtt side of the comm benchmark (run with Debian's python3):
#   publish PORT N   N QoS 0 publishes, prints "publish NS" (nanoseconds per message)
#   deliver PORT N   N messages from one client to another, checked in order, prints "deliver NS"
#   whole PORT N     connect, N QoS 0 publishes, disconnect (timed by the caller)
import sys
import threading
import time

import paho.mqtt.client as mqtt

mode, port, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
payload = b"0123456789abcdef"


def connected(name):
    c = mqtt.Client(client_id=name)
    c.connect("127.0.0.1", port, keepalive=60)
    c.loop_start()
    return c


if mode in ("publish", "whole"):
    c = connected("ref-pub")
    t0 = time.perf_counter_ns()
    for _ in range(count):
        info = c.publish("bench/q0", payload, qos=0)
    info.wait_for_publish()
    t1 = time.perf_counter_ns()
    c.disconnect()
    c.loop_stop()
    if mode == "publish":
        print("publish", (t1 - t0) / count)
elif mode == "deliver":
    done = threading.Event()
    state = {"next": 0, "ok": True}

    def on_message(client, userdata, msg):
        if int(msg.payload) != state["next"]:
            state["ok"] = False
        state["next"] += 1
        if state["next"] == count:
            done.set()

    sub = mqtt.Client(client_id="ref-sub")
    sub.on_message = on_message
    subscribed = threading.Event()
    sub.on_subscribe = lambda *a: subscribed.set()
    sub.connect("127.0.0.1", port, keepalive=60)
    sub.loop_start()
    sub.subscribe("bench/in", qos=0)
    subscribed.wait(5)
    pub = connected("ref-feed")
    t0 = time.perf_counter_ns()
    for i in range(count):
        pub.publish("bench/in", str(i).encode(), qos=0)
    done.wait(60)
    t1 = time.perf_counter_ns()
    print("deliver", (t1 - t0) / count if state["ok"] and done.is_set() else 0)
    for c in (pub, sub):
        c.disconnect()
        c.loop_stop()
