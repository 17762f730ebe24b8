# Huffman coding with canonical codes, a bit writer and a table-driven bit reader, plus an
# LZ77-style back-reference pass: the shape of a deflate decoder.
import heapq
from collections import Counter

class BitWriter:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.n = 0
    def write(self, value, nbits):
        for i in range(nbits - 1, -1, -1):
            self.acc = (self.acc << 1) | ((value >> i) & 1)
            self.n += 1
            if self.n == 8:
                self.out.append(self.acc)
                self.acc = self.n = 0
    def finish(self):
        if self.n:
            self.out.append(self.acc << (8 - self.n))
        return bytes(self.out)

class BitReader:
    def __init__(self, data):
        self.data = data
        self.pos = 0
    def bit(self):
        byte = self.data[self.pos >> 3]
        b = (byte >> (7 - (self.pos & 7))) & 1
        self.pos += 1
        return b

def code_lengths(freq):
    heap = [(f, i, (sym,)) for i, (sym, f) in enumerate(sorted(freq.items()))]
    heapq.heapify(heap)
    lengths = {sym: 0 for sym in freq}
    if len(heap) == 1:
        return {heap[0][2][0]: 1}
    tie = len(heap)
    while len(heap) > 1:
        f1, _, a = heapq.heappop(heap)
        f2, _, b = heapq.heappop(heap)
        for s in a + b:
            lengths[s] += 1
        heapq.heappush(heap, (f1 + f2, tie, a + b))
        tie += 1
    return lengths

def canonical(lengths):
    code = 0
    codes = {}
    prev = 0
    for sym, ln in sorted(lengths.items(), key=lambda kv: (kv[1], kv[0])):
        code <<= (ln - prev)
        codes[sym] = (code, ln)
        code += 1
        prev = ln
    return codes

def lz_tokens(data, window=255):
    i, out = 0, []
    while i < len(data):
        best_len = best_off = 0
        start = max(0, i - window)
        for j in range(start, i):
            k = 0
            while k < 18 and i + k < len(data) and data[j + k] == data[i + k]:
                k += 1
            if k > best_len:
                best_len, best_off = k, i - j
        if best_len >= 3:
            out.append((256 + best_len, best_off))
            i += best_len
        else:
            out.append((data[i], None))
            i += 1
    return out

def encode(data):
    toks = lz_tokens(data)
    freq = Counter(t for t, _ in toks)
    freq[512] = 1  # end of block
    codes = canonical(code_lengths(freq))
    w = BitWriter()
    for sym, off in toks:
        c, n = codes[sym]
        w.write(c, n)
        if off is not None:
            w.write(off, 8)
    c, n = codes[512]
    w.write(c, n)
    return codes, w.finish()

def decode(codes, blob):
    table = {(n, c): sym for sym, (c, n) in codes.items()}
    r = BitReader(blob)
    out = bytearray()
    while True:
        c = n = 0
        while (n, c) not in table:
            c = (c << 1) | r.bit()
            n += 1
        sym = table[(n, c)]
        if sym == 512:
            return bytes(out)
        if sym < 256:
            out.append(sym)
        else:
            off = 0
            for _ in range(8):
                off = (off << 1) | r.bit()
            for _ in range(sym - 256):
                out.append(out[-off])

text = ("the quick brown fox jumps over the lazy dog; " * 20 +
        "pack my box with five dozen liquor jugs. " * 15 +
        "".join(chr(97 + (i * i) % 26) for i in range(400))).encode()
codes, blob = encode(text)
back = decode(codes, blob)
print(len(text), len(blob), back == text, len(codes))
print(sorted((n, s) for s, (c, n) in codes.items())[:8])
print(sum(blob) % 65521, blob[:16].hex())
