# The text runner on a mixed class: outcomes, the summary line, fixture order, skips,
# expected failures and subtests. The report goes to stdout through a small stream so the
# whole text is compared; traceback blocks are cut down to their last line first.
import sys
import unittest

events = []


class Stream:
    def __init__(self):
        self.parts = []

    def write(self, text):
        self.parts.append(text)

    def flush(self):
        pass

    def text(self):
        out = []
        skipping = False
        for line in "".join(self.parts).split("\n"):
            if line.startswith("Traceback"):
                skipping = True
                continue
            if skipping and (line.startswith("  ") or not line):
                continue
            skipping = False
            if line.startswith("Ran "):
                line = line.split(" in ")[0]
            out.append(line)
        return "\n".join(out)


class Mixed(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        events.append("setUpClass")

    @classmethod
    def tearDownClass(cls):
        events.append("tearDownClass")

    def setUp(self):
        events.append("setUp " + self._testMethodName)

    def tearDown(self):
        events.append("tearDown " + self._testMethodName)

    def test_equal(self):
        self.assertEqual(1 + 1, 2)

    def test_fail(self):
        self.assertEqual(1, 2)

    def test_error(self):
        raise KeyError("k")

    @unittest.skip("not today")
    def test_skip(self):
        events.append("skipped ran")

    @unittest.skipIf(True, "condition")
    def test_skip_if(self):
        pass

    @unittest.skipUnless(True, "never skipped")
    def test_skip_unless(self):
        pass

    def test_skip_inside(self):
        self.skipTest("from inside")

    @unittest.expectedFailure
    def test_expected(self):
        self.assertTrue(False)

    @unittest.expectedFailure
    def test_unexpected(self):
        pass

    def test_sub(self):
        for i in range(4):
            with self.subTest(i=i):
                self.assertLess(i, 2)

    def test_cleanup(self):
        self.addCleanup(events.append, "cleanup")


for verbosity in (1, 2):
    events.clear()
    stream = Stream()
    suite = unittest.TestLoader().loadTestsFromTestCase(Mixed)
    print(suite.countTestCases())
    result = unittest.TextTestRunner(stream=stream, verbosity=verbosity).run(suite)
    print(stream.text())
    print(result.testsRun, len(result.failures), len(result.errors), len(result.skipped),
          len(result.expectedFailures), len(result.unexpectedSuccesses), result.wasSuccessful())
    print(events)


class Ok(unittest.TestCase):
    def test_one(self):
        pass


stream = Stream()
r = unittest.TextTestRunner(stream=stream).run(unittest.defaultTestLoader.loadTestsFromTestCase(Ok))
print(stream.text(), r.wasSuccessful())


class Broken(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        raise RuntimeError("no fixture")

    def test_never(self):
        print("ran anyway")


stream = Stream()
r = unittest.TextTestRunner(stream=stream).run(unittest.TestSuite([Broken("test_never")]))
print(stream.text())
print(r.testsRun, len(r.errors), str(r.errors[0][0]))
print(str(Ok("test_one")), repr(Ok("test_one")), Ok("test_one").id())
