# A tree of asyncio.gather calls, five wide and six deep: 15,625 leaf tasks that each give
# the loop a turn before they answer.
import asyncio


async def leaf(i):
    await asyncio.sleep(0)
    return i % 7


async def node(depth, base):
    if depth == 0:
        return await leaf(base)
    results = await asyncio.gather(*[node(depth - 1, base * 5 + k) for k in range(5)])
    return sum(results)


print(asyncio.run(node(6, 0)))
