# hex, oct, bin, chr and ord.
print(hex(0), hex(255), hex(-255), hex(2**64), hex(True), hex(-1))
print(oct(0), oct(8), oct(-8), oct(2**40), bin(0), bin(5), bin(-5), bin(2**20))
print(chr(65), chr(0x4E2D), chr(0x10FFFF) == "\U0010FFFF", chr(True) == "\x01")
print(ord("a"), ord("中"), ord("\U0001F600"), ord("\n"))
print(str(), str(12), str(1.5), repr("a'b"), repr([1, "x"]), format(255, "x"), format(3.5))
