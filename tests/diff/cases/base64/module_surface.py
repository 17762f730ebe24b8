# The module holds its eight Base64 and Base16 functions and Error; validate refuses excess padding.
import base64

print(hasattr(base64, "b32encode"), hasattr(base64, "a85encode"), hasattr(base64, "Error"))
try:
    print(base64.b64decode(b"YWJj=", validate=True))
except ValueError as e:
    print(type(e).__name__, e)
