# gather() with an argument given more than once, a done future, tasks that finish in another
# order than they were made, and all_tasks() while some are still running.
import asyncio


async def value(v, turns):
    for _ in range(turns):
        await asyncio.sleep(0)
    return v


async def fails(text, turns):
    for _ in range(turns):
        await asyncio.sleep(0)
    raise ValueError(text)


async def main():
    loop = asyncio.get_running_loop()
    t = asyncio.ensure_future(value("t", 2))
    done = loop.create_future()
    done.set_result("done")
    c = value("c", 1)
    print(await asyncio.gather(t, c, t, done, done, value("late", 3)))
    print(await asyncio.gather(done, done))

    a = asyncio.create_task(value("a", 3), name="first")
    b = asyncio.create_task(value("b", 1), name="second")
    await asyncio.sleep(0)
    running = sorted(x.get_name() for x in asyncio.all_tasks())
    print(len(running), running[-2:])
    print(await asyncio.gather(a, b, a))
    print(sorted(x.get_name() for x in asyncio.all_tasks()) == sorted(
        x.get_name() for x in [asyncio.current_task()]))

    f = asyncio.ensure_future(fails("twice", 1))
    print(await asyncio.gather(f, f, value("ok", 2), return_exceptions=True))
    try:
        await asyncio.gather(value("x", 2), fails("first", 1), value("y", 1))
    except ValueError as e:
        print("raised", e)
    await asyncio.sleep(0)
    await asyncio.sleep(0)
    print(len(asyncio.all_tasks()))


asyncio.run(main())
