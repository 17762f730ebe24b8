# Facts about the platform as the runtime presents it: a Windows system (os.name "nt",
# sys.platform "win32"), its Python level taken from sys.version_info. Values the runtime
# cannot see come from the environment or stay empty, as Python's module leaves them.
import os
import sys

_implementation = "VoraRa"


def _env(name, default=""):
    value = os.getenv(name)
    return value if value else default


def system():
    return "Windows"


def node():
    return _env("COMPUTERNAME", _env("HOSTNAME"))


def release():
    return "10"


def version():
    return "10.0"


def machine():
    return _env("PROCESSOR_ARCHITECTURE", "AMD64")


def processor():
    return _env("PROCESSOR_IDENTIFIER")


def architecture(executable=None, bits="", linkage=""):
    return ("64bit", "WindowsPE")


class uname_result:
    def __init__(self, system, node, release, version, machine):
        self.system = system
        self.node = node
        self.release = release
        self.version = version
        self.machine = machine

    @property
    def processor(self):
        return processor()

    def _fields(self):
        return (self.system, self.node, self.release, self.version, self.machine,
                self.processor)

    def __iter__(self):
        return iter(self._fields())

    def __getitem__(self, i):
        return self._fields()[i]

    def __len__(self):
        return 6

    def __eq__(self, other):
        return tuple(self) == tuple(other)

    def __repr__(self):
        return ("uname_result(system=" + repr(self.system) + ", node=" + repr(self.node) +
                ", release=" + repr(self.release) + ", version=" + repr(self.version) +
                ", machine=" + repr(self.machine) + ")")


def uname():
    return uname_result(system(), node(), release(), version(), machine())


def python_version_tuple():
    info = sys.version_info
    return (str(info[0]), str(info[1]), str(info[2]))


def python_version():
    return ".".join(python_version_tuple())


def python_implementation():
    return _implementation


def python_compiler():
    return ""


def python_build():
    return ("", "")


def python_branch():
    return ""


def python_revision():
    return ""


def platform(aliased=False, terse=False):
    if terse:
        return system() + "-" + release()
    return system() + "-" + release() + "-" + version() + "-SP0"


def win32_ver(release="", version="", csd="", ptype=""):
    return ("10", "10.0", "SP0", "Multiprocessor Free")


def win32_edition():
    return ""


def win32_is_iot():
    return False


def mac_ver(release="", versioninfo=("", "", ""), machine=""):
    return (release, versioninfo, machine)


def libc_ver(executable=None, lib="", version="", chunksize=16384):
    return (lib, version)


def freedesktop_os_release():
    raise OSError("freedesktop_os_release is not available on Windows")


def java_ver(release="", vendor="", vminfo=("", "", ""), osinfo=("", "", "")):
    return (release, vendor, vminfo, osinfo)
