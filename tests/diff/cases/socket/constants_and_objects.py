# Winsock numbers, the Chinese texts of wrong states, a bound stream socket already listening,
# and fileno().
import socket

print(socket.AF_INET6, socket.SOL_SOCKET, socket.SO_BROADCAST)
s = socket.socket()
try:
    s.recv(1)
except OSError as e:
    print(type(e).__name__, e)
print(s.fileno() == 3)
s.bind(("127.0.0.1", 0))
c = socket.socket()
c.settimeout(5)
try:
    c.connect(s.getsockname())
    print("bound socket accepts connections")
except OSError as e:
    print("bound socket refuses:", type(e).__name__)
c.close()
s.close()
print(s.fileno())
