# TaskGroup: every task is awaited when the block ends; a failure cancels the rest and
# the failures come out as one ExceptionGroup.
import asyncio


async def work(n, fail=False):
    await asyncio.sleep(0.001 * n)
    if fail:
        raise ValueError("job " + str(n))
    return n * 10


async def main():
    async with asyncio.TaskGroup() as tg:
        a = tg.create_task(work(2))
        b = tg.create_task(work(1))
    print(a.result(), b.result())
    try:
        async with asyncio.TaskGroup() as tg:
            ok = tg.create_task(work(50))
            tg.create_task(work(1, fail=True))
    except ExceptionGroup as eg:
        print(type(eg).__name__, eg.message, [str(e) for e in eg.exceptions], ok.cancelled())
    try:
        async with asyncio.TaskGroup() as tg:
            tg.create_task(work(1, fail=True))
            tg.create_task(work(2, fail=True))
            raise KeyError("body")
    except ExceptionGroup as eg:
        print(sorted(type(e).__name__ for e in eg.exceptions))
    group = asyncio.TaskGroup()
    try:
        group.create_task(work(0))
    except RuntimeError as e:
        print(e)


asyncio.run(main())
