# A sales report: orders are written as CSV into an io.StringIO with csv.writer, read back with
# csv.DictReader, checked, aggregated by region, product and month, and the report is printed
# with aligned columns and written out again as CSV with csv.DictWriter.
import csv
import io
from collections import defaultdict

REGIONS = ["north", "south", "east", "west", "central"]
PRODUCTS = [("widget", 1250), ("gadget", 3999), ("doohickey", 575), ("sprocket", 1820),
            ("gizmo", 9900), ("thingamajig", 2450), ("whatsit", 130)]
REPS = ["ana", "bo", "chen", "dara", "eli", "fay", "gus", "hana", "ivo", "jun"]


def make_orders(n, seed):
    out = io.StringIO()
    w = csv.writer(out)
    w.writerow(["order_id", "date", "region", "rep", "product", "qty", "unit_cents", "note"])
    for i in range(n):
        seed = (seed * 6364136223846793005 + 1442695040888963407) % (1 << 64)
        r = seed >> 33
        month = 1 + r % 12
        day = 1 + (r >> 4) % 28
        product, price = PRODUCTS[(r >> 9) % len(PRODUCTS)]
        qty = 1 + (r >> 12) % 40
        note = ""
        if r % 17 == 0:
            note = 'rush, "priority"'
        elif r % 23 == 0:
            note = "back-order"
        if r % 101 == 0:
            qty = -qty  # a bad row the report must reject
        w.writerow([f"A{i:06d}", f"2026-{month:02d}-{day:02d}", REGIONS[(r >> 5) % 5],
                    REPS[(r >> 14) % len(REPS)], product, qty, price, note])
    return out.getvalue()


class Totals:
    __slots__ = ("orders", "units", "cents")

    def __init__(self):
        self.orders = 0
        self.units = 0
        self.cents = 0

    def add(self, units, cents):
        self.orders += 1
        self.units += units
        self.cents += cents


def money(cents):
    return f"{cents / 100:,.2f}"


def read_orders(text):
    rejected = []
    rows = []
    for row in csv.DictReader(io.StringIO(text)):
        qty = int(row["qty"])
        if qty <= 0:
            rejected.append(row["order_id"])
            continue
        row["qty"] = qty
        row["unit_cents"] = int(row["unit_cents"])
        row["month"] = int(row["date"][5:7])
        rows.append(row)
    return rows, rejected


def aggregate(rows):
    by_region = defaultdict(Totals)
    by_product = defaultdict(Totals)
    by_month = defaultdict(Totals)
    by_rep = defaultdict(Totals)
    rush = 0
    for row in rows:
        cents = row["qty"] * row["unit_cents"]
        if "rush" in row["note"]:
            cents += cents // 20
            rush += 1
        by_region[row["region"]].add(row["qty"], cents)
        by_product[row["product"]].add(row["qty"], cents)
        by_month[row["month"]].add(row["qty"], cents)
        by_rep[row["rep"]].add(row["qty"], cents)
    return by_region, by_product, by_month, by_rep, rush


def table(title, groups, key_width=12):
    lines = [f"== {title}", f"{'':<{key_width}} {'orders':>7} {'units':>8} {'revenue':>14} {'avg':>9}"]
    ordered = sorted(groups.items(), key=lambda kv: (-kv[1].cents, str(kv[0])))
    for key, t in ordered:
        avg = t.cents / t.orders / 100
        lines.append(f"{str(key):<{key_width}} {t.orders:>7d} {t.units:>8,} {money(t.cents):>14} {avg:>9.2f}")
    total = sum(t.cents for t in groups.values())
    lines.append(f"{'total':<{key_width}} {sum(t.orders for t in groups.values()):>7d} "
                 f"{sum(t.units for t in groups.values()):>8,} {money(total):>14}")
    return lines


def region_product_matrix(rows):
    cells = {}
    for row in rows:
        k = (row["region"], row["product"])
        cells[k] = cells.get(k, 0) + row["qty"]
    names = [p for p, _ in PRODUCTS]
    lines = ["region   " + " ".join(f"{p[:6]:>6}" for p in names)]
    for region in REGIONS:
        lines.append(f"{region:<8} " + " ".join(f"{cells.get((region, p), 0):6d}" for p in names))
    return lines


def write_summary(by_rep):
    out = io.StringIO()
    w = csv.DictWriter(out, fieldnames=["rep", "orders", "units", "revenue", "share"])
    w.writeheader()
    grand = sum(t.cents for t in by_rep.values())
    for rep in sorted(by_rep, key=lambda r: by_rep[r].cents, reverse=True):
        t = by_rep[rep]
        w.writerow({"rep": rep, "orders": t.orders, "units": t.units,
                    "revenue": f"{t.cents / 100:.2f}", "share": f"{100 * t.cents / grand:.1f}%"})
    return out.getvalue()


def top_orders(rows, n):
    best = sorted(rows, key=lambda r: (-r["qty"] * r["unit_cents"], r["order_id"]))[:n]
    return ["{order_id} {date} {region:<7} {product:<12} {qty:>3} x {price:>7}".format(
        price=money(r["unit_cents"]), **r) for r in best]


def quarter_of(month):
    return (month - 1) // 3 + 1


def quarters(by_month):
    q = {}
    for month, t in by_month.items():
        q.setdefault(quarter_of(month), []).append(t.cents)
    return [f"Q{k}: {money(sum(v)):>14}  ({len(v)} months)" for k, v in sorted(q.items())]


text = make_orders(9000, 2026)
checks = []
for rounds in range(3):
    rows, rejected = read_orders(text)
    by_region, by_product, by_month, by_rep, rush = aggregate(rows)
    summary = write_summary(by_rep)
    checks.append((len(rows), len(rejected), rush, len(summary)))

print(f"rows {len(rows)}, rejected {len(rejected)} (first {', '.join(rejected[:3])}), rush {rush}")
print(f"input {len(text)} chars, {text.count(chr(10))} lines; rounds agree: {len(set(checks)) == 1}")
for line in table("by region", by_region):
    print(line)
for line in table("by product", by_product, 14):
    print(line)
for line in table("by month", by_month, 6)[:6]:
    print(line)
for line in quarters(by_month):
    print(line)
for line in region_product_matrix(rows):
    print(line)
for line in top_orders(rows, 5):
    print(line)
back = list(csv.reader(io.StringIO(summary)))
print(summary.splitlines()[0])
print(back[1], back[-1])
quoted = [r for r in csv.reader(io.StringIO(text)) if '"' in r[7]]
print(len(quoted), quoted[0][7] if quoted else None)
