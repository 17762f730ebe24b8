# Frames whose locals mix loop counters (raw words) and objects, entered over slots that earlier
# frames left behind: every frame size from one local up, frames with more than 64 locals (their
# later loop counters), locals deleted and read again, and deep chains whose slots fresh frames
# reuse.


def counted(n):
    total = 0
    for i in range(n):
        for j in range(i):
            total += j
    return total


def dropped(n, drop):
    kept = [n]
    for i in range(n):
        kept.append(i)
    if drop:
        del kept
    try:
        return kept
    except UnboundLocalError as e:
        return "UnboundLocalError: " + str(e)


def sizes():
    def one(a):
        return a

    def two(a):
        b = a
        return b

    def three(a):
        b = a
        c = b
        return c

    def five(a):
        b = c = d = e = a
        return [a, b, c, d, e]

    def nine(a):
        b = c = d = e = f = g = h = i = a
        for k in range(2):
            b = [b, k]
        return [c, d, e, f, g, h, i, b]

    out = []
    for x in range(3):
        out.append((one(x), two([x]), three((x,)), five(str(x)), nine({x: x})))
    return out


def wide(n, drop):
    # Seventy object locals first, then the loops' counters past the 64th local.
    v0, v1, v2, v3, v4, v5, v6, v7, v8, v9, v10, v11, v12, v13, v14, v15, v16, v17, v18, v19, v20, v21, v22, v23, v24, v25, v26, v27, v28, v29, v30, v31, v32, v33, v34, v35, v36, v37, v38, v39, v40, v41, v42, v43, v44, v45, v46, v47, v48, v49, v50, v51, v52, v53, v54, v55, v56, v57, v58, v59, v60, v61, v62, v63, v64, v65, v66, v67, v68, v69 = range(70)
    total = v0 + v69
    for i in range(n):
        for j in range(3):
            total += i * j
    last = [total, v35]
    if drop:
        del last
    try:
        return last
    except UnboundLocalError as e:
        return "UnboundLocalError: " + str(e)


def chain(k):
    if k == 0:
        return [k]
    x = chain(k - 1)
    for i in range(2):
        x = x + [i]
    return x


for n in (0, 1, 5):
    print(counted(n), dropped(n, False), dropped(n, True))
print(sizes())
for n in (0, 4):
    print(wide(n, False), wide(n, True))
print(len(chain(40)), counted(4), wide(1, False), dropped(2, True))
