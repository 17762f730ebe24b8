# Queue, Event, Lock, Semaphore and Condition between tasks on the one loop.
import asyncio


async def producer(q, n):
    for i in range(n):
        await q.put(i)
        print("put", i, q.qsize())
    await q.put(None)


async def consumer(q, out):
    while True:
        item = await q.get()
        q.task_done()
        if item is None:
            return len(out)
        out.append(item * 10)
        await asyncio.sleep(0)


async def waiter(ev, name, log):
    log.append(name + " waits")
    await ev.wait()
    log.append(name + " woke")


async def locked(lock, name, log):
    async with lock:
        log.append(name + " in")
        await asyncio.sleep(0.001)
        log.append(name + " out")


async def limited(sem, name, log, state):
    async with sem:
        state[0] += 1
        state[1] = max(state[1], state[0])
        await asyncio.sleep(0.001)
        state[0] -= 1


async def main():
    q = asyncio.Queue(maxsize=2)
    out = []
    results = await asyncio.gather(producer(q, 5), consumer(q, out))
    print(results, out, q.empty(), q.full(), q.maxsize)
    await q.join()
    q2 = asyncio.Queue()
    q2.put_nowait("a")
    print(q2.get_nowait())
    try:
        q2.get_nowait()
    except asyncio.QueueEmpty:
        print("empty")
    q3 = asyncio.Queue(1)
    q3.put_nowait(1)
    try:
        q3.put_nowait(2)
    except asyncio.QueueFull:
        print("full")
    pq = asyncio.PriorityQueue()
    for x in [3, 1, 2]:
        pq.put_nowait(x)
    lq = asyncio.LifoQueue()
    for x in [3, 1, 2]:
        lq.put_nowait(x)
    print([pq.get_nowait() for _ in range(3)], [lq.get_nowait() for _ in range(3)])
    try:
        q2.task_done()
        q2.task_done()
    except ValueError as e:
        print(e)

    ev = asyncio.Event()
    log = []
    tasks = [asyncio.create_task(waiter(ev, n, log)) for n in ["w1", "w2"]]
    await asyncio.sleep(0)
    print(ev.is_set(), log)
    ev.set()
    await asyncio.gather(*tasks)
    print(ev.is_set(), log, await ev.wait())
    ev.clear()
    print(ev.is_set())

    lock = asyncio.Lock()
    log = []
    await asyncio.gather(locked(lock, "a", log), locked(lock, "b", log))
    print(log, lock.locked())
    try:
        lock.release()
    except RuntimeError as e:
        print(e)

    sem = asyncio.Semaphore(2)
    state = [0, 0]
    await asyncio.gather(*[limited(sem, str(i), log, state) for i in range(5)])
    print("most at once", state[1])

    cond = asyncio.Condition()
    seen = []

    async def wait_ready():
        async with cond:
            await cond.wait_for(lambda: seen)
            return seen[0]

    async def make_ready():
        await asyncio.sleep(0.001)
        async with cond:
            seen.append("ready")
            cond.notify_all()

    print(await asyncio.gather(wait_ready(), make_ready()))


asyncio.run(main())
