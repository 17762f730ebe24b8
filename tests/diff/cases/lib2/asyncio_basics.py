# The event loop over coroutines: gather keeps argument order whatever the finishing order,
# tasks interleave at every await, results and exceptions travel back through await.
import asyncio

log = []


async def f(n):
    await asyncio.sleep(0.01 * n)
    log.append(n)
    return n


async def boom(msg):
    await asyncio.sleep(0)
    raise ValueError(msg)


async def ticker(name, count):
    for i in range(count):
        log.append(name + str(i))
        await asyncio.sleep(0)
    return name


async def main():
    print(await asyncio.gather(f(3), f(1), f(2)))
    print(log)
    log.clear()
    print(await asyncio.gather(ticker("a", 3), ticker("b", 2)))
    print(log)
    t = asyncio.create_task(f(1))
    print(t.done())
    print(await t, t.done(), t.result())
    try:
        await asyncio.gather(f(1), boom("bad"))
    except ValueError as e:
        print("gather raised", e)
    print(await asyncio.gather(boom("kept"), f(0), return_exceptions=True))
    print(await asyncio.gather())
    print(await asyncio.sleep(0.001, result="slept"))
    task = asyncio.current_task()
    print(type(task).__name__, task.done())
    tasks = [asyncio.create_task(ticker(c, 1)) for c in "xyz"]
    done, pending = await asyncio.wait(tasks)
    print(len(done), len(pending), sorted(t.result() for t in done))
    fut = asyncio.get_running_loop().create_future()
    asyncio.get_running_loop().call_later(0.01, fut.set_result, "from callback")
    print(await fut)
    return "main done"


print(asyncio.run(main()))
print(asyncio.iscoroutine(f(1)), asyncio.iscoroutine(5))


async def fails():
    raise KeyError("top")


try:
    asyncio.run(fails())
except KeyError as e:
    print("run raised", repr(e))
try:
    asyncio.run(5)
except ValueError as e:
    print(e)
