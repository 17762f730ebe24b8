# The json module's names written in VoraRa; dumps and loads are native.
import json

JSONDecodeError = ValueError


def dump(obj, fp, **kwargs):
    fp.write(json.dumps(obj, **kwargs))


def load(fp, **kwargs):
    return json.loads(fp.read(), **kwargs)
