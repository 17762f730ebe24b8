# An inventory system: products in categories, stock held in several warehouses, orders that
# reserve and ship stock, restocking when a level falls under its reorder point, transfers
# between warehouses, and the reports a stock clerk reads (low stock, value by category,
# movements), printed with format specs.
from dataclasses import dataclass, field
from enum import IntEnum
from collections import defaultdict


class Category(IntEnum):
    TOOLS = 1
    FASTENERS = 2
    ELECTRICAL = 3
    PLUMBING = 4
    PAINT = 5
    GARDEN = 6


class Move(IntEnum):
    RECEIVE = 1
    SHIP = 2
    TRANSFER_OUT = 3
    TRANSFER_IN = 4
    ADJUST = 5


@dataclass(frozen=True)
class Product:
    sku: str
    name: str
    category: Category
    cost_cents: int
    reorder_at: int
    reorder_qty: int


@dataclass
class Movement:
    day: int
    kind: Move
    sku: str
    qty: int
    where: str


@dataclass
class Warehouse:
    name: str
    stock: dict = field(default_factory=dict)
    reserved: dict = field(default_factory=dict)

    def available(self, sku):
        return self.stock.get(sku, 0) - self.reserved.get(sku, 0)


class OutOfStock(Exception):
    def __init__(self, sku, wanted, have):
        super().__init__(f"{sku}: wanted {wanted}, have {have}")
        self.sku = sku
        self.short = wanted - have


class Inventory:
    def __init__(self, products, warehouses):
        self.products = {p.sku: p for p in products}
        self.warehouses = {w: Warehouse(w) for w in warehouses}
        self.movements = []
        self.backorders = defaultdict(int)
        self.day = 0

    def record(self, kind, sku, qty, where):
        self.movements.append(Movement(self.day, kind, sku, qty, where))

    def receive(self, where, sku, qty):
        w = self.warehouses[where]
        w.stock[sku] = w.stock.get(sku, 0) + qty
        self.record(Move.RECEIVE, sku, qty, where)

    def ship(self, where, sku, qty):
        w = self.warehouses[where]
        have = w.available(sku)
        if have < qty:
            raise OutOfStock(sku, qty, have)
        w.stock[sku] -= qty
        self.record(Move.SHIP, sku, qty, where)

    def transfer(self, src, dst, sku, qty):
        self.ship(src, sku, qty)
        self.movements[-1].kind = Move.TRANSFER_OUT
        self.receive(dst, sku, qty)
        self.movements[-1].kind = Move.TRANSFER_IN

    def fill(self, sku, qty):
        # Ship from the warehouse holding most; borrow from the others when it is short.
        order = sorted(self.warehouses.values(), key=lambda w: (-w.available(sku), w.name))
        main = order[0]
        try:
            self.ship(main.name, sku, qty)
            return True
        except OutOfStock as e:
            for other in order[1:]:
                spare = other.available(sku)
                if spare > 0:
                    take = min(spare, e.short)
                    self.transfer(other.name, main.name, sku, take)
                    e.short -= take
                if e.short == 0:
                    self.ship(main.name, sku, qty)
                    return True
            self.backorders[sku] += qty
            return False

    def restock(self):
        for sku, p in self.products.items():
            total = sum(w.available(sku) for w in self.warehouses.values())
            if total < p.reorder_at:
                lowest = min(self.warehouses.values(), key=lambda w: (w.available(sku), w.name))
                self.receive(lowest.name, sku, p.reorder_qty + self.backorders.pop(sku, 0))

    def value_by_category(self):
        values = defaultdict(int)
        for w in self.warehouses.values():
            for sku, qty in w.stock.items():
                p = self.products[sku]
                values[p.category] += qty * p.cost_cents
        return values


def make_products():
    words = ["hammer", "screw", "cable", "valve", "primer", "rake", "drill", "bolt", "switch",
             "pipe", "brush", "hose", "saw", "nut", "fuse", "tap", "roller", "shears"]
    products = []
    for i in range(90):
        word = words[i % len(words)]
        cat = Category(i % len(Category) + 1)
        products.append(Product(f"{cat.name[:3]}-{i:04d}", f"{word} {i // len(words) + 1}", cat,
                                150 + (i * 379) % 9000, 20 + i % 30, 60 + (i * 7) % 90))
    return products


def simulate(days, seed):
    inv = Inventory(make_products(), ["east", "west", "north"])
    skus = sorted(inv.products)
    for sku in skus:
        for where in inv.warehouses:
            inv.receive(where, sku, 40)
    filled = unfilled = 0
    for day in range(1, days + 1):
        inv.day = day
        for _ in range(60):
            seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
            sku = skus[(seed >> 4) % len(skus)]
            qty = 1 + (seed >> 12) % 12
            if inv.fill(sku, qty):
                filled += 1
            else:
                unfilled += 1
        if day % 3 == 0:
            inv.restock()
    return inv, filled, unfilled


inv, filled, unfilled = simulate(600, 99)
print(f"orders filled {filled}, unfilled {unfilled}, movements {len(inv.movements)}")
counts = defaultdict(int)
units = defaultdict(int)
for m in inv.movements:
    counts[m.kind] += 1
    units[m.kind] += m.qty
for kind in Move:
    print(f"  {kind.name:<13}{counts[kind]:>7d}{units[kind]:>9,d}")
values = inv.value_by_category()
grand = sum(values.values())
for cat, v in sorted(values.items(), key=lambda kv: kv[1], reverse=True):
    print(f"  {cat.name.title():<11} ${v / 100:>12,.2f} {100 * v / grand:5.1f}%")
low = []
for sku, p in inv.products.items():
    total = sum(w.stock.get(sku, 0) for w in inv.warehouses.values())
    if total < p.reorder_at * 2:
        low.append((total, sku, p.name))
low.sort()
print("low stock:", len(low))
for total, sku, name in low[:6]:
    print("  {:<9} {:<12} {:>4}".format(sku, name, total))
busiest = defaultdict(int)
for m in inv.movements:
    if m.kind == Move.SHIP:
        busiest[(m.where, inv.products[m.sku].category)] += m.qty
top = sorted(busiest.items(), key=lambda kv: (-kv[1], kv[0][0], kv[0][1]))[:5]
print("; ".join(f"{w}/{c.name}={q}" for (w, c), q in top))
print(inv.products["TOO-0000"], inv.movements[-1])
print(sorted(inv.backorders.items())[:4], sum(inv.backorders.values()))
for w in inv.warehouses.values():
    print(f"{w.name:>6}: {len(w.stock)} skus, {sum(w.stock.values()):6d} units")
