# CPython reference: the same "video" lines built with base64.b64encode and json.dumps.
import base64
import json
import sys
import time

count = int(sys.argv[1]) if len(sys.argv) > 1 else 300
frame = bytes(640 * 480 * 3)
start = time.process_time()
for i in range(count):
    line = json.dumps({"kind": "video", "form": "main_form", "object": "cam", "w": 640, "h": 480,
                       "format": "bgr", "data": base64.b64encode(frame).decode("ascii")},
                      separators=(",", ":"))
    sys.stdout.write(line + "\n")
sys.stdout.flush()
sys.stderr.write("%.6f\n" % ((time.process_time() - start) / count))
