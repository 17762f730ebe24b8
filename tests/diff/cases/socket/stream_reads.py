# Stream reads over loopback TCP: a read returns what has arrived, at most bufsize bytes, and
# never waits for more once something is there; b"" at the end of the stream; a non-blocking
# or timed read with nothing pending fails as the socket's mode says.
import socket

srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
srv.bind(("127.0.0.1", 0))
srv.listen(1)
c = socket.create_connection(srv.getsockname())
a, _ = srv.accept()

# Parts of one write, and a read larger than what waits.
c.sendall(b"0123456789")
print(a.recv(4), a.recv(3), a.recv(100))

# Several writes wait together: one large read takes them all, in order.
for piece in [b"ab", b"cd", b"ef"]:
    c.sendall(piece)
got = b""
while len(got) < 6:
    got += a.recv(65536)
print(got)

# A large block read in pieces of different sizes comes back whole and unchanged.
block = bytes(range(256)) * 200
c.sendall(block)
parts = []
total = 0
sizes = [1, 7, 4096, 65536, 100000, 3]
k = 0
while total < len(block):
    p = a.recv(sizes[k % len(sizes)])
    k += 1
    assert 0 < len(p) <= sizes[(k - 1) % len(sizes)]
    parts.append(p)
    total += len(p)
print(total, b"".join(parts) == block, type(parts[0]).__name__)

# bufsize 0 and a bufsize far beyond what waits.
c.sendall(b"xyz")
print(a.recv(0), a.recv(2**20))

# Nothing pending: a non-blocking read and a timed read.
a.setblocking(False)
try:
    a.recv(10)
except BlockingIOError:
    print("BlockingIOError")
a.settimeout(0.05)
try:
    a.recv(10)
except TimeoutError as e:
    print("TimeoutError", e)
a.settimeout(None)

# End of stream: the writer shuts down after a last piece.
c.sendall(b"last")
c.shutdown(socket.SHUT_WR)
print(a.recv(2), a.recv(10), a.recv(10), a.recv(10))
c.close()
a.close()
srv.close()
try:
    a.recv(1)
except OSError as e:
    print(type(e).__name__)
