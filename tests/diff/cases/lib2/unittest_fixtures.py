# Fixture failures, skipped classes, failfast and subtests that skip.
import unittest


class Stream:
    def __init__(self):
        self.text = ""

    def write(self, s):
        self.text += s

    def flush(self):
        pass


def run(*classes, **kw):
    suite = unittest.TestSuite()
    for c in classes:
        suite.addTests(unittest.defaultTestLoader.loadTestsFromTestCase(c))
    stream = Stream()
    r = unittest.TextTestRunner(stream=stream, **kw).run(suite)
    lines = [l for l in stream.text.split("\n") if l and not l.startswith("Ran ")]
    print(lines[0], lines[-1], r.testsRun, [str(t) for t, _ in r.errors],
          [str(t) for t, _ in r.failures], [(str(t), why) for t, why in r.skipped])


class SetUpFails(unittest.TestCase):
    def setUp(self):
        raise RuntimeError("no setup")

    def tearDown(self):
        print("tearDown must not run")

    def test_x(self):
        print("test must not run")


class TearDownFails(unittest.TestCase):
    def tearDown(self):
        raise ValueError("bad teardown")

    def test_y(self):
        pass


@unittest.skip("whole class")
class Skipped(unittest.TestCase):
    def test_a(self):
        pass

    def test_b(self):
        pass


class Many(unittest.TestCase):
    def test_1(self):
        self.fail("one")

    def test_2(self):
        self.fail("two")

    def test_3(self):
        pass


class SubSkip(unittest.TestCase):
    def test_sub(self):
        for i in range(3):
            with self.subTest(n=i):
                if i == 1:
                    self.skipTest("odd one")
                self.assertNotEqual(i, 2)

    @unittest.expectedFailure
    def test_expected_sub(self):
        with self.subTest("inner"):
            self.assertEqual(1, 0)


run(SetUpFails, TearDownFails)
run(Skipped)
run(Many)
run(Many, failfast=True)
run(SubSkip)
run(SubSkip, verbosity=2)
print(unittest.TestResult().wasSuccessful(), repr(unittest.TestResult()))
