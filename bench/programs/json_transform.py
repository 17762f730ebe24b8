# A JSON transformer: a feed of nested records (users with addresses, orders with lines) is
# produced as JSON text, parsed back, validated against a small schema, flattened into rows,
# renamed, grouped and re-nested into a new document, and dumped again; the sizes, a digest of
# the output and a few of its pieces are printed.
import json


def make_feed(n, seed):
    cities = ["Lisbon", "Osaka", "Quito", "Tallinn", "Accra", "Perth", "Lima", "Oslo"]
    skus = ["A-1", "B-22", "C-333", "D-4", "E-55", "F-6"]
    users = []
    for i in range(n):
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        r = seed >> 9
        orders = []
        for k in range((r >> 5) % 4):
            lines = [{"sku": skus[(r >> (k + j)) % len(skus)], "qty": 1 + (r >> j) % 5,
                      "price": round(((r >> (3 * j)) % 5000) / 100, 2)}
                     for j in range(1 + (r >> k) % 3)]
            orders.append({"id": f"o{i}-{k}", "lines": lines, "paid": (r >> k) % 3 != 0,
                           "note": None if k else "first"})
        users.append({
            "id": i,
            "name": {"first": f"user{i}", "last": "Xyz"[i % 3] * (1 + i % 4)},
            "email": f"user{i}@example.org" if i % 11 else "",
            "address": {"city": cities[r % len(cities)], "zip": f"{r % 100000:05d}",
                        "geo": [round((r % 18000) / 100 - 90, 2), round((r % 36000) / 100 - 180, 2)]},
            "tags": [t for t in ("vip", "new", "late", "eu") if (r >> (len(t) + ord(t[0]) % 7)) % 3 == 0],
            "orders": orders,
            "active": i % 7 != 3,
        })
    return json.dumps({"version": 2, "users": users})


SCHEMA = {
    "id": int,
    "name": {"first": str, "last": str},
    "email": str,
    "address": {"city": str, "zip": str, "geo": list},
    "tags": list,
    "orders": list,
    "active": bool,
}


def validate(value, schema, path, problems):
    if isinstance(schema, dict):
        if not isinstance(value, dict):
            problems.append(f"{path}: not an object")
            return
        for key, sub in schema.items():
            if key not in value:
                problems.append(f"{path}.{key}: missing")
            else:
                validate(value[key], sub, f"{path}.{key}", problems)
    elif not isinstance(value, schema):
        problems.append(f"{path}: expected {schema.__name__}, got {type(value).__name__}")


def flatten(obj, prefix="", out=None):
    if out is None:
        out = {}
    if isinstance(obj, dict):
        for k, v in obj.items():
            flatten(v, f"{prefix}{k}.", out)
    elif isinstance(obj, list) and obj and all(isinstance(x, (int, float)) for x in obj):
        out[prefix[:-1]] = ",".join(str(x) for x in obj)
    elif isinstance(obj, list):
        out[prefix[:-1] + "#"] = len(obj)
    else:
        out[prefix[:-1]] = obj
    return out


RENAME = {"name.first": "given", "name.last": "family", "address.city": "city",
          "address.zip": "postcode", "address.geo": "latlon"}


def to_row(user):
    flat = flatten({k: v for k, v in user.items() if k != "orders"})
    return {RENAME.get(k, k): v for k, v in flat.items()}


def order_total(order):
    total = 0.0
    for line in order["lines"]:
        total += line["qty"] * line["price"]
    return round(total, 2)


def regroup(users):
    cities = {}
    for u in users:
        if not u["active"]:
            continue
        city = cities.setdefault(u["address"]["city"], {"users": 0, "orders": 0, "paid": 0.0,
                                                        "unpaid": 0.0, "skus": {}})
        city["users"] += 1
        for o in u["orders"]:
            city["orders"] += 1
            total = order_total(o)
            city["paid" if o["paid"] else "unpaid"] += total
            for line in o["lines"]:
                city["skus"][line["sku"]] = city["skus"].get(line["sku"], 0) + line["qty"]
    for city in cities.values():
        city["paid"] = round(city["paid"], 2)
        city["unpaid"] = round(city["unpaid"], 2)
        city["top_sku"] = max(sorted(city["skus"]), key=lambda s: city["skus"][s], default="")
    return dict(sorted(cities.items()))


def digest(text):
    h = 0
    for ch in text:
        h = (h * 131 + ord(ch)) & 0xFFFFFFFF
    return f"{h:08x}"


def transform(text):
    doc = json.loads(text)
    problems = []
    for n, u in enumerate(doc["users"]):
        validate(u, SCHEMA, f"users[{n}]", problems)
    rows = [to_row(u) for u in doc["users"]]
    by_tag = {}
    for u in doc["users"]:
        for t in u["tags"]:
            by_tag.setdefault(t, []).append(u["id"])
    out = {
        "version": doc["version"] + 1,
        "cities": regroup(doc["users"]),
        "tags": {t: {"count": len(ids), "first": ids[:3]} for t, ids in sorted(by_tag.items())},
        "missing_email": [r["id"] for r in rows if not r["email"]][:10],
        "rows": rows[:3],
    }
    return doc, problems, rows, out


feed = make_feed(2500, 11)
doc, problems, rows, out = transform(feed)
compact = json.dumps(out)
pretty = json.dumps(out, indent=2)
again = json.loads(pretty)
print(f"feed {len(feed)} chars, {len(doc['users'])} users, problems {len(problems)}")
print(f"out {len(compact)} compact, {len(pretty)} pretty, round trip {again == out}")
print("digest", digest(compact))
for name, city in list(out["cities"].items())[:4]:
    print(f"  {name:<8} users {city['users']:4d} orders {city['orders']:4d} "
          f"paid {city['paid']:>10.2f} unpaid {city['unpaid']:>9.2f} top {city['top_sku']}")
print(json.dumps(out["tags"]))
print(json.dumps(rows[5]))
print(sorted(rows[7].keys()))
bad = json.loads(feed)
bad["users"][3]["id"] = "three"
del bad["users"][4]["address"]["zip"]
bad["users"][5]["name"] = ["x"]
errs = []
for n, u in enumerate(bad["users"][:8]):
    validate(u, SCHEMA, f"users[{n}]", errs)
print("\n".join(errs))
for text in ['{"a": [1, 2, {"b": null}]}', '[1.5e3, -0.25, true, "\\u00e9\\n"]', '{"a": 1,}']:
    try:
        print(repr(json.loads(text)))
    except ValueError:
        print("bad json")
