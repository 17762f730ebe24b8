# main() finds the script's test classes, takes test names and -v from argv, and with
# exit=False hands back its result; class cleanups run once per class.
import unittest

order = []


class Second(unittest.TestCase):
    def test_b(self):
        order.append("Second.test_b")

    def test_a(self):
        order.append("Second.test_a")
        self.assertEqual("x", "y")


class First(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.addClassCleanup(order.append, "First cleanup")

    def test_only(self):
        order.append("First.test_only")

    def helper(self):
        order.append("never")


class Stream:
    def __init__(self):
        self.text = ""

    def write(self, s):
        self.text += s

    def flush(self):
        pass


def run(argv):
    order.clear()
    stream = Stream()
    runner = unittest.TextTestRunner(stream=stream, verbosity=1)
    program = unittest.main(argv=argv, exit=False, testRunner=runner)
    r = program.result
    last = [line for line in stream.text.split("\n") if line][-1]
    print(argv[1:], r.testsRun, len(r.failures), r.wasSuccessful(), last, order)


run(["prog"])
run(["prog", "First"])
run(["prog", "Second.test_b", "First.test_only"])
run(["prog", "-k", "only"])
print(unittest.TestLoader().getTestCaseNames(Second), unittest.TestLoader().getTestCaseNames(First))
suite = unittest.TestSuite()
suite.addTest(First("test_only"))
suite.addTests([Second("test_b")])
print(suite.countTestCases(), [str(t) for t in suite])
try:
    First("nonexistent")
except ValueError as e:
    print("ValueError", str(e).split(":")[-1])


class Async(unittest.IsolatedAsyncioTestCase):
    async def asyncSetUp(self):
        self.value = 1

    async def test_await(self):
        import asyncio
        await asyncio.sleep(0)
        self.assertEqual(self.value, 1)

    async def test_fails(self):
        self.assertEqual(self.value, 2)


stream = Stream()
r = unittest.TextTestRunner(stream=stream).run(unittest.TestLoader().loadTestsFromTestCase(Async))
print(r.testsRun, len(r.failures), [line for line in stream.text.split("\n") if line][-1])
