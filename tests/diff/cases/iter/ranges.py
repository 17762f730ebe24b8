# range() forwards and backwards, empty ranges and big bounds.
print(list(range(5, 0, -2)))
print(list(range(0, 5, -1)))
print(list(range(10, -10, -7)))
total = 0
for i in range(100, 0, -3):
    total += i
print(total)
for i in iter(range(2**50, 2**50 + 2)):
    print(i)
