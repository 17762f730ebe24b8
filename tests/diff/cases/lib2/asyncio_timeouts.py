# wait_for and timeout(): a slow coroutine is cancelled and TimeoutError raised, a fast one
# returns its value; cancellation reaches the awaiting coroutine as CancelledError.
import asyncio


async def slow(seconds, value):
    await asyncio.sleep(seconds)
    return value


async def guarded(log):
    try:
        await asyncio.sleep(10)
    except asyncio.CancelledError:
        log.append("cancelled inside")
        raise
    return "not reached"


async def main():
    print(await asyncio.wait_for(slow(0.01, "fast"), timeout=1))
    try:
        await asyncio.wait_for(slow(5, "never"), timeout=0.02)
    except asyncio.TimeoutError:
        print("timed out", asyncio.TimeoutError is TimeoutError)
    print(await asyncio.wait_for(slow(0, "none"), None))
    log = []
    try:
        await asyncio.wait_for(guarded(log), 0.01)
    except TimeoutError:
        print("timed out again", log)
    t = asyncio.create_task(guarded(log))
    await asyncio.sleep(0)
    print(t.cancel(), t.cancel() if t.done() else "pending")
    try:
        await t
    except asyncio.CancelledError:
        print("task cancelled", t.cancelled(), log)
    print(t.done(), t.cancel())
    try:
        async with asyncio.timeout(0.01):
            await asyncio.sleep(5)
    except TimeoutError:
        print("timeout block")
    async with asyncio.timeout(1):
        await asyncio.sleep(0.001)
    print("within time")
    try:
        await asyncio.wait_for(slow(5, "x"), 0)
    except TimeoutError:
        print("zero timeout")
    fut = asyncio.get_running_loop().create_future()
    fut.cancel()
    try:
        fut.result()
    except asyncio.CancelledError:
        print("future cancelled", fut.cancelled(), fut.done())
    try:
        asyncio.get_running_loop().create_future().result()
    except asyncio.InvalidStateError as e:
        print("invalid state", e)


asyncio.run(main())
print(issubclass(asyncio.CancelledError, BaseException),
      issubclass(asyncio.CancelledError, Exception))
