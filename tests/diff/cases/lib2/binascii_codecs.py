# Hex, base64, quoted-printable and the checksums; the module's own Error class.
import binascii

print(binascii.hexlify(b"\x00\xffab"), binascii.b2a_hex(b"xyz"))
print(binascii.hexlify(b"\x01\x02\x03\x04", "-"), binascii.hexlify(b"\x01\x02\x03\x04", b":", 2))
print(binascii.unhexlify(b"00ff6162"), binascii.a2b_hex("DEADbeef"))
print(binascii.b2a_base64(b"hello world"), binascii.b2a_base64(b"", newline=False))
print(binascii.b2a_base64(b"\xff\xfe", newline=False))
print(binascii.a2b_base64(b"aGVsbG8gd29ybGQ=\n"), binascii.a2b_base64("aGk="))
# Characters outside the alphabet are skipped unless strict_mode asks otherwise.
print(binascii.a2b_base64(b"aG Vs\nbG8*="), binascii.a2b_base64(b"aGk=trailing"))
print(binascii.crc32(b"hello"), binascii.crc32(b" world", binascii.crc32(b"hello")))
print(binascii.crc32(b"hello world"), binascii.crc_hqx(b"123456789", 0xFFFF),
      binascii.crc_hqx(b"", 7))
print(binascii.b2a_qp(b"a=b \xe9\nline"), binascii.a2b_qp(b"a=3Db=20=E9=\nx"))
print(issubclass(binascii.Error, ValueError), binascii.Error.__name__)
for bad in [lambda: binascii.unhexlify(b"abc"), lambda: binascii.unhexlify(b"zz"),
            lambda: binascii.a2b_base64(b"abcde"), lambda: binascii.a2b_base64(b"ab"),
            lambda: binascii.a2b_base64(b"ab!c", strict_mode=True)]:
    try:
        bad()
        print("no error")
    except binascii.Error as e:
        print("binascii.Error", e)
try:
    binascii.hexlify("text")
except TypeError as e:
    print("TypeError", e)
