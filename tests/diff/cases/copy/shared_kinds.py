# What VoraRa shares where CPython copies or refuses: built-in exception instances are returned
# as they are, and an explicit memo is left untouched.
import copy

err = ValueError("x")
print(copy.copy(err) is err, copy.deepcopy(err) is err, copy.deepcopy([err])[0] is err)
memo = {}
copy.deepcopy([1, [2]], memo)
print(memo)
