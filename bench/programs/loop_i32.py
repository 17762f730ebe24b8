# A counted loop over i32 locals: a running checksum kept below 2**31.
from vorara import i32


def checksum(n: i32) -> i32:
    s: i32 = 0
    i: i32 = 0
    while i < n:
        s = (s * 31 + i) % 1000003
        i += 1
    return s


print(checksum(8000000))
