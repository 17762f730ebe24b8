# The shape of platform's answers (their values are the host's).
import platform

for name in ["system", "node", "release", "version", "machine", "processor",
             "python_version", "python_implementation", "platform"]:
    value = getattr(platform, name)()
    print(name, type(value).__name__)
print(len(platform.python_version_tuple()), len(platform.uname()), len(platform.architecture()))
print(platform.uname().system == platform.system())
