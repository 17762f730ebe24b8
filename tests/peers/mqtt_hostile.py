#!/usr/bin/python3
"""A hostile MQTT 3.1.1 broker on 127.0.0.1 for the MqttClient tests, written from the published
packet layouts (python3 standard library only).

    mqtt_hostile.py --port P [--connack HEX] [--suback CODES] [--send HEX ...] [--lifetime S]

For every connection: reads the CONNECT and answers with the bytes of --connack (default the
accepting 20 02 00 00). Then answers each SUBSCRIBE with a SUBACK carrying its packet identifier
and the return codes CODES ("0,0x80": one per topic in the order the connection subscribed
them, the last repeated; default the QoS asked),
and after the first SUBACK (or at once when --send-now is given) writes every --send packet (hex,
spaces allowed) in order. Prints the port it listens on as its first line, then "REQ <hex>" for
every packet received. Ends on SIGTERM or after --lifetime seconds (60).
"""
import argparse
import struct
import sys

from plc_peer import end_after, read_exact, serve_tcp

ARGS = None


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


def suback(body, seen):
    """The SUBACK to a SUBSCRIBE; `seen` counts the topics this connection subscribed before."""
    packet_id = body[:2]
    asked, at = [], 2
    while at + 2 <= len(body):
        n = struct.unpack(">H", body[at:at + 2])[0]
        asked.append(body[at + 2 + n])
        at += 3 + n
    if ARGS.suback:
        codes = [int(c, 0) for c in ARGS.suback.split(",")]
        out = bytes(codes[min(seen + i, len(codes) - 1)] for i in range(len(asked)))
    else:
        out = bytes(asked)
    payload = packet_id + out
    return bytes([0x90, len(payload)]) + payload


def send_script(conn):
    for packet in ARGS.send:
        conn.sendall(bytes.fromhex(packet.replace(" ", "")))


def handle(conn):
    try:
        first, body = read_packet(conn)
        print("REQ %02x%s" % (first, body.hex()), flush=True)
        if first != 0x10:
            return
        conn.sendall(bytes.fromhex(ARGS.connack.replace(" ", "")))
        if ARGS.send_now:
            send_script(conn)
        sent = ARGS.send_now
        topics = 0
        while True:
            first, body = read_packet(conn)
            print("REQ %02x%s" % (first, body.hex()), flush=True)
            if first == 0x82:
                answer = suback(body, topics)
                topics += len(answer) - 4
                conn.sendall(answer)
                if not sent:
                    send_script(conn)
                    sent = True
            elif first == 0xC0:
                conn.sendall(b"\xd0\x00")
    except (EOFError, OSError, IndexError, struct.error):
        return


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--connack", default="20 02 00 00")
    parser.add_argument("--suback", default="")
    parser.add_argument("--send", action="append", default=[])
    parser.add_argument("--send-now", action="store_true")
    parser.add_argument("--lifetime", type=float, default=60)
    ARGS = parser.parse_args()
    end_after(ARGS.lifetime)
    serve_tcp(ARGS.port, handle)


if __name__ == "__main__":
    sys.exit(main())
