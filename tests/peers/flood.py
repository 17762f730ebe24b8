#!/usr/bin/python3
"""Flooding peers on 127.0.0.1 for the flood tests (python3 standard library only).

    flood.py mqtt [options]   an MQTT 3.1.1 server: answers CONNECT and SUBSCRIBE, then sends
                              QoS 0 PUBLISH packets on plant/flood as fast as the connection
                              takes them
    flood.py udp [options]    a UDP peer: waits for one datagram, then sends datagrams back to
                              its sender as fast as it can

Options: --wait-for FILE holds the flood until FILE exists; --for S ends it after S seconds
(the connection stays); --lifetime S ends the peer (60).
Prints its port as the first line, "FLOODING" when the flood begins, "SENT n" (messages sent so
far) every second, and "DONE n" when the flood is over. Ends on SIGTERM or after --lifetime.
"""
import os
import argparse
import socket
import sys
import threading
import time

from plc_peer import end_after, read_exact, serve_tcp

SENT = [0]
ARGS = None


def hold():
    """Waits for --wait-for; the flood's end time."""
    while ARGS.wait_for and not os.path.exists(ARGS.wait_for):
        time.sleep(0.02)
    print("FLOODING", flush=True)
    return time.monotonic() + ARGS.duration


def done():
    print("DONE %d" % SENT[0], flush=True)
    while True:
        time.sleep(1)


def report():
    while True:
        time.sleep(1)
        print("SENT %d" % SENT[0], flush=True)


def read_packet(conn):
    first = read_exact(conn, 1)[0]
    length, shift = 0, 0
    for _ in range(4):
        b = read_exact(conn, 1)[0]
        length |= (b & 0x7F) << shift
        shift += 7
        if not b & 0x80:
            break
    return first, read_exact(conn, length)


def publish(topic, payload):
    body = len(topic).to_bytes(2, "big") + topic + payload
    return bytes([0x30, len(body)]) + body


def mqtt_handle(conn):
    try:
        first, _ = read_packet(conn)
        if first != 0x10:
            return
        conn.sendall(b"\x20\x02\x00\x00")
        first, body = read_packet(conn)
        if first != 0x82:
            return
        conn.sendall(b"\x90\x03" + body[:2] + b"\x00")
        # Many packets a write, each with its own number, so that the client has work per message.
        end = hold()
        n = 0
        while time.monotonic() < end:
            block = b"".join(publish(b"plant/flood", b"%d" % (n + i)) for i in range(2000))
            conn.sendall(block)
            n += 2000
            SENT[0] = n
        done()
    except (EOFError, OSError):
        return


def udp_flood():
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    print(sock.getsockname()[1], flush=True)
    _, sender = sock.recvfrom(65536)
    end = hold()
    n = 0
    while n % 1000 or time.monotonic() < end:
        try:
            sock.sendto(b"%d" % n, sender)
            n += 1
            if n % 1000 == 0:
                SENT[0] = n
        except OSError:
            time.sleep(0.001)  # the receiver's buffer is full or it is gone for a moment
    SENT[0] = n
    done()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("kind", choices=["mqtt", "udp"])
    parser.add_argument("--lifetime", type=float, default=60)
    parser.add_argument("--wait-for", default="")
    parser.add_argument("--for", dest="duration", type=float, default=3600)
    global ARGS
    ARGS = parser.parse_args()
    end_after(ARGS.lifetime)
    threading.Thread(target=report, daemon=True).start()
    if ARGS.kind == "mqtt":
        serve_tcp(0, mqtt_handle)
    else:
        udp_flood()


if __name__ == "__main__":
    sys.exit(main())
