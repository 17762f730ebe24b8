"""What the PLC fakes of the VeskBus tests share (python3 standard library only): exact reads,
"KEY=VALUE,..." option lists, the TCP listener that serves each connection on a thread of its
own, and the end on SIGTERM or after a lifetime."""
import os
import signal
import socket
import sys
import threading


def read_exact(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return data


def pairs(text):
    """(KEY, VALUE) of every item of "KEY=VALUE,...", the key stripped, the value a number in
    any base Python reads ("12", "0x41AC")."""
    for item in filter(None, text.split(",")):
        key, value = item.split("=", 1)
        yield key.strip(), int(value, 0)


def end_after(lifetime):
    """Ends the process on SIGTERM or after `lifetime` seconds, whatever its threads do."""
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    timer = threading.Timer(lifetime, lambda: os._exit(0))
    timer.daemon = True
    timer.start()


def serve_tcp(port, handle):
    """Listens on 127.0.0.1:`port` (0: a free one), prints the port as the first line, and runs
    handle(conn) for every connection on a thread of its own (no-delay on); never returns."""
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", port))
    server.listen(8)
    print(server.getsockname()[1], flush=True)
    while True:
        conn, _ = server.accept()
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        threading.Thread(target=serve_connection, args=(handle, conn), daemon=True).start()


def serve_connection(handle, conn):
    with conn:
        handle(conn)
