#!/usr/bin/python3
"""A small S7 PLC on 127.0.0.1 for the VeskBus tests, written from the published framing:
TPKT (RFC 1006) around COTP class 0 around S7 jobs (python3 standard library only).

    s7_fake.py --port P [--pdu N] [--db1 "OFFSET=BYTE,..."] [--tpkt-version V]
               [--return-code C] [--hostile WAY] [--lifetime S]

Answers a COTP CR with CC, Setup Communication with the PDU size N (default 480), and Read Var /
Write Var of one or more S7ANY items on data block 1 (64 KiB, bytes from --db1) and the M, I and
Q areas; other blocks answer return code 0x0A. --tpkt-version puts V in the version byte of every
reply; --return-code answers every item with C. A write whose data length disagrees with its
item is refused with return code 0x07. --hostile spoils every Read Var answer: "other-ref" answers
with the next PDU reference, "items" claims one item more than it carries, "long" answers each
item with 250 bytes whatever was asked (--pdu 0 agrees to a PDU of no bytes). Prints the port it listens on as its first line, then one
line "REQ <hex>" per TPKT payload received. Ends on SIGTERM or after --lifetime seconds (120).
"""
import argparse
import struct
import sys
import threading

from plc_peer import end_after, pairs, read_exact, serve_tcp

ARGS = None
MEMORY = {}
LOCK = threading.Lock()


def area_memory(area, db):
    key = (area, db if area == 0x84 else 0)
    if area == 0x84 and db != 1:
        return None
    return MEMORY.setdefault(key, bytearray(65536))


def tpkt(payload):
    return bytes([ARGS.tpkt_version, 0]) + struct.pack(">H", len(payload) + 4) + payload


def ack_data(pdu_ref, params, data):
    header = struct.pack(">BBHHHHBB", 0x32, 0x03, 0, pdu_ref, len(params), len(data), 0, 0)
    return b"\x02\xf0\x80" + header + params + data


def parse_items(params, count):
    items, pos = [], 2
    for _ in range(count):
        spec = params[pos:pos + 12]
        if len(spec) < 12 or spec[0] != 0x12 or spec[1] != 0x0A or spec[2] != 0x10:
            raise ValueError("bad item")
        transport, n, db, area = spec[3], struct.unpack(">H", spec[4:6])[0], \
            struct.unpack(">H", spec[6:8])[0], spec[8]
        address = (spec[9] << 16) | (spec[10] << 8) | spec[11]
        items.append((transport, n, db, area, address))
        pos += 12
    return items


def read_var(pdu_ref, items):
    data = b""
    for i, (transport, n, db, area, address) in enumerate(items):
        mem = area_memory(area, db)
        code = ARGS.return_code if ARGS.return_code is not None else (0xFF if mem is not None else 0x0A)
        if code != 0xFF:
            part = bytes([code, 0, 0, 0])
        elif transport == 0x01:
            byte, bit = address >> 3, address & 7
            part = bytes([0xFF, 0x03, 0, 1, (mem[byte] >> bit) & 1])
        else:
            start = address >> 3
            value = bytes(mem[start:start + n])
            if ARGS.hostile == "long":
                value = bytes(250)
            part = bytes([0xFF, 0x04]) + struct.pack(">H", len(value) * 8) + value
        if i + 1 < len(items) and len(part) % 2:
            part += b"\x00"
        data += part
    if ARGS.hostile == "other-ref":
        pdu_ref = (pdu_ref + 1) & 0xFFFF
    count = len(items) + (1 if ARGS.hostile == "items" else 0)
    return ack_data(pdu_ref, bytes([0x04, count]), data)


def write_var(pdu_ref, items, data):
    codes, pos = b"", 0
    for transport, n, db, area, address in items:
        head = data[pos:pos + 4]
        size_code, length = head[1], struct.unpack(">H", head[2:4])[0]
        nbytes = length if size_code in (0x03, 0x09) else (length + 7) // 8
        value = data[pos + 4:pos + 4 + nbytes]
        pos += 4 + nbytes + (nbytes % 2)
        mem = area_memory(area, db)
        if ARGS.return_code is not None:
            codes += bytes([ARGS.return_code])
        elif mem is None:
            codes += b"\x0a"
        elif transport == 0x01:
            if size_code != 0x03 or length != 1 or len(value) != 1:
                codes += b"\x07"
                continue
            byte, bit = address >> 3, address & 7
            mem[byte] = (mem[byte] | (1 << bit)) if value[0] else (mem[byte] & ~(1 << bit))
            codes += b"\xff"
        else:
            if size_code != 0x04 or len(value) != n or length != n * 8:
                codes += b"\x07"
                continue
            start = address >> 3
            mem[start:start + n] = value
            codes += b"\xff"
    return ack_data(pdu_ref, bytes([0x05, len(items)]), codes)


def answer(payload):
    if len(payload) >= 2 and payload[1] == 0xE0:
        params = payload[7:]
        return bytes([6 + len(params), 0xD0]) + payload[4:6] + b"\x00\x01\x00" + params
    if len(payload) < 3 or payload[1] != 0xF0:
        return None
    s7 = payload[3:]
    if len(s7) < 10 or s7[0] != 0x32 or s7[1] != 0x01:
        return None
    pdu_ref, plen, dlen = struct.unpack(">HHH", s7[4:10])
    params, data = s7[10:10 + plen], s7[10 + plen:10 + plen + dlen]
    if not params:
        return None
    if params[0] == 0xF0:
        return ack_data(pdu_ref, bytes([0xF0, 0, 0, 1, 0, 1]) + struct.pack(">H", ARGS.pdu), b"")
    items = parse_items(params, params[1])
    with LOCK:
        if params[0] == 0x04:
            return read_var(pdu_ref, items)
        if params[0] == 0x05:
            return write_var(pdu_ref, items, data)
    return None


def handle(conn):
    try:
        while True:
            head = read_exact(conn, 4)
            length = struct.unpack(">H", head[2:4])[0]
            if head[0] != 3 or length < 7:
                return
            payload = read_exact(conn, length - 4)
            print("REQ " + payload.hex(), flush=True)
            reply = answer(payload)
            if reply is None:
                return
            conn.sendall(tpkt(reply))
    except (EOFError, OSError, ValueError, IndexError, struct.error):
        return


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--pdu", type=int, default=480)
    parser.add_argument("--db1", default="")
    parser.add_argument("--tpkt-version", type=lambda v: int(v, 0), default=3)
    parser.add_argument("--return-code", type=lambda v: int(v, 0), default=None)
    parser.add_argument("--hostile", default="")
    parser.add_argument("--lifetime", type=float, default=120)
    ARGS = parser.parse_args()
    db1 = area_memory(0x84, 1)
    for offset, value in pairs(ARGS.db1):
        db1[int(offset, 0)] = value & 0xFF
    end_after(ARGS.lifetime)
    serve_tcp(ARGS.port, handle)


if __name__ == "__main__":
    sys.exit(main())
