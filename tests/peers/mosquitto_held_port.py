#!/usr/bin/python3
"""mosquitto on a port of 127.0.0.1 held for it, for the shell tests.

    mosquitto_held_port.py DIR

mosquitto takes no port 0, so a socket bound with SO_REUSEADDR that never listens holds a port
the system picked: the broker inherits it (this process becomes the broker) and binds the same
port with SO_REUSEADDR of its own, while no other process can take the port. The port is written
whole to DIR/port before the broker starts; its configuration is DIR/mosquitto.conf and its log
goes to this process's output. Started as root it stays root, so the test's kill ends it.
"""
import os
import socket
import sys

folder = sys.argv[1]
held = socket.socket()
held.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
held.bind(("127.0.0.1", 0))
held.set_inheritable(True)
port = held.getsockname()[1]
conf = os.path.join(folder, "mosquitto.conf")
with open(conf, "w") as f:
    f.write(f"listener {port} 127.0.0.1\nallow_anonymous true\n")
    if os.geteuid() == 0:
        f.write("user root\n")
with open(os.path.join(folder, "port.tmp"), "w") as f:
    f.write(f"{port}\n")
os.rename(os.path.join(folder, "port.tmp"), os.path.join(folder, "port"))
sys.stdout.flush()
os.execvp("mosquitto", ["mosquitto", "-c", conf])
