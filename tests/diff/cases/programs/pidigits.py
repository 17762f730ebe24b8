# Digits of pi from an unbounded spigot over big integers, and modular powers.
def pidigits(n):
    q, r, t, k, m, x = 1, 0, 1, 1, 3, 3
    out = []
    while len(out) < n:
        if 4 * q + r - t < m * t:
            out.append(m)
            q, r, t, k, m, x = 10 * q, 10 * (r - m * t), t, k, (10 * (3 * q + r)) // t - 10 * m, x
        else:
            q, r, t, k, m, x = q * k, (2 * q + r) * x, t * x, k + 1, (q * (7 * k + 2) + r * x) // (t * x), x + 2
    return out

d = pidigits(1500)
s = "".join(map(str, d))
for i in range(0, 100, 25):
    print(s[i:i + 25])
print(sum(d), s[-10:])
print(pow(7, 12345, 10**40), (3**2000) % 1000000007, len(str(2**10000)))
