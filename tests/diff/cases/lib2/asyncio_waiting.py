# Ordering of callbacks and tasks, wait() with FIRST_COMPLETED and timeouts, as_completed,
# shield, cancelling a gather, loops run by hand and misuse errors.
import asyncio

order = []


async def job(name, delay):
    await asyncio.sleep(delay)
    order.append(name)
    return name


async def main():
    loop = asyncio.get_running_loop()
    loop.call_soon(order.append, "soon 1")
    loop.call_soon(order.append, "soon 2")
    loop.call_later(0.002, order.append, "later")
    handle = loop.call_later(0.001, order.append, "cancelled")
    handle.cancel()
    await asyncio.sleep(0.01)
    print(order, handle.cancelled())
    order.clear()

    tasks = [asyncio.create_task(job(n, d), name="job-" + n) for n, d in [("slow", 0.05), ("fast", 0.001)]]
    done, pending = await asyncio.wait(tasks, return_when=asyncio.FIRST_COMPLETED)
    print([t.get_name() for t in done], [t.get_name() for t in pending])
    done, pending = await asyncio.wait(pending, timeout=0.001)
    print(len(done), len(pending))
    await asyncio.wait(pending)
    print(order)

    results = []
    for next_done in asyncio.as_completed([job("c", 0.02), job("a", 0.0), job("b", 0.01)]):
        results.append(await next_done)
    print(results)

    inner = asyncio.create_task(job("shielded", 0.01))
    outer = asyncio.shield(inner)
    outer.cancel()
    await asyncio.sleep(0.02)
    print(outer.cancelled(), inner.done(), inner.result())

    g = asyncio.gather(job("g1", 1), job("g2", 1))
    await asyncio.sleep(0)
    g.cancel()
    try:
        await g
    except asyncio.CancelledError:
        print("gather cancelled", g.cancelled())

    async def nested():
        asyncio.run(job("x", 0))

    try:
        await nested()
    except RuntimeError as e:
        print(e)
    fut = loop.create_future()
    fut.set_result(5)
    try:
        fut.set_result(6)
    except asyncio.InvalidStateError:
        print("InvalidStateError", fut.result())
    fut2 = loop.create_future()
    fut2.set_exception(ValueError("in future"))
    try:
        await fut2
    except ValueError as e:
        print("awaited exception:", e, type(fut2.exception()).__name__)
    called = []
    fut3 = loop.create_future()
    fut3.add_done_callback(lambda f: called.append(f.result()))
    fut3.set_result("cb")
    await asyncio.sleep(0)
    print(called)


asyncio.run(main())
loop = asyncio.new_event_loop()
print(loop.run_until_complete(job("manual", 0)), loop.is_closed())
loop.close()
print(loop.is_closed())
try:
    loop.run_until_complete(job("closed", 0))
except RuntimeError as e:
    print(e)
