"""The reference of scripts/bench hostlink_runtime: N property reads as host calls in JSON lines
over pipes to a peer written with the standard library; prints the loop's time in seconds."""
import json
import subprocess
import sys
import time

PEER = r"""
import json, sys
out = sys.stdout
for line in sys.stdin:
    m = json.loads(line)
    out.write(json.dumps({"kind": "reply", "id": m["id"], "ok": True, "value": "a"}, ensure_ascii=False) + "\n")
    out.flush()
"""


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 10000
    peer = subprocess.Popen([sys.executable, "-X", "utf8", "-B", "-c", PEER], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, text=True, encoding="utf-8", bufsize=1)
    send, receive = peer.stdin, peer.stdout
    start = time.perf_counter()
    for i in range(n):
        call = {"kind": "call", "op": "get", "form": "main_form", "object": "lbl", "prop": "text", "id": i + 1}
        send.write(json.dumps(call, ensure_ascii=False) + "\n")
        send.flush()
        reply = json.loads(receive.readline())
        if not reply["ok"]:
            raise RuntimeError(reply["error"])
        t = reply["value"]
    elapsed = time.perf_counter() - start
    send.close()
    peer.wait()
    print(f"{elapsed:.6f}")


main()
