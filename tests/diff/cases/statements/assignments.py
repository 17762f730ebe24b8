a = b = c = 7
a += 1
b -= 2
c *= 3
print(a, b, c)
x, y = [1, 2]
x, y = y, x
print(x, y)
[p, (q, r)] = (3, (4, 5))
print(p, q, r)
s = "ab"
s += "c"
s *= 2
print(s)
n = 17
n //= 5
n **= 2
n %= 7
n <<= 3
n |= 1
n ^= 2
n &= 0x3F
print(n)
f = 1.5
f /= 2
print(f)
items = [1]
items += [2, 3]
alias = items
alias += [4]
print(items, alias is items)
