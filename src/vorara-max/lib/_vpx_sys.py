# Companion of the built-in sys module: the standard streams (written through print, so an
# output redirect applies to them too), limits and the interpreter's descriptive constants.


class _OutputStream:
    def __init__(self, name):
        self.name = name
        self.encoding = "utf-8"
        self.errors = "strict"
        self.closed = False

    def write(self, s):
        if not isinstance(s, str):
            raise TypeError("write() argument must be str, not " + type(s).__name__)
        print(s, end="")
        return len(s)

    def writelines(self, lines):
        for line in lines:
            self.write(line)

    def flush(self):
        pass

    def isatty(self):
        return False

    def writable(self):
        return True

    def readable(self):
        return False

    def fileno(self):
        return 1 if self.name == "<stdout>" else 2

    def __repr__(self):
        return "<_io.TextIOWrapper name='" + self.name + "' mode='w' encoding='utf-8'>"


class _InputStream:
    def __init__(self):
        self.name = "<stdin>"
        self.encoding = "utf-8"
        self.closed = False

    def readline(self):
        # Scripts here have no console to read from: standard input is always at its end.
        return ""

    def read(self):
        lines = []
        while True:
            line = self.readline()
            if not line:
                return "".join(lines)
            lines.append(line)

    def __iter__(self):
        return self

    def __next__(self):
        line = self.readline()
        if not line:
            raise StopIteration
        return line

    def isatty(self):
        return False

    def readable(self):
        return True

    def fileno(self):
        return 0


stdout = _OutputStream("<stdout>")
stderr = _OutputStream("<stderr>")
stdin = _InputStream()
__stdout__ = stdout
__stderr__ = stderr
__stdin__ = stdin

byteorder = "little"
maxunicode = 1114111
hexversion = 0x030C00F0
api_version = 1013
float_repr_style = "short"
dont_write_bytecode = True
warnoptions = []
builtin_module_names = ("builtins", "gc", "json", "math", "os", "sys")


def _Info(name, fields, values):
    # A named tuple of constants such as float_info, shown under its dotted name.
    from collections import namedtuple
    kind = namedtuple(name.split(".")[-1], fields)

    def __repr__(self):
        parts = [fields[i] + "=" + repr(self[i]) for i in range(len(fields))]
        return name + "(" + ", ".join(parts) + ")"
    kind.__repr__ = __repr__
    return kind(*values)


float_info = _Info("sys.float_info",
                   ("max", "max_exp", "max_10_exp", "min", "min_exp", "min_10_exp", "dig",
                    "mant_dig", "epsilon", "radix", "rounds"),
                   (1.7976931348623157e+308, 1024, 308, 2.2250738585072014e-308, -1021, -307, 15,
                    53, 2.220446049250313e-16, 2, 1))
int_info = _Info("sys.int_info", ("bits_per_digit", "sizeof_digit", "default_max_str_digits",
                                  "str_digits_check_threshold"), (30, 4, 4300, 640))
hash_info = _Info("sys.hash_info", ("width", "modulus", "inf", "nan", "imag", "algorithm",
                                    "hash_bits", "seed_bits", "cutoff"),
                  (64, 2305843009213693951, 314159, 0, 1000003, "siphash13", 64, 128, 0))
flags = _Info("sys.flags", ("debug", "inspect", "interactive", "optimize", "dont_write_bytecode",
                            "no_user_site", "no_site", "ignore_environment", "verbose",
                            "bytes_warning", "quiet", "hash_randomization", "isolated",
                            "dev_mode", "utf8_mode"),
              (0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, False, 1))

_recursion_limit = [1000]


def getrecursionlimit():
    return _recursion_limit[0]


def setrecursionlimit(limit):
    # Recorded for callers that read it back; the machine keeps its own frame limit.
    if not isinstance(limit, int):
        raise TypeError("'" + type(limit).__name__ + "' object cannot be interpreted as an integer")
    if limit < 1:
        raise ValueError("recursion limit must be greater or equal than 1")
    _recursion_limit[0] = limit


def getdefaultencoding():
    return "utf-8"


def getfilesystemencoding():
    return "utf-8"


def getfilesystemencodeerrors():
    return "surrogatepass"


def intern(string):
    if type(string) is not str:
        raise TypeError("intern() argument must be str, not " + type(string).__name__)
    return string


def is_finalizing():
    return False
