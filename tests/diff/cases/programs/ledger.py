# A bank ledger in decimal: postings, interest with rounding modes, currency splits, balances.
from decimal import Decimal, ROUND_HALF_UP, ROUND_HALF_EVEN, ROUND_DOWN, getcontext, localcontext, InvalidOperation

CENT = Decimal("0.01")

class Account:
    def __init__(self, name, opening="0"):
        self.name = name
        self.balance = Decimal(opening)
        self.history = []
    def post(self, amount, memo):
        amount = Decimal(amount).quantize(CENT, rounding=ROUND_HALF_UP)
        self.balance += amount
        self.history.append((memo, amount, self.balance))

class Ledger:
    def __init__(self):
        self.accounts = {}
    def open(self, name, opening="0"):
        self.accounts[name] = Account(name, opening)
    def transfer(self, src, dst, amount, memo):
        a = Decimal(amount)
        if a <= 0:
            raise ValueError("amount must be positive")
        if self.accounts[src].balance < a:
            raise ValueError("insufficient funds in %s" % src)
        self.accounts[src].post(-a, memo)
        self.accounts[dst].post(a, memo)
    def total(self):
        return sum((acc.balance for acc in self.accounts.values()), Decimal(0))

def split(amount, parts):
    amount = Decimal(amount)
    base = (amount / parts).quantize(CENT, rounding=ROUND_DOWN)
    shares = [base] * parts
    rest = int((amount - base * parts) / CENT)
    for i in range(rest):
        shares[i] += CENT
    return shares

led = Ledger()
for i in range(20):
    led.open("acct%02d" % i, "%d.%02d" % (1000 + i * 37, i * 3 % 100))
start_total = led.total()
fails = 0
for k in range(2000):
    src = "acct%02d" % (k * 7 % 20)
    dst = "acct%02d" % ((k * 11 + 3) % 20)
    amt = Decimal(k % 977) / Decimal(7)
    try:
        led.transfer(src, dst, amt.quantize(CENT), "t%d" % k)
    except ValueError:
        fails += 1
print(fails, led.total() == start_total, led.total())
rates = [Decimal("0.0125"), Decimal("0.035"), Decimal("0.0499")]
for name in sorted(led.accounts)[:4]:
    acc = led.accounts[name]
    for r in rates:
        interest = (acc.balance * r / 12).quantize(CENT, rounding=ROUND_HALF_EVEN)
        acc.post(interest, "interest %s" % r)
    print(name, acc.balance, acc.history[-1])
print(split("100.00", 3), split("0.05", 4), sum(split("999.99", 7)))
with localcontext() as ctx:
    ctx.prec = 6
    print(Decimal(1) / Decimal(7), Decimal("123456789") + 0)
print(getcontext().prec, Decimal("1.10") + Decimal("2.205"), Decimal("2.675").quantize(CENT), Decimal("-0.5").quantize(Decimal(1)))
try:
    Decimal("abc")
except InvalidOperation:
    print("InvalidOperation")
print(Decimal("1e3").normalize(), Decimal("100").normalize(), Decimal("1.500").as_tuple(), Decimal(0.1))
