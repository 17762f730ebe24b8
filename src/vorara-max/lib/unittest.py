# Unit tests: TestCase with the assert family and fixtures, suites, a loader, results, the
# text runner and main(). Failure reports carry the exception line; the VM keeps no frames
# to print, so the traceback block names no files.
import sys
import time as _time

__unittest = True


class SkipTest(Exception):
    pass


class _ShouldStop(Exception):
    pass


# Marks a decorator leaves on a function: kept by identity, since a function's own attribute
# dictionary is not always writable.
_function_marks = {}


def _mark(obj, name, value):
    try:
        setattr(obj, name, value)
        if getattr(obj, name, None) == value:
            return
    except Exception:
        pass
    _function_marks[(id(obj), name)] = (obj, value)


def _get_mark(obj, name, default=None):
    try:
        value = getattr(obj, name)
        return value
    except Exception:
        pass
    entry = _function_marks.get((id(obj), name))
    if entry is not None and entry[0] is obj:
        return entry[1]
    return default


def skip(reason):
    def decorator(test_item):
        _mark(test_item, "__unittest_skip__", True)
        _mark(test_item, "__unittest_skip_why__", reason)
        return test_item
    if callable(reason) and not isinstance(reason, str):
        test_item = reason
        reason = ""
        return decorator(test_item)
    return decorator


def _id(obj):
    return obj


def skipIf(condition, reason):
    if condition:
        return skip(reason)
    return _id


def skipUnless(condition, reason):
    if not condition:
        return skip(reason)
    return _id


def expectedFailure(test_item):
    _mark(test_item, "__unittest_expecting_failure__", True)
    return test_item


def _class_name(cls):
    module = getattr(cls, "__module__", None) or "__main__"
    return module + "." + getattr(cls, "__qualname__", cls.__name__)


def safe_repr(obj, short=False):
    try:
        result = repr(obj)
    except Exception:
        result = object.__repr__(obj)
    if not short or len(result) < 80:
        return result
    return result[:80] + " [truncated]..."


def _exc_text(exc):
    name = type(exc).__name__
    module = getattr(type(exc), "__module__", "builtins")
    if module not in (None, "builtins", "__main__"):
        name = module + "." + name
    text = str(exc)
    if isinstance(exc, KeyError) and len(exc.args) == 1:
        text = repr(exc.args[0])
    if text:
        return name + ": " + text
    return name


def _format_error(exc):
    return "Traceback (most recent call last):\n" + _exc_text(exc) + "\n"


class _SubTest:
    def __init__(self, test_case, message, params):
        self.test_case = test_case
        self._message = message
        self.params = params
        self.failureException = test_case.failureException

    def _subDescription(self):
        parts = []
        if self._message is not _subtest_default:
            parts.append("[" + str(self._message) + "]")
        if self.params:
            items = []
            for k in self.params:
                items.append(str(k) + "=" + repr(self.params[k]))
            parts.append("(" + ", ".join(items) + ")")
        return " ".join(parts) or "(<subtest>)"

    def id(self):
        return self.test_case.id() + " " + self._subDescription()

    def shortDescription(self):
        return self.test_case.shortDescription()

    def __str__(self):
        return str(self.test_case) + " " + self._subDescription()


_subtest_default = object()


class _SubTestContext:
    def __init__(self, case, msg, params):
        self._case = case
        self._msg = msg
        self._params = params

    def __enter__(self):
        outer = self._case._subtest
        params = {}
        if outer is not None:
            for k in outer.params:
                params[k] = outer.params[k]
        for k in self._params:
            params[k] = self._params[k]
        self._outer = outer
        self._case._subtest = _SubTest(self._case, self._msg, params)
        return None

    def __exit__(self, exc_type, exc, tb):
        case = self._case
        sub = case._subtest
        case._subtest = self._outer
        result = case._result
        if exc is None:
            if result is not None and hasattr(result, "addSubTest"):
                result.addSubTest(case, sub, None)
            return False
        if isinstance(exc, (KeyboardInterrupt, SystemExit, _ShouldStop)):
            return False
        if isinstance(exc, SkipTest):
            if result is not None:
                result.addSkip(sub, str(exc))
            return True
        if result is None:
            return False
        case._outcome_failed = True
        if case._expecting_failure:
            case._expected_exc = exc
            return True
        result.addSubTest(case, sub, (type(exc), exc, None))
        if getattr(result, "failfast", False):
            raise _ShouldStop()
        return True


class _AssertRaisesContext:
    def __init__(self, expected, test_case, expected_regex=None, msg=None):
        self.expected = expected
        self.test_case = test_case
        self.expected_regex = expected_regex
        self.msg = msg
        self.exception = None
        self.obj_name = None

    def __enter__(self):
        return self

    def _name(self):
        if isinstance(self.expected, tuple):
            return ", ".join(e.__name__ for e in self.expected)
        return self.expected.__name__

    def __exit__(self, exc_type, exc, tb):
        if exc is None:
            text = self._name() + " not raised"
            if self.obj_name is not None:
                text = text + " by " + self.obj_name
            if self.msg is not None:
                text = self.test_case._formatMessage(self.msg, text)
            raise self.test_case.failureException(text)
        if not isinstance(exc, self.expected):
            return False
        self.exception = exc
        if self.expected_regex is not None:
            import re
            pattern = self.expected_regex
            if isinstance(pattern, str):
                pattern = re.compile(pattern)
            if not pattern.search(str(exc)):
                raise self.test_case.failureException(
                    '"' + pattern.pattern + '" does not match "' + str(exc) + '"')
        return True


class _AssertWarnsContext:
    def __init__(self, expected, test_case, expected_regex=None, msg=None):
        self.expected = expected
        self.test_case = test_case
        self.expected_regex = expected_regex
        self.msg = msg
        self.warning = None
        self.warnings = []

    def __enter__(self):
        try:
            import warnings
            self._catcher = warnings.catch_warnings(record=True)
            self.warnings = self._catcher.__enter__()
            warnings.simplefilter("always")
        except Exception:
            self._catcher = None
        return self

    def __exit__(self, exc_type, exc, tb):
        if self._catcher is not None:
            self._catcher.__exit__(exc_type, exc, tb)
        if exc is not None:
            return False
        for w in self.warnings:
            category = getattr(w, "category", None)
            if category is not None and issubclass(category, self.expected):
                self.warning = w.message
                self.filename = getattr(w, "filename", None)
                self.lineno = getattr(w, "lineno", None)
                return False
        raise self.test_case.failureException(self.expected.__name__ + " not triggered")


class _CapturingHandler:
    # Collects the records and their formatted lines for assertLogs.
    def __init__(self, logging):
        self._logging = logging
        self.records = []
        self.output = []
        self.level = 0
        self.filters = []
        self.formatter = logging.Formatter("%(levelname)s:%(name)s:%(message)s")

    def handle(self, record):
        self.records.append(record)
        self.output.append(self.formatter.format(record))
        return True

    def emit(self, record):
        self.handle(record)

    def setLevel(self, level):
        self.level = level

    def setFormatter(self, fmt):
        self.formatter = fmt

    def acquire(self):
        pass

    def release(self):
        pass

    def flush(self):
        pass

    def close(self):
        pass


class _LoggingWatcher:
    def __init__(self, records, output):
        self.records = records
        self.output = output


class _AssertLogsContext:
    def __init__(self, test_case, logger_name, level, no_logs):
        self.test_case = test_case
        self.logger_name = logger_name
        self.level = level
        self.no_logs = no_logs

    def __enter__(self):
        import logging
        if isinstance(self.logger_name, str) or self.logger_name is None:
            logger = logging.getLogger(self.logger_name)
        else:
            logger = self.logger_name
        self.logger = logger
        level = self.level
        if level is None:
            level = logging.INFO
        elif isinstance(level, str):
            level = logging.getLevelName(level)
        self.level_value = level
        self.level_name = logging.getLevelName(level)
        handler = _CapturingHandler(logging)
        handler.setLevel(level)
        self.watcher = _LoggingWatcher(handler.records, handler.output)
        self.old = (logger.handlers[:], logger.level, logger.propagate)
        logger.handlers = [handler]
        logger.setLevel(level)
        logger.propagate = False
        if self.no_logs:
            return None
        return self.watcher

    def __exit__(self, exc_type, exc, tb):
        handlers, level, propagate = self.old
        self.logger.handlers = handlers
        self.logger.setLevel(level)
        self.logger.propagate = propagate
        if exc_type is not None:
            return False
        name = self.logger.name if hasattr(self.logger, "name") else str(self.logger_name)
        if self.no_logs:
            if self.watcher.records:
                self.test_case.fail("Unexpected logs found: " + repr(self.watcher.output))
        elif not self.watcher.records:
            self.test_case.fail("no logs of level " + str(self.level_name) +
                                " or higher triggered on " + str(name))
        return False


_defined_test_classes = []


class TestCase:
    failureException = AssertionError
    longMessage = True
    maxDiff = 80 * 8
    _class_cleanups = []

    def __init_subclass__(cls, **kwargs):
        # main() finds the script's test classes here: the runtime has no module table
        # to look the main script up in.
        _defined_test_classes.append(cls)

    def __init__(self, methodName="runTest"):
        self._testMethodName = methodName
        self._cleanups = []
        self._subtest = None
        self._result = None
        self._outcome_failed = False
        self._expecting_failure = False
        self._expected_exc = None
        self._type_equality = {}
        if methodName != "runTest" and not hasattr(self, methodName):
            raise ValueError("no such test method in " + str(type(self)) + ": " + methodName)
        method = getattr(self, methodName, None)
        doc = getattr(method, "__doc__", None) if method is not None else None
        self._testMethodDoc = doc

    # --- fixtures -------------------------------------------------------------------------

    def setUp(self):
        pass

    def tearDown(self):
        pass

    @classmethod
    def setUpClass(cls):
        pass

    @classmethod
    def tearDownClass(cls):
        pass

    def addCleanup(self, function, *args, **kwargs):
        self._cleanups.append((function, args, kwargs))

    def enterContext(self, cm):
        result = cm.__enter__()
        self.addCleanup(cm.__exit__, None, None, None)
        return result

    @classmethod
    def addClassCleanup(cls, function, *args, **kwargs):
        # Each class keeps its own list; the base class's empty one is never filled.
        if "_class_cleanups" not in cls.__dict__:
            cls._class_cleanups = []
        cls._class_cleanups.append((function, args, kwargs))

    @classmethod
    def doClassCleanups(cls):
        errors = []
        if "_class_cleanups" not in cls.__dict__:
            return errors
        while cls._class_cleanups:
            function, args, kwargs = cls._class_cleanups.pop()
            try:
                function(*args, **kwargs)
            except Exception as e:
                errors.append(e)
        return errors

    def _callSetUp(self):
        self.setUp()

    def _callTestMethod(self, method):
        method()

    def _callTearDown(self):
        self.tearDown()

    def _callCleanup(self, function, *args, **kwargs):
        function(*args, **kwargs)

    def doCleanups(self):
        ok = True
        while self._cleanups:
            function, args, kwargs = self._cleanups.pop()
            try:
                self._callCleanup(function, *args, **kwargs)
            except Exception as e:
                ok = False
                self._record_error(e)
        return ok

    # --- identity -------------------------------------------------------------------------

    def countTestCases(self):
        return 1

    def defaultTestResult(self):
        return TestResult()

    def id(self):
        return _class_name(type(self)) + "." + self._testMethodName

    def shortDescription(self):
        doc = self._testMethodDoc
        if doc:
            return doc.strip().split("\n")[0].strip()
        return None

    def __str__(self):
        return self._testMethodName + " (" + _class_name(type(self)) + "." + \
            self._testMethodName + ")"

    def __repr__(self):
        return "<" + _class_name(type(self)) + " testMethod=" + self._testMethodName + ">"

    def __eq__(self, other):
        if type(self) is not type(other):
            return NotImplemented
        return self._testMethodName == other._testMethodName

    def __hash__(self):
        return hash((type(self).__name__, self._testMethodName))

    # --- running --------------------------------------------------------------------------

    def subTest(self, msg=_subtest_default, **params):
        return _SubTestContext(self, msg, params)

    def skipTest(self, reason):
        raise SkipTest(reason)

    def _record_error(self, exc):
        result = self._result
        if isinstance(exc, SkipTest):
            result.addSkip(self, str(exc))
            return
        self._outcome_failed = True
        if self._expecting_failure:
            self._expected_exc = exc
            return
        if isinstance(exc, self.failureException):
            result.addFailure(self, (type(exc), exc, None))
        else:
            result.addError(self, (type(exc), exc, None))

    def run(self, result=None):
        if result is None:
            result = self.defaultTestResult()
            start = getattr(result, "startTestRun", None)
            if start is not None:
                start()
        self._result = result
        result.startTest(self)
        method = getattr(self, self._testMethodName)
        function = getattr(type(self), self._testMethodName, method)
        try:
            if _get_mark(type(self), "__unittest_skip__", False) or \
                    _get_mark(function, "__unittest_skip__", False):
                why = _get_mark(type(self), "__unittest_skip_why__", "") or \
                    _get_mark(function, "__unittest_skip_why__", "")
                result.addSkip(self, why)
                return result
            self._expecting_failure = bool(
                _get_mark(function, "__unittest_expecting_failure__", False) or
                _get_mark(type(self), "__unittest_expecting_failure__", False))
            self._outcome_failed = False
            self._expected_exc = None
            skipped = False
            set_up_ok = True
            try:
                self._callSetUp()
            except SkipTest as e:
                result.addSkip(self, str(e))
                skipped = True
                set_up_ok = False
            except Exception as e:
                self._record_error(e)
                set_up_ok = False
            if set_up_ok:
                try:
                    self._callTestMethod(method)
                except _ShouldStop:
                    pass
                except SkipTest as e:
                    result.addSkip(self, str(e))
                    skipped = True
                except Exception as e:
                    self._record_error(e)
                try:
                    self._callTearDown()
                except Exception as e:
                    self._record_error(e)
            self.doCleanups()
            if not skipped:
                if self._expecting_failure:
                    if self._outcome_failed:
                        result.addExpectedFailure(self, (type(self._expected_exc),
                                                         self._expected_exc, None))
                    else:
                        result.addUnexpectedSuccess(self)
                elif not self._outcome_failed:
                    result.addSuccess(self)
            return result
        finally:
            result.stopTest(self)
            self._result = None

    def __call__(self, *args, **kwds):
        return self.run(*args, **kwds)

    def debug(self):
        self.setUp()
        getattr(self, self._testMethodName)()
        self.tearDown()
        while self._cleanups:
            function, args, kwargs = self._cleanups.pop()
            function(*args, **kwargs)

    # --- assertions -----------------------------------------------------------------------

    def _formatMessage(self, msg, standardMsg):
        if not self.longMessage:
            return msg or standardMsg
        if msg is None:
            return standardMsg
        return standardMsg + " : " + str(msg)

    def fail(self, msg=None):
        raise self.failureException(msg)

    def assertTrue(self, expr, msg=None):
        if not expr:
            self.fail(self._formatMessage(msg, safe_repr(expr) + " is not true"))

    def assertFalse(self, expr, msg=None):
        if expr:
            self.fail(self._formatMessage(msg, safe_repr(expr) + " is not false"))

    def addTypeEqualityFunc(self, typeobj, function):
        self._type_equality[typeobj] = function

    def _equality_func(self, first, second):
        if type(first) is type(second):
            f = self._type_equality.get(type(first))
            if f is not None:
                if isinstance(f, str):
                    return getattr(self, f)
                return f
            if isinstance(first, str):
                return self.assertMultiLineEqual
            if isinstance(first, list):
                return self.assertListEqual
            if isinstance(first, tuple):
                return self.assertTupleEqual
            if isinstance(first, dict):
                return self.assertDictEqual
            if isinstance(first, (set, frozenset)):
                return self.assertSetEqual
        return self._baseAssertEqual

    def _baseAssertEqual(self, first, second, msg=None):
        if not first == second:
            standard = safe_repr(first) + " != " + safe_repr(second)
            self.fail(self._formatMessage(msg, standard))

    def assertEqual(self, first, second, msg=None):
        self._equality_func(first, second)(first, second, msg=msg)

    def assertNotEqual(self, first, second, msg=None):
        if not first != second:
            self.fail(self._formatMessage(msg, safe_repr(first) + " == " + safe_repr(second)))

    def assertAlmostEqual(self, first, second, places=None, msg=None, delta=None):
        if first == second:
            return
        if delta is not None and places is not None:
            raise TypeError("specify delta or places not both")
        diff = abs(first - second)
        if delta is not None:
            if diff <= delta:
                return
            standard = (safe_repr(first) + " != " + safe_repr(second) + " within " +
                        safe_repr(delta) + " delta (" + safe_repr(diff) + " difference)")
        else:
            if places is None:
                places = 7
            if round(diff, places) == 0:
                return
            standard = (safe_repr(first) + " != " + safe_repr(second) + " within " +
                        str(places) + " places (" + safe_repr(diff) + " difference)")
        self.fail(self._formatMessage(msg, standard))

    def assertNotAlmostEqual(self, first, second, places=None, msg=None, delta=None):
        if delta is not None and places is not None:
            raise TypeError("specify delta or places not both")
        diff = abs(first - second)
        if delta is not None:
            if not (first == second) and diff > delta:
                return
            standard = (safe_repr(first) + " == " + safe_repr(second) + " within " +
                        safe_repr(delta) + " delta (" + safe_repr(diff) + " difference)")
        else:
            if places is None:
                places = 7
            if not (first == second) and round(diff, places) != 0:
                return
            standard = (safe_repr(first) + " == " + safe_repr(second) + " within " +
                        str(places) + " places")
        self.fail(self._formatMessage(msg, standard))

    def _sequence_difference(self, first, second, type_name):
        standard = type_name.capitalize() + "s differ: " + safe_repr(first, True) + " != " + \
            safe_repr(second, True) + "\n"
        len1 = len(first)
        len2 = len(second)
        for i in range(min(len1, len2)):
            if first[i] != second[i]:
                return standard + "\nFirst differing element " + str(i) + ":\n" + \
                    safe_repr(first[i]) + "\n" + safe_repr(second[i]) + "\n"
        if len1 > len2:
            return (standard + "\nFirst " + type_name + " contains " + str(len1 - len2) +
                    " additional elements.\nFirst extra element " + str(len2) + ":\n" +
                    safe_repr(first[len2]) + "\n")
        return (standard + "\nSecond " + type_name + " contains " + str(len2 - len1) +
                " additional elements.\nFirst extra element " + str(len1) + ":\n" +
                safe_repr(second[len1]) + "\n")

    def _with_diff(self, standard, first_lines, second_lines):
        try:
            import difflib
            diff = "\n" + "\n".join(difflib.ndiff(first_lines, second_lines))
        except Exception:
            return standard
        if self.maxDiff is None or len(diff) <= self.maxDiff:
            return standard + diff
        return standard + "\nDiff is " + str(len(diff)) + \
            " characters long. Set self.maxDiff to None to see it."

    def assertSequenceEqual(self, seq1, seq2, msg=None, seq_type=None):
        type_name = "sequence"
        if seq_type is not None:
            type_name = seq_type.__name__
            if not isinstance(seq1, seq_type):
                raise self.failureException("First sequence is not a " + type_name + ": " +
                                            safe_repr(seq1))
            if not isinstance(seq2, seq_type):
                raise self.failureException("Second sequence is not a " + type_name + ": " +
                                            safe_repr(seq2))
        if seq1 == seq2:
            return
        if seq_type is None and len(seq1) == len(seq2):
            same = True
            for i in range(len(seq1)):
                if seq1[i] != seq2[i]:
                    same = False
                    break
            if same:
                # Equal items in sequences of different types.
                return
        standard = self._sequence_difference(seq1, seq2, type_name)
        try:
            import pprint
            lines1 = pprint.pformat(seq1).split("\n")
            lines2 = pprint.pformat(seq2).split("\n")
        except Exception:
            lines1 = repr(seq1).split("\n")
            lines2 = repr(seq2).split("\n")
        standard = self._with_diff(standard, lines1, lines2)
        self.fail(self._formatMessage(msg, standard))

    def assertListEqual(self, list1, list2, msg=None):
        self.assertSequenceEqual(list1, list2, msg, seq_type=list)

    def assertTupleEqual(self, tuple1, tuple2, msg=None):
        self.assertSequenceEqual(tuple1, tuple2, msg, seq_type=tuple)

    def assertSetEqual(self, set1, set2, msg=None):
        try:
            difference1 = set1.difference(set2)
            difference2 = set2.difference(set1)
        except (TypeError, AttributeError) as e:
            self.fail("invalid type when attempting set difference: " + str(e))
        if not (difference1 or difference2):
            return
        lines = []
        if difference1:
            lines.append("Items in the first set but not the second:")
            for item in difference1:
                lines.append(repr(item))
        if difference2:
            lines.append("Items in the second set but not the first:")
            for item in difference2:
                lines.append(repr(item))
        self.fail(self._formatMessage(msg, "\n".join(lines)))

    def assertDictEqual(self, d1, d2, msg=None):
        self.assertIsInstance(d1, dict, "First argument is not a dictionary")
        self.assertIsInstance(d2, dict, "Second argument is not a dictionary")
        if d1 != d2:
            standard = safe_repr(d1, True) + " != " + safe_repr(d2, True)
            try:
                import pprint
                lines1 = pprint.pformat(d1).split("\n")
                lines2 = pprint.pformat(d2).split("\n")
            except Exception:
                lines1 = repr(d1).split("\n")
                lines2 = repr(d2).split("\n")
            standard = self._with_diff(standard, lines1, lines2)
            self.fail(self._formatMessage(msg, standard))

    def assertMultiLineEqual(self, first, second, msg=None):
        self.assertIsInstance(first, str, "First argument is not a string")
        self.assertIsInstance(second, str, "Second argument is not a string")
        if first != second:
            standard = safe_repr(first, True) + " != " + safe_repr(second, True)
            if "\n" in first or "\n" in second or len(first) > 30 or len(second) > 30:
                first_lines = first.splitlines(True)
                second_lines = second.splitlines(True)
                if len(first_lines) == 1 and first.strip("\r\n") == first:
                    first_lines = [first + "\n"]
                    second_lines = [second + "\n"]
                try:
                    import difflib
                    diff = "\n" + "".join(difflib.ndiff(first_lines, second_lines))
                    if self.maxDiff is None or len(diff) <= self.maxDiff:
                        standard = standard + diff
                    else:
                        standard = standard + "\nDiff is " + str(len(diff)) + \
                            " characters long. Set self.maxDiff to None to see it."
                except Exception:
                    pass
            self.fail(self._formatMessage(msg, standard))

    def assertCountEqual(self, first, second, msg=None):
        first_seq = list(first)
        second_seq = list(second)
        missing = list(second_seq)
        extra = []
        for item in first_seq:
            if item in missing:
                missing.remove(item)
            else:
                extra.append(item)
        if not missing and not extra:
            return
        lines = []
        counted = []
        for item in extra:
            if item not in counted:
                counted.append(item)
                lines.append("First has " + str(first_seq.count(item)) + ", Second has " +
                             str(second_seq.count(item)) + ":  " + safe_repr(item))
        for item in missing:
            if item not in counted:
                counted.append(item)
                lines.append("First has " + str(first_seq.count(item)) + ", Second has " +
                             str(second_seq.count(item)) + ":  " + safe_repr(item))
        self.fail(self._formatMessage(msg, "Element counts were not equal:\n" + "\n".join(lines)))

    def assertIs(self, expr1, expr2, msg=None):
        if expr1 is not expr2:
            self.fail(self._formatMessage(msg, safe_repr(expr1) + " is not " + safe_repr(expr2)))

    def assertIsNot(self, expr1, expr2, msg=None):
        if expr1 is expr2:
            self.fail(self._formatMessage(msg, "unexpectedly identical: " + safe_repr(expr1)))

    def assertIsNone(self, obj, msg=None):
        if obj is not None:
            self.fail(self._formatMessage(msg, safe_repr(obj) + " is not None"))

    def assertIsNotNone(self, obj, msg=None):
        if obj is None:
            self.fail(self._formatMessage(msg, "unexpectedly None"))

    def assertIn(self, member, container, msg=None):
        if member not in container:
            self.fail(self._formatMessage(msg, safe_repr(member) + " not found in " +
                                          safe_repr(container)))

    def assertNotIn(self, member, container, msg=None):
        if member in container:
            self.fail(self._formatMessage(msg, safe_repr(member) + " unexpectedly found in " +
                                          safe_repr(container)))

    def assertIsInstance(self, obj, cls, msg=None):
        if not isinstance(obj, cls):
            self.fail(self._formatMessage(msg, safe_repr(obj) + " is not an instance of " +
                                          _type_text(cls)))

    def assertNotIsInstance(self, obj, cls, msg=None):
        if isinstance(obj, cls):
            self.fail(self._formatMessage(msg, safe_repr(obj) + " is an instance of " +
                                          _type_text(cls)))

    def assertGreater(self, a, b, msg=None):
        if not a > b:
            self.fail(self._formatMessage(msg, safe_repr(a) + " not greater than " + safe_repr(b)))

    def assertGreaterEqual(self, a, b, msg=None):
        if not a >= b:
            self.fail(self._formatMessage(msg, safe_repr(a) + " not greater than or equal to " +
                                          safe_repr(b)))

    def assertLess(self, a, b, msg=None):
        if not a < b:
            self.fail(self._formatMessage(msg, safe_repr(a) + " not less than " + safe_repr(b)))

    def assertLessEqual(self, a, b, msg=None):
        if not a <= b:
            self.fail(self._formatMessage(msg, safe_repr(a) + " not less than or equal to " +
                                          safe_repr(b)))

    def assertRegex(self, text, expected_regex, msg=None):
        import re
        if isinstance(expected_regex, str):
            expected_regex = re.compile(expected_regex)
        if not expected_regex.search(text):
            self.fail(self._formatMessage(msg, "Regex didn't match: " +
                                          repr(expected_regex.pattern) + " not found in " +
                                          repr(text)))

    def assertNotRegex(self, text, unexpected_regex, msg=None):
        import re
        if isinstance(unexpected_regex, str):
            unexpected_regex = re.compile(unexpected_regex)
        match = unexpected_regex.search(text)
        if match:
            self.fail(self._formatMessage(msg, "Regex matched: " + repr(text[match.start():match.end()]) +
                                          " matches " + repr(unexpected_regex.pattern) + " in " +
                                          repr(text)))

    def assertRaises(self, expected_exception, *args, **kwargs):
        context = _AssertRaisesContext(expected_exception, self, None, kwargs.pop("msg", None))
        if not args:
            return context
        callable_obj = args[0]
        context.obj_name = getattr(callable_obj, "__name__", None) or str(callable_obj)
        with context:
            callable_obj(*args[1:], **kwargs)
        return None

    def assertRaisesRegex(self, expected_exception, expected_regex, *args, **kwargs):
        context = _AssertRaisesContext(expected_exception, self, expected_regex,
                                       kwargs.pop("msg", None))
        if not args:
            return context
        callable_obj = args[0]
        context.obj_name = getattr(callable_obj, "__name__", None) or str(callable_obj)
        with context:
            callable_obj(*args[1:], **kwargs)
        return None

    def assertLogs(self, logger=None, level=None):
        return _AssertLogsContext(self, logger, level, False)

    def assertNoLogs(self, logger=None, level=None):
        return _AssertLogsContext(self, logger, level, True)

    def assertWarns(self, expected_warning, *args, **kwargs):
        context = _AssertWarnsContext(expected_warning, self, None, kwargs.pop("msg", None))
        if not args:
            return context
        with context:
            args[0](*args[1:], **kwargs)
        return None


def _callable(obj):
    return callable(obj) or hasattr(type(obj), "__call__")


def _type_text(cls):
    if isinstance(cls, tuple):
        return "(" + ", ".join(_type_text(c) for c in cls) + ")"
    return "<class '" + cls.__name__ + "'>"


class FunctionTestCase(TestCase):
    def __init__(self, testFunc, setUp=None, tearDown=None, description=None):
        TestCase.__init__(self)
        self._setUpFunc = setUp
        self._tearDownFunc = tearDown
        self._testFunc = testFunc
        self._description = description

    def setUp(self):
        if self._setUpFunc is not None:
            self._setUpFunc()

    def tearDown(self):
        if self._tearDownFunc is not None:
            self._tearDownFunc()

    def runTest(self):
        self._testFunc()

    def id(self):
        return self._testFunc.__name__

    def __str__(self):
        return _class_name(type(self)) + " (" + self._testFunc.__name__ + ")"

    def shortDescription(self):
        if self._description is not None:
            return self._description
        doc = getattr(self._testFunc, "__doc__", None)
        return doc and doc.split("\n")[0].strip() or None


class IsolatedAsyncioTestCase(TestCase):
    # Each test runs in an event loop of its own; the fixtures and cleanups may be
    # coroutine functions, and asyncSetUp and asyncTearDown run inside the loop.
    def __init__(self, methodName="runTest"):
        TestCase.__init__(self, methodName)
        self._asyncioRunner = None

    async def asyncSetUp(self):
        pass

    async def asyncTearDown(self):
        pass

    def addAsyncCleanup(self, func, *args, **kwargs):
        self.addCleanup(func, *args, **kwargs)

    def _run_maybe_coroutine(self, value):
        import asyncio
        if asyncio.iscoroutine(value):
            return self._asyncioRunner.run(value)
        return value

    def _callSetUp(self):
        self.setUp()
        self._run_maybe_coroutine(self.asyncSetUp())

    def _callTestMethod(self, method):
        self._run_maybe_coroutine(method())

    def _callTearDown(self):
        self._run_maybe_coroutine(self.asyncTearDown())
        self.tearDown()

    def _callCleanup(self, function, *args, **kwargs):
        self._run_maybe_coroutine(function(*args, **kwargs))

    def run(self, result=None):
        import asyncio
        self._asyncioRunner = asyncio.Runner()
        try:
            return TestCase.run(self, result)
        finally:
            self._asyncioRunner.close()
            self._asyncioRunner = None


# --- suites ---------------------------------------------------------------------------------

class BaseTestSuite:
    def __init__(self, tests=()):
        self._tests = []
        self.addTests(tests)

    def __repr__(self):
        return "<unittest.suite.TestSuite tests=" + repr(self._tests) + ">"

    def __eq__(self, other):
        if not isinstance(other, BaseTestSuite):
            return NotImplemented
        return list(self) == list(other)

    def __iter__(self):
        return iter(self._tests)

    def countTestCases(self):
        cases = 0
        for test in self._tests:
            cases += test.countTestCases()
        return cases

    def addTest(self, test):
        if not _callable(test):
            raise TypeError(repr(test) + " is not callable")
        if isinstance(test, type) and issubclass(test, (TestCase, TestSuite)):
            raise TypeError("TestCases and TestSuites must be instantiated before passing them "
                            "to addTest()")
        self._tests.append(test)

    def addTests(self, tests):
        if isinstance(tests, str):
            raise TypeError("tests must be an iterable of tests, not a string")
        for test in tests:
            self.addTest(test)

    def run(self, result):
        for test in self._tests:
            if result.shouldStop:
                break
            test(result)
        return result

    def __call__(self, *args, **kwds):
        return self.run(*args, **kwds)

    def debug(self):
        for test in self._tests:
            test.debug()


class _ClassFixtureError:
    # Stands for a failed setUpClass or tearDownClass in the result lists.
    def __init__(self, description):
        self.description = description

    def id(self):
        return self.description

    def shortDescription(self):
        return None

    def __str__(self):
        return self.description


class TestSuite(BaseTestSuite):
    def run(self, result, debug=False):
        top_level = False
        if not getattr(result, "_testRunEntered", False):
            result._testRunEntered = True
            top_level = True
        for test in self._tests:
            if result.shouldStop:
                break
            if isinstance(test, TestCase):
                self._tear_down_previous(test, result)
                self._set_up_class(test, result)
                result._previousTestClass = type(test)
                if getattr(type(test), "_classSetupFailed", False):
                    continue
            test(result)
        if top_level:
            self._tear_down_previous(None, result)
            result._testRunEntered = False
        return result

    def _set_up_class(self, test, result):
        previous = getattr(result, "_previousTestClass", None)
        current = type(test)
        if current is previous:
            return
        current._classSetupFailed = False
        if _get_mark(current, "__unittest_skip__", False):
            return
        try:
            current.setUpClass()
        except SkipTest as e:
            current._classSetupFailed = True
            for t in self._tests:
                if type(t) is current:
                    result.addSkip(t, str(e))
        except Exception as e:
            current._classSetupFailed = True
            error = _ClassFixtureError("setUpClass (" + _class_name(current) + ")")
            result.addError(error, (type(e), e, None))
            for e2 in current.doClassCleanups():
                result.addError(error, (type(e2), e2, None))

    def _tear_down_previous(self, test, result):
        previous = getattr(result, "_previousTestClass", None)
        current = type(test) if test is not None else None
        if previous is None or current is previous:
            return
        if getattr(previous, "_classSetupFailed", False):
            return
        if _get_mark(previous, "__unittest_skip__", False):
            return
        try:
            previous.tearDownClass()
        except Exception as e:
            error = _ClassFixtureError("tearDownClass (" + _class_name(previous) + ")")
            result.addError(error, (type(e), e, None))
        for e2 in previous.doClassCleanups():
            error = _ClassFixtureError("tearDownClass (" + _class_name(previous) + ")")
            result.addError(error, (type(e2), e2, None))


# --- loading --------------------------------------------------------------------------------

def _is_test_case_class(obj):
    try:
        return isinstance(obj, type) and issubclass(obj, TestCase)
    except Exception:
        return False


def _is_class(obj):
    try:
        if isinstance(obj, type):
            return True
    except Exception:
        pass
    return hasattr(obj, "__mro__") or hasattr(obj, "__bases__")


def _subclass_of_test_case(obj):
    if not _is_class(obj):
        return False
    try:
        return issubclass(obj, TestCase)
    except Exception:
        return False


def _attribute_names(cls):
    names = set()
    for klass in getattr(cls, "__mro__", (cls,)):
        try:
            names.update(klass.__dict__)
        except Exception:
            pass
    if not names:
        names.update(dir(cls))
    return sorted(names)


class TestLoader:
    testMethodPrefix = "test"
    sortTestMethodsUsing = None
    suiteClass = TestSuite
    testNamePatterns = None

    def __init__(self):
        self.errors = []

    def getTestCaseNames(self, testCaseClass):
        names = []
        for name in _attribute_names(testCaseClass):
            if not name.startswith(self.testMethodPrefix):
                continue
            if not callable(getattr(testCaseClass, name)):
                continue
            if self.testNamePatterns:
                import fnmatch
                full = _class_name(testCaseClass) + "." + name
                if not any(fnmatch.fnmatchcase(full, p) for p in self.testNamePatterns):
                    continue
            names.append(name)
        names.sort()
        return names

    def loadTestsFromTestCase(self, testCaseClass):
        if _subclass_of_test_case(testCaseClass) and issubclass(testCaseClass, TestSuite):
            raise TypeError("Test cases should not be derived from TestSuite.")
        names = self.getTestCaseNames(testCaseClass)
        if not names and hasattr(testCaseClass, "runTest"):
            names = ["runTest"]
        return self.suiteClass([testCaseClass(n) for n in names])

    def loadTestsFromModule(self, module, *args, pattern=None, **kws):
        tests = []
        for name in sorted(set(dir(module))):
            obj = getattr(module, name)
            if _subclass_of_test_case(obj) and obj is not TestCase and \
                    obj is not FunctionTestCase and obj is not IsolatedAsyncioTestCase:
                tests.append(self.loadTestsFromTestCase(obj))
        load = getattr(module, "load_tests", None)
        suite = self.suiteClass(tests)
        if load is not None:
            return load(self, suite, pattern)
        return suite

    def loadTestsFromName(self, name, module=None):
        parts = name.split(".")
        obj = module
        if obj is None:
            obj = __import__(parts[0])
            parts = parts[1:]
        parent = None
        for part in parts:
            parent = obj
            obj = getattr(obj, part)
        if _subclass_of_test_case(obj):
            return self.loadTestsFromTestCase(obj)
        if _subclass_of_test_case(parent):
            return self.suiteClass([parent(parts[-1])])
        if isinstance(obj, TestSuite):
            return obj
        if isinstance(obj, TestCase):
            return obj
        if callable(obj):
            test = obj()
            if isinstance(test, (TestSuite, TestCase)):
                return test
            raise TypeError("calling " + repr(obj) + " returned " + repr(test) +
                            ", not a test")
        raise TypeError("don't know how to make test from: " + repr(obj))

    def loadTestsFromNames(self, names, module=None):
        return self.suiteClass([self.loadTestsFromName(n, module) for n in names])


defaultTestLoader = TestLoader()


def getTestCaseNames(testCaseClass, prefix, sortUsing=None, testNamePatterns=None):
    loader = TestLoader()
    loader.testMethodPrefix = prefix
    loader.testNamePatterns = testNamePatterns
    return loader.getTestCaseNames(testCaseClass)


def makeSuite(testCaseClass, prefix="test", sortUsing=None, suiteClass=TestSuite):
    loader = TestLoader()
    loader.testMethodPrefix = prefix
    loader.suiteClass = suiteClass
    return loader.loadTestsFromTestCase(testCaseClass)


def findTestCases(module, prefix="test", sortUsing=None, suiteClass=TestSuite):
    loader = TestLoader()
    loader.testMethodPrefix = prefix
    loader.suiteClass = suiteClass
    return loader.loadTestsFromModule(module)


# --- results --------------------------------------------------------------------------------

class TestResult:
    _previousTestClass = None
    _testRunEntered = False

    def __init__(self, stream=None, descriptions=None, verbosity=None):
        self.failfast = False
        self.failures = []
        self.errors = []
        self.testsRun = 0
        self.skipped = []
        self.expectedFailures = []
        self.unexpectedSuccesses = []
        self.shouldStop = False
        self.buffer = False
        self.tb_locals = False

    def printErrors(self):
        pass

    def startTest(self, test):
        self.testsRun += 1

    def startTestRun(self):
        pass

    def stopTest(self, test):
        pass

    def stopTestRun(self):
        pass

    def _exc_info_to_string(self, err, test):
        return _format_error(err[1])

    def addError(self, test, err):
        self.errors.append((test, self._exc_info_to_string(err, test)))
        if self.failfast:
            self.stop()

    def addFailure(self, test, err):
        self.failures.append((test, self._exc_info_to_string(err, test)))
        if self.failfast:
            self.stop()

    def addSubTest(self, test, subtest, err):
        if err is not None:
            if issubclass(err[0], test.failureException):
                self.failures.append((subtest, self._exc_info_to_string(err, test)))
            else:
                self.errors.append((subtest, self._exc_info_to_string(err, test)))
            if self.failfast:
                self.stop()

    def addSuccess(self, test):
        pass

    def addSkip(self, test, reason):
        self.skipped.append((test, reason))

    def addExpectedFailure(self, test, err):
        self.expectedFailures.append((test, self._exc_info_to_string(err, test)))

    def addUnexpectedSuccess(self, test):
        self.unexpectedSuccesses.append(test)
        if self.failfast:
            self.stop()

    def wasSuccessful(self):
        return (len(self.failures) == len(self.errors) == 0 and
                len(self.unexpectedSuccesses) == 0)

    def stop(self):
        self.shouldStop = True

    def __repr__(self):
        return ("<unittest.result.TestResult run=" + str(self.testsRun) + " errors=" +
                str(len(self.errors)) + " failures=" + str(len(self.failures)) + ">")


class _PrintStream:
    # Standard output through print(), for a runtime whose sys offers no stderr.
    def write(self, text):
        print(text, end="")

    def flush(self):
        pass


def _error_stream():
    stream = getattr(sys, "stderr", None)
    if stream is None:
        return _PrintStream()
    return stream


class _WritelnDecorator:
    def __init__(self, stream):
        self.stream = stream

    def write(self, text):
        self.stream.write(text)

    def writeln(self, arg=None):
        if arg:
            self.stream.write(arg)
        self.stream.write("\n")

    def flush(self):
        flush = getattr(self.stream, "flush", None)
        if flush is not None:
            flush()


class TextTestResult(TestResult):
    separator1 = "=" * 70
    separator2 = "-" * 70

    def __init__(self, stream, descriptions, verbosity):
        TestResult.__init__(self, stream, descriptions, verbosity)
        self.stream = stream
        self.showAll = verbosity > 1
        self.dots = verbosity == 1
        self.descriptions = descriptions
        self._newline = True

    def getDescription(self, test):
        doc_first_line = test.shortDescription()
        if self.descriptions and doc_first_line:
            return str(test) + "\n" + doc_first_line
        return str(test)

    def startTest(self, test):
        TestResult.startTest(self, test)
        if self.showAll:
            self.stream.write(self.getDescription(test))
            self.stream.write(" ... ")
            self.stream.flush()
            self._newline = False

    def _write_status(self, test, status):
        is_subtest = isinstance(test, _SubTest)
        if is_subtest or self._newline:
            if not self._newline:
                self.stream.writeln()
            if is_subtest:
                self.stream.write("  ")
            self.stream.write(self.getDescription(test))
            self.stream.write(" ... ")
        self.stream.writeln(status)
        self.stream.flush()
        self._newline = True

    def addSubTest(self, test, subtest, err):
        if err is not None:
            if self.showAll:
                if issubclass(err[0], subtest.failureException):
                    self._write_status(subtest, "FAIL")
                else:
                    self._write_status(subtest, "ERROR")
            elif self.dots:
                if issubclass(err[0], subtest.failureException):
                    self.stream.write("F")
                else:
                    self.stream.write("E")
                self.stream.flush()
        TestResult.addSubTest(self, test, subtest, err)

    def addSuccess(self, test):
        TestResult.addSuccess(self, test)
        if self.showAll:
            self._write_status(test, "ok")
        elif self.dots:
            self.stream.write(".")
            self.stream.flush()

    def addError(self, test, err):
        TestResult.addError(self, test, err)
        if self.showAll:
            self._write_status(test, "ERROR")
        elif self.dots:
            self.stream.write("E")
            self.stream.flush()

    def addFailure(self, test, err):
        TestResult.addFailure(self, test, err)
        if self.showAll:
            self._write_status(test, "FAIL")
        elif self.dots:
            self.stream.write("F")
            self.stream.flush()

    def addSkip(self, test, reason):
        TestResult.addSkip(self, test, reason)
        if self.showAll:
            self._write_status(test, "skipped " + repr(reason))
        elif self.dots:
            self.stream.write("s")
            self.stream.flush()

    def addExpectedFailure(self, test, err):
        TestResult.addExpectedFailure(self, test, err)
        if self.showAll:
            self.stream.writeln("expected failure")
            self.stream.flush()
        elif self.dots:
            self.stream.write("x")
            self.stream.flush()

    def addUnexpectedSuccess(self, test):
        TestResult.addUnexpectedSuccess(self, test)
        if self.showAll:
            self.stream.writeln("unexpected success")
            self.stream.flush()
        elif self.dots:
            self.stream.write("u")
            self.stream.flush()

    def printErrors(self):
        if self.dots or self.showAll:
            self.stream.writeln()
            self.stream.flush()
        self.printErrorList("ERROR", self.errors)
        self.printErrorList("FAIL", self.failures)
        for test in self.unexpectedSuccesses:
            self.stream.writeln(self.separator1)
            self.stream.writeln("UNEXPECTED SUCCESS: " + self.getDescription(test))
            self.stream.flush()

    def printErrorList(self, flavour, errors):
        for test, err in errors:
            self.stream.writeln(self.separator1)
            self.stream.writeln(flavour + ": " + self.getDescription(test))
            self.stream.writeln(self.separator2)
            self.stream.writeln(err)
            self.stream.flush()


class TextTestRunner:
    resultclass = TextTestResult

    def __init__(self, stream=None, descriptions=True, verbosity=1, failfast=False, buffer=False,
                 resultclass=None, warnings=None, *, tb_locals=False):
        if stream is None:
            stream = _error_stream()
        self.stream = _WritelnDecorator(stream)
        self.descriptions = descriptions
        self.verbosity = verbosity
        self.failfast = failfast
        self.buffer = buffer
        self.tb_locals = tb_locals
        self.warnings = warnings
        if resultclass is not None:
            self.resultclass = resultclass

    def _makeResult(self):
        return self.resultclass(self.stream, self.descriptions, self.verbosity)

    def run(self, test):
        result = self._makeResult()
        result.failfast = self.failfast
        result.buffer = self.buffer
        result.tb_locals = self.tb_locals
        start_time = _time.perf_counter()
        result.startTestRun()
        try:
            test(result)
        finally:
            result.stopTestRun()
        stop_time = _time.perf_counter()
        time_taken = stop_time - start_time
        result.printErrors()
        if hasattr(result, "separator2"):
            self.stream.writeln(result.separator2)
        run = result.testsRun
        self.stream.writeln("Ran " + str(run) + " test" + ("" if run == 1 else "s") + " in " +
                            ("%.3f" % time_taken) + "s")
        self.stream.writeln()
        expected_fails = len(result.expectedFailures)
        unexpected_successes = len(result.unexpectedSuccesses)
        skipped = len(result.skipped)
        infos = []
        if not result.wasSuccessful():
            self.stream.write("FAILED")
            failed = len(result.failures)
            errored = len(result.errors)
            if failed:
                infos.append("failures=" + str(failed))
            if errored:
                infos.append("errors=" + str(errored))
        elif run == 0 and not skipped:
            self.stream.write("NO TESTS RAN")
        else:
            self.stream.write("OK")
        if skipped:
            infos.append("skipped=" + str(skipped))
        if expected_fails:
            infos.append("expected failures=" + str(expected_fails))
        if unexpected_successes:
            infos.append("unexpected successes=" + str(unexpected_successes))
        if infos:
            self.stream.writeln(" (" + ", ".join(infos) + ")")
        else:
            self.stream.write("\n")
        self.stream.flush()
        return result


# --- main -----------------------------------------------------------------------------------

_USAGE = """usage: python -m unittest [-h] [-v] [-q] [--locals] [-f] [-c] [-b] [-k TESTNAMEPATTERNS] [tests ...]
"""


class _ModuleView:
    # The test classes of a module that cannot be imported by name, such as the main script.
    def __init__(self, names):
        self._names = names

    def __dir__(self):
        return list(self._names)


def _main_module():
    modules = getattr(sys, "modules", None)
    if modules is not None:
        m = modules.get("__main__")
        if m is not None:
            return m
    return None


def _main_test_classes():
    # Every TestCase subclass defined so far, by name; the library's own are left out.
    found = {}
    for cls in _defined_test_classes:
        if cls is not FunctionTestCase and cls is not IsolatedAsyncioTestCase:
            found[cls.__name__] = cls
    return found


class _ClassesModule:
    def __init__(self, classes):
        self._classes = classes

    def __getattr__(self, name):
        if name in self._classes:
            return self._classes[name]
        raise AttributeError(name)


class TestProgram:
    module = None
    verbosity = 1
    failfast = None
    catchbreak = None
    buffer = None
    progName = None
    warnings = None
    testNamePatterns = None

    def __init__(self, module="__main__", defaultTest=None, argv=None, testRunner=None,
                 testLoader=defaultTestLoader, exit=True, verbosity=1, failfast=None,
                 catchbreak=None, buffer=None, warnings=None, *, tb_locals=False):
        self.exit = exit
        self.failfast = failfast
        self.catchbreak = catchbreak
        self.verbosity = verbosity
        self.buffer = buffer
        self.tb_locals = tb_locals
        self.defaultTest = defaultTest
        self.testRunner = testRunner
        self.testLoader = testLoader
        self.module = module
        if argv is None:
            argv = list(getattr(sys, "argv", ["python"]))
        self.progName = argv[0] if argv else "python"
        self.parseArgs(argv)
        self.runTests()

    def _load_module(self):
        module = self.module
        if isinstance(module, str):
            if module == "__main__":
                found = _main_module()
                if found is not None:
                    return found
                return _ClassesModule(_main_test_classes())
            module = __import__(module)
        return module

    def usageExit(self, msg=None):
        if msg:
            print(msg)
        print(_USAGE, end="")
        sys.exit(2)

    def parseArgs(self, argv):
        names = []
        args = argv[1:]
        i = 0
        while i < len(args):
            a = args[i]
            if a in ("-v", "--verbose"):
                self.verbosity = 2
            elif a in ("-q", "--quiet"):
                self.verbosity = 0
            elif a in ("-f", "--failfast"):
                self.failfast = True
            elif a in ("-b", "--buffer"):
                self.buffer = True
            elif a in ("-c", "--catch", "--locals"):
                pass
            elif a == "-k":
                i += 1
                if i >= len(args):
                    self.usageExit("argument -k: expected one argument")
                pattern = args[i]
                if "*" not in pattern:
                    pattern = "*" + pattern + "*"
                if self.testNamePatterns is None:
                    self.testNamePatterns = []
                self.testNamePatterns.append(pattern)
            elif a in ("-h", "--help"):
                self.usageExit()
            elif a.startswith("-"):
                self.usageExit("unrecognized arguments: " + a)
            else:
                names.append(a)
            i += 1
        if names:
            self.testNames = names
        elif self.defaultTest is None:
            self.testNames = None
        elif isinstance(self.defaultTest, str):
            self.testNames = [self.defaultTest]
        else:
            self.testNames = list(self.defaultTest)
        self.createTests()

    def createTests(self, from_discovery=False, Loader=None):
        if self.testNamePatterns:
            # A loader of its own, so the shared default loader keeps no patterns.
            loader = TestLoader()
            loader.testNamePatterns = self.testNamePatterns
            self.testLoader = loader
        module = self._load_module()
        if isinstance(module, _ClassesModule):
            tests = []
            classes = module._classes
            for name in sorted(classes):
                tests.append(self.testLoader.loadTestsFromTestCase(classes[name]))
            if self.testNames is None:
                self.test = self.testLoader.suiteClass(tests)
            else:
                self.test = self.testLoader.loadTestsFromNames(self.testNames, module)
            return
        if self.testNames is None:
            self.test = self.testLoader.loadTestsFromModule(module)
        else:
            self.test = self.testLoader.loadTestsFromNames(self.testNames, module)

    def runTests(self):
        runner = self.testRunner
        if runner is None:
            runner = TextTestRunner
        if isinstance(runner, type) or _is_class(runner):
            try:
                runner = runner(verbosity=self.verbosity, failfast=bool(self.failfast),
                                buffer=bool(self.buffer), warnings=self.warnings,
                                tb_locals=self.tb_locals)
            except TypeError:
                runner = runner()
        self.result = runner.run(self.test)
        if self.exit:
            sys.exit(0 if self.result.wasSuccessful() else 1)


main = TestProgram


def installHandler():
    pass


def registerResult(result):
    pass


def removeResult(result):
    return False


def removeHandler(method=None):
    if method is not None:
        return method
    return None
