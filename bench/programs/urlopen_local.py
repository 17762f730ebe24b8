# Twenty GETs of a 10 MB file from a local web server on PORT, each body read whole.
import os
import urllib.request

url = "http://127.0.0.1:%d/blob" % int(os.environ["PORT"])
total = 0
for _ in range(20):
    with urllib.request.urlopen(url) as resp:
        body = resp.read()
        total += len(body)
        status = resp.status
print(status, total)
