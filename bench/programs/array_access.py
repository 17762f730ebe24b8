# Element access on typed arrays: a 100,000-element array('d') updated in place five times,
# then an array('i') of running sums.
from array import array

a = array("d", [0.0]) * 100000
for k in range(5):
    for i in range(len(a)):
        a[i] = a[i] + i * 0.5
sums = array("i", [0]) * 100000
total = 0
for i in range(len(sums)):
    total = (total + i) % 100003
    sums[i] = total
print(sum(a), a[-1], sums[99999], len(sums))
