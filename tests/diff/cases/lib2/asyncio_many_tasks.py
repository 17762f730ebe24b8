# Many tasks at once: gathers short and long with repeated arguments (each distinct one runs
# once, and every position gets its result), all_tasks() while hundreds of tasks come and go,
# the values a coroutine returns (None, falsy, containers), sleep(0)'s result, and the order in
# which done callbacks run.
import asyncio


async def value(v, turns=1):
    for _ in range(turns):
        await asyncio.sleep(0)
    return v


async def fails(text):
    await asyncio.sleep(0)
    raise KeyError(text)


runs = []


async def counted(tag):
    runs.append(tag)
    await asyncio.sleep(0)
    return tag


async def main():
    print(await asyncio.sleep(0, "slept"), await asyncio.sleep(0))
    print(await asyncio.gather(value(None), value(0), value(""), value((1, 2)), value([3])))

    # Short and long gathers, each with repeats.
    for n in (3, 16, 17, 40):
        coros = [counted(i) for i in range(n)]
        args = coros + [coros[0], coros[n // 2], coros[-1]]
        runs.clear()
        results = await asyncio.gather(*args)
        print(n, results[-4:], len(results), sorted(runs) == list(range(n)))
    t = asyncio.ensure_future(value("t", 2))
    print(await asyncio.gather(t, value("u"), t, t, return_exceptions=True))
    f = asyncio.ensure_future(fails("k"))
    print(await asyncio.gather(f, value("v"), f, return_exceptions=True))

    # Hundreds of tasks that end at different turns, counted while they run.
    tasks = [asyncio.create_task(value(i, i % 7)) for i in range(300)]
    seen = []
    for turn in range(9):
        seen.append(len(asyncio.all_tasks()))
        await asyncio.sleep(0)
    print(seen)
    print(sum(await asyncio.gather(*tasks)), len(asyncio.all_tasks()))
    print(asyncio.all_tasks() == {asyncio.current_task()})

    # Done callbacks run in the order they were added, each with the future.
    order = []
    fut = asyncio.get_running_loop().create_future()
    for k in range(3):
        fut.add_done_callback(lambda f, k=k: order.append((k, f.result())))
    fut.set_result("r")
    await asyncio.sleep(0)
    print(order)


asyncio.run(main())
