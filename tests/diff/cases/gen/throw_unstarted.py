# throw() into a generator that has not started finishes it and raises the thrown exception
# itself, StopIteration included; a coroutine's escaping StopIteration reads as a generator's.
import asyncio


def counter():
    yield 1


for thrown in (ValueError("v"), StopIteration("s")):
    g = counter()
    try:
        g.throw(thrown)
    except BaseException as e:
        print(type(e).__name__, e)
    print(next(g, "finished"))


async def job():
    raise StopIteration


try:
    asyncio.run(job())
except RuntimeError as e:
    print(type(e).__name__, e, type(e.__cause__).__name__)
