# heapq and bisect: heap order under pushes and pops, heapify, nlargest; bisect positions and insort.
import heapq
import bisect

h = []
for v in [5, 1, 8, 3, 9, 2, 7]:
    heapq.heappush(h, v)
print([heapq.heappop(h) for _ in range(len(h))])
data = [9, 4, 7, 1, 3, 8]
heapq.heapify(data)
print(data[0], heapq.heappushpop(data, 0), heapq.heapreplace(data, 10), sorted(data))
print(heapq.nlargest(2, [3, 9, 1, 7]), heapq.nsmallest(2, [3, 9, 1, 7]), list(heapq.merge([1, 4], [2, 3])))
tasks = []
heapq.heappush(tasks, (2, "b"))
heapq.heappush(tasks, (1, "a"))
print(heapq.heappop(tasks))
try:
    heapq.heappop([])
except IndexError:
    print("empty")
a = [1, 2, 2, 2, 5]
print(bisect.bisect_left(a, 2), bisect.bisect_right(a, 2), bisect.bisect(a, 0), bisect.bisect(a, 9))
bisect.insort(a, 3)
bisect.insort_left(a, 2)
print(a, bisect.bisect_left([(1, "x"), (4, "y")], 3, key=lambda p: p[0]))
