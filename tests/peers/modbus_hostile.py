#!/usr/bin/python3
"""A Modbus TCP slave on 127.0.0.1 that answers every request in one hostile way, written from
the published MBAP framing (python3 standard library only).

    modbus_hostile.py --port P --answer WAY [--trickle MS] [--lifetime S]

Register reads (0x03, 0x04) answer value 100 + i for register i, bit reads (0x01, 0x02) all
ones, writes (0x05, 0x06, 0x10) echo what a slave echoes, each then spoilt as WAY says:

    good            the proper answer
    other-id        the transaction identifier plus one
    other-unit      the unit identifier plus one
    other-protocol  protocol identifier 1
    long            250 data bytes whatever the quantity (the byte count says 250)
    count           the proper data, but a byte count of one less
    declared        a byte count of 250 before the first data byte only
    trailing        the proper answer followed by two bytes more in the same frame
    write-echo      a write answered with another address
    silent          no answer at all

With --trickle the answer's bytes are sent one at a time, MS milliseconds apart.

Prints the port it listens on as its first line, then "REQ <hex>" per request and "CLOSED"
when a client closes its connection. Ends on SIGTERM or after --lifetime seconds (120).
"""
import argparse
import struct
import sys
import time

from plc_peer import end_after, read_exact, serve_tcp

ARGS = None


def proper(pdu):
    code = pdu[0]
    if code in (0x01, 0x02, 0x03, 0x04):
        _, quantity = struct.unpack(">HH", pdu[1:5])
        if code >= 0x03:
            data = b"".join(struct.pack(">H", 100 + i) for i in range(quantity))
        else:
            data = b"\xff" * ((quantity + 7) // 8)
        return bytes([code, len(data)]) + data
    if code in (0x05, 0x06):
        return pdu[:5]
    if code == 0x10:
        return pdu[:5]
    return bytes([code | 0x80, 1])


def spoil(pdu, answer):
    way = ARGS.answer
    if way == "long" and pdu[0] <= 0x04:
        return bytes([pdu[0], 250]) + bytes(250)
    if way == "declared" and pdu[0] <= 0x04:
        return bytes([answer[0], 250]) + answer[2:3]
    if way == "count" and pdu[0] <= 0x04:
        return bytes([answer[0], answer[1] - 1]) + answer[2:]
    if way == "trailing":
        return answer + b"\x00\x00"
    if way == "write-echo" and pdu[0] in (0x05, 0x06, 0x10):
        return answer[:1] + struct.pack(">H", (struct.unpack(">H", answer[1:3])[0] + 1) & 0xFFFF) + answer[3:]
    return answer


def handle(conn):
    try:
        while True:
            head = read_exact(conn, 7)
            tid, protocol, length, unit = struct.unpack(">HHHB", head)
            if length < 2 or length > 260:
                return
            pdu = read_exact(conn, length - 1)
            print("REQ " + (head + pdu).hex(), flush=True)
            if ARGS.answer == "silent":
                continue
            answer = spoil(pdu, proper(pdu))
            if ARGS.answer == "other-id":
                tid = (tid + 1) & 0xFFFF
            if ARGS.answer == "other-unit":
                unit = (unit + 1) & 0xFF
            if ARGS.answer == "other-protocol":
                protocol = 1
            frame = struct.pack(">HHHB", tid, protocol, len(answer) + 1, unit) + answer
            if ARGS.trickle <= 0:
                conn.sendall(frame)
                continue
            for i in range(len(frame)):
                time.sleep(ARGS.trickle / 1000)
                conn.sendall(frame[i:i + 1])
    except EOFError:
        print("CLOSED", flush=True)
    except (OSError, struct.error):
        return


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--answer", default="good")
    parser.add_argument("--trickle", type=float, default=0)
    parser.add_argument("--lifetime", type=float, default=120)
    ARGS = parser.parse_args()
    end_after(ARGS.lifetime)
    serve_tcp(ARGS.port, handle)


if __name__ == "__main__":
    sys.exit(main())
