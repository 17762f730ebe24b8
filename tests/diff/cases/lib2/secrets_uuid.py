# Token shapes and ranges (the values themselves are random), the UUID class on fixed
# inputs, and the name-based uuid3/uuid5.
import secrets
import uuid

t = secrets.token_bytes(16)
print(type(t).__name__, len(t), len(secrets.token_bytes()), len(secrets.token_hex(5)))
print(all(c in "0123456789abcdef" for c in secrets.token_hex()))
u = secrets.token_urlsafe(30)
print(len(u), all(c.isalnum() or c in "-_" for c in u))
print(len({secrets.token_hex(8) for _ in range(50)}))
print(all(0 <= secrets.randbelow(7) < 7 for _ in range(200)), secrets.randbits(0))
print(all(0 <= secrets.randbits(5) < 32 for _ in range(200)))
print(secrets.choice(["only"]), secrets.compare_digest(b"a", b"a"))
r = secrets.SystemRandom()
print(0.0 <= r.random() < 1.0, 3 <= r.randint(3, 4) <= 4, sorted(r.sample(range(5), 5)))
for bad in [lambda: secrets.randbelow(0), lambda: secrets.token_bytes(-1),
            lambda: secrets.choice([])]:
    try:
        bad()
    except (ValueError, IndexError) as e:
        print(type(e).__name__, e)

x = uuid.UUID("{12345678-1234-5678-1234-567812345678}")
print(x, repr(x), x.hex, x.int, x.version, x.variant, x.urn)
print(x.fields, x.time_low, x.time_mid, x.time_hi_version, x.clock_seq, x.node)
print(x.bytes, x.bytes_le)
print(uuid.UUID(bytes=x.bytes) == x, uuid.UUID(bytes_le=x.bytes_le) == x,
      uuid.UUID(int=x.int) == x, uuid.UUID(fields=x.fields) == x, uuid.UUID(x.urn) == x)
print(uuid.UUID(int=0), uuid.UUID(int=(1 << 128) - 1).variant)
print(uuid.uuid3(uuid.NAMESPACE_DNS, "python.org"), uuid.uuid5(uuid.NAMESPACE_DNS, "python.org"))
print(uuid.uuid5(uuid.NAMESPACE_URL, "http://example.com/"), uuid.uuid3(uuid.NAMESPACE_OID, "1.2"))
a = uuid.uuid4()
print(a.version, a.variant, len(str(a)), a != uuid.uuid4(), isinstance(hash(a), int))
b = uuid.uuid1()
print(b.version, b.variant, uuid.uuid1() > b or uuid.uuid1().time >= b.time)
print(sorted([uuid.UUID(int=3), uuid.UUID(int=1), uuid.UUID(int=2)])[0].int)
print({uuid.UUID(int=5): "v"}[uuid.UUID(int=5)])
print(uuid.UUID("12345678123456781234567812345678", version=4))
for bad in [lambda: uuid.UUID("123"), lambda: uuid.UUID(), lambda: uuid.UUID(int=-1),
            lambda: uuid.UUID(bytes=b"short"), lambda: uuid.UUID(x.hex, version=9),
            lambda: uuid.UUID("zz345678123456781234567812345678")]:
    try:
        bad()
    except (ValueError, TypeError) as e:
        print(type(e).__name__, e)
