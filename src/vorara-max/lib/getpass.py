# Password prompts. The runtime has no terminal control, so the password is read with
# input() like any other line (it is echoed).
import os


class GetPassWarning(UserWarning):
    pass


def getpass(prompt="Password: ", stream=None):
    if stream is not None:
        stream.write(prompt)
        prompt = ""
    try:
        return input(prompt)
    except EOFError:
        raise


def getuser():
    for name in ("LOGNAME", "USER", "LNAME", "USERNAME"):
        user = os.getenv(name)
        if user:
            return user
    raise OSError("No username set in the environment")
