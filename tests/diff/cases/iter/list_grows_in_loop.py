# A list appended to inside its own for loop: the loop visits the new items too.
items = [1, 2, 3]
for x in items:
    if x < 4:
        items.append(x + 10)
    print(x)
print(items)
