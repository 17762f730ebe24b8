# A bank simulation: customers hold checking and savings accounts in integer cents; deposits,
# withdrawals, transfers and card payments arrive from a seeded stream, overdrafts are refused
# by an exception, fees and monthly interest are booked, a fraud rule flags bursts, and the
# month-end statements and the ledger's balance check are printed.
import itertools
from dataclasses import dataclass, field
from enum import IntEnum


class Kind(IntEnum):
    DEPOSIT = 1
    WITHDRAW = 2
    TRANSFER = 3
    CARD = 4
    FEE = 5
    INTEREST = 6


class AccountType(IntEnum):
    CHECKING = 1
    SAVINGS = 2


@dataclass(order=True)
class Transaction:
    day: int
    seq: int
    kind: Kind = field(compare=False)
    account: str = field(compare=False)
    cents: int = field(compare=False)
    memo: str = field(compare=False, default="")


class InsufficientFunds(Exception):
    def __init__(self, account, wanted):
        super().__init__(f"{account.number}: balance {account.balance}, wanted {wanted}")
        self.account = account
        self.wanted = wanted


class Account:
    OVERDRAFT = {AccountType.CHECKING: 20000, AccountType.SAVINGS: 0}
    RATE_BP = {AccountType.CHECKING: 10, AccountType.SAVINGS: 250}

    def __init__(self, number, owner, kind):
        self.number = number
        self.owner = owner
        self.kind = kind
        self.balance = 0
        self.history = []
        self.low = 0

    def post(self, tx):
        self.balance += tx.cents
        self.history.append(tx)
        if self.balance < self.low:
            self.low = self.balance

    def can_pay(self, cents):
        return self.balance - cents >= -self.OVERDRAFT[self.kind]

    def __repr__(self):
        return f"Account({self.number!r}, {self.kind.name}, {self.balance})"


class Bank:
    def __init__(self):
        self.accounts = {}
        self.ledger = []
        self.seq = itertools.count(1)
        self.refused = 0
        self.flags = []
        self.day = 0

    def open(self, owner, kind):
        number = f"{kind.name[0]}{len(self.accounts) + 1:05d}"
        acct = Account(number, owner, kind)
        self.accounts[number] = acct
        return acct

    def book(self, kind, acct, cents, memo=""):
        tx = Transaction(self.day, next(self.seq), kind, acct.number, cents, memo)
        acct.post(tx)
        self.ledger.append(tx)
        return tx

    def deposit(self, acct, cents):
        return self.book(Kind.DEPOSIT, acct, cents)

    def withdraw(self, acct, cents, kind=Kind.WITHDRAW, memo=""):
        if not acct.can_pay(cents):
            raise InsufficientFunds(acct, cents)
        tx = self.book(kind, acct, -cents, memo)
        if acct.balance < 0:
            self.book(Kind.FEE, acct, -350, memo="overdraft fee")
        return tx

    def transfer(self, src, dst, cents):
        self.withdraw(src, cents, Kind.TRANSFER, memo=f"to {dst.number}")
        self.book(Kind.TRANSFER, dst, cents, memo=f"from {src.number}")

    def month_end(self):
        for acct in self.accounts.values():
            if acct.balance > 0:
                interest = acct.balance * Account.RATE_BP[acct.kind] // 120000
                if interest:
                    self.book(Kind.INTEREST, acct, interest)
            elif acct.kind == AccountType.CHECKING and acct.balance < -10000:
                self.book(Kind.FEE, acct, -1500, memo="negative balance")

    def check_fraud(self, acct):
        recent = [t for t in acct.history[-6:] if t.kind == Kind.CARD and t.day == self.day]
        if len(recent) >= 4:
            self.flags.append((self.day, acct.number, -sum(t.cents for t in recent)))


def simulate(customers, days, seed):
    bank = Bank()
    owners = []
    for i in range(customers):
        c = bank.open(f"cust{i:03d}", AccountType.CHECKING)
        s = bank.open(f"cust{i:03d}", AccountType.SAVINGS)
        bank.deposit(c, 50000 + i * 1000)
        bank.deposit(s, 200000 + i * 5000)
        owners.append((c, s))
    rng = seed
    for day in range(1, days + 1):
        bank.day = day
        for _ in range(customers * 3):
            rng = (rng * 1103515245 + 12345) & 0x7FFFFFFF
            r = rng >> 8
            c, s = owners[r % customers]
            op = (r >> 7) % 10
            amount = 100 * (1 + (r >> 11) % 900)
            try:
                if op < 2:
                    bank.deposit(c, amount * 3)
                elif op < 4:
                    bank.withdraw(c, amount)
                elif op < 7:
                    bank.withdraw(c, amount // 4, Kind.CARD, memo=f"shop {r % 37}")
                    bank.check_fraud(c)
                elif op < 9:
                    bank.transfer(s, c, amount)
                else:
                    other, _ = owners[(r >> 3) % customers]
                    bank.transfer(c, other, amount // 2)
            except InsufficientFunds:
                bank.refused += 1
        if day % 30 == 0:
            bank.month_end()
    return bank


def statement(acct, first_day, last_day):
    lines = [f"Statement {acct.number} ({acct.owner}, {acct.kind.name.lower()})"]
    opening = sum(t.cents for t in acct.history if t.day < first_day)
    lines.append(f"  {'opening':<30}{opening / 100:>12,.2f}")
    running = opening
    for t in sorted(acct.history):
        if first_day <= t.day <= last_day:
            running += t.cents
            lines.append(f"  day {t.day:3d} {t.kind.name:<9} {t.memo[:14]:<14}{t.cents / 100:>12,.2f}"
                         f"{running / 100:>12,.2f}")
    lines.append(f"  {'closing':<30}{running / 100:>12,.2f}")
    return lines


bank = simulate(80, 240, 2027)
total = sum(a.balance for a in bank.accounts.values())
booked = sum(t.cents for t in bank.ledger)
print(f"{len(bank.accounts)} accounts, {len(bank.ledger)} transactions, refused {bank.refused}")
print(f"balances {total / 100:,.2f}; ledger {booked / 100:,.2f}; agree {total == booked}")
by_kind = {}
for t in bank.ledger:
    n, s = by_kind.get(t.kind, (0, 0))
    by_kind[t.kind] = (n + 1, s + t.cents)
for kind in sorted(by_kind):
    n, s = by_kind[kind]
    print(f"  {kind.name:<9}{n:>7d}{s / 100:>16,.2f}")
richest = sorted(bank.accounts.values(), key=lambda a: (-a.balance, a.number))[:3]
poorest = sorted(bank.accounts.values(), key=lambda a: (a.low, a.number))[:3]
print("richest", richest)
print("lowest ", [(a.number, a.low) for a in poorest])
print("flags", len(bank.flags), bank.flags[:3])
for line in statement(bank.accounts["C00001"], 236, 240):
    print(line)
print(min(bank.ledger), max(bank.ledger).seq, bank.ledger[10] < bank.ledger[11])
