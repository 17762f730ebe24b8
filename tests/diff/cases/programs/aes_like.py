# A small block cipher in the style of AES: S-box, shift rows, mix columns over GF(2^8).
def xtime(a):
    a <<= 1
    return (a ^ 0x1B) & 0xFF if a & 0x100 else a

def gmul(a, b):
    r = 0
    while b:
        if b & 1:
            r ^= a
        a = xtime(a)
        b >>= 1
    return r

def make_sbox():
    inv = [0] * 256
    for i in range(1, 256):
        for j in range(1, 256):
            if gmul(i, j) == 1:
                inv[i] = j
                break
    sbox = []
    for i in range(256):
        b = inv[i]
        s = b
        for _ in range(4):
            b = ((b << 1) | (b >> 7)) & 0xFF
            s ^= b
        sbox.append(s ^ 0x63)
    return sbox

SBOX = make_sbox()
INV = [0] * 256
for i, v in enumerate(SBOX):
    INV[v] = i

class Cipher:
    def __init__(self, key: bytes, rounds: int = 10):
        self.rounds = rounds
        self.keys = []
        k = list(key)
        for r in range(rounds + 1):
            self.keys.append(k[:])
            t = [SBOX[x] for x in k[-4:]]
            t = t[1:] + t[:1]
            t[0] ^= (1 << r) & 0xFF
            nk = []
            for i in range(16):
                prev = t[i % 4] if i < 4 else nk[i - 4]
                nk.append(k[i] ^ prev)
            k = nk

    @staticmethod
    def mix(col):
        a0, a1, a2, a3 = col
        return [gmul(a0, 2) ^ gmul(a1, 3) ^ a2 ^ a3,
                a0 ^ gmul(a1, 2) ^ gmul(a2, 3) ^ a3,
                a0 ^ a1 ^ gmul(a2, 2) ^ gmul(a3, 3),
                gmul(a0, 3) ^ a1 ^ a2 ^ gmul(a3, 2)]

    def encrypt_block(self, block):
        s = [b ^ k for b, k in zip(block, self.keys[0])]
        for r in range(1, self.rounds + 1):
            s = [SBOX[b] for b in s]
            s = [s[(i + 4 * (i % 4)) % 16] for i in range(16)]
            if r != self.rounds:
                out = []
                for c in range(4):
                    out.extend(self.mix(s[4 * c:4 * c + 4]))
                s = out
            s = [b ^ k for b, k in zip(s, self.keys[r])]
        return bytes(s)

    def encrypt(self, data: bytes) -> bytes:
        pad = 16 - len(data) % 16
        data = data + bytes([pad]) * pad
        out = bytearray()
        prev = bytes(16)
        for i in range(0, len(data), 16):
            blk = bytes(a ^ b for a, b in zip(data[i:i + 16], prev))
            prev = self.encrypt_block(blk)
            out += prev
        return bytes(out)

c = Cipher(bytes(range(16)))
msg = ("温度传感器 %d 报警; " * 40 % tuple(range(40))).encode("utf-8")
ct = b""
for _ in range(6):
    ct = c.encrypt(msg + ct[:16])
print(len(ct), ct[:16].hex(), sum(ct) % 65521)
