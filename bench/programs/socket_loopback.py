# 100 MB each way over loopback TCP in 64 KiB pieces: sendall to a sink peer on PORT, then
# recv from a source peer on PORT + 1.
import os
import socket

port = int(os.environ["PORT"])
total = 100 * 1024 * 1024
chunk = bytes(65536)
s = socket.create_connection(("127.0.0.1", port))
sent = 0
while sent < total:
    s.sendall(chunk)
    sent += len(chunk)
s.close()
r = socket.create_connection(("127.0.0.1", port + 1))
got = 0
while got < total:
    piece = r.recv(65536)
    if not piece:
        break
    got += len(piece)
r.close()
print(sent, got >= total)
