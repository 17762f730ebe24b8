# A text adventure played by a scripted player: rooms joined by exits, items to take, drop and
# use, locked doors, a lantern that runs down, and a parser that reads each command line with
# str.split. Many short games are played from seeded command streams; the totals are printed.
from dataclasses import dataclass, field
from enum import IntEnum


class Direction(IntEnum):
    NORTH = 0
    EAST = 1
    SOUTH = 2
    WEST = 3
    UP = 4
    DOWN = 5


OPPOSITE = {
    Direction.NORTH: Direction.SOUTH,
    Direction.SOUTH: Direction.NORTH,
    Direction.EAST: Direction.WEST,
    Direction.WEST: Direction.EAST,
    Direction.UP: Direction.DOWN,
    Direction.DOWN: Direction.UP,
}

ALIASES = {"n": "north", "e": "east", "s": "south", "w": "west", "u": "up", "d": "down",
           "get": "take", "grab": "take", "l": "look", "i": "inventory"}


@dataclass
class Item:
    name: str
    weight: int
    points: int = 0
    opens: str = ""


@dataclass
class Room:
    name: str
    dark: bool = False
    exits: dict = field(default_factory=dict)
    locked: dict = field(default_factory=dict)
    items: list = field(default_factory=list)
    visits: int = 0


class World:
    def __init__(self):
        self.rooms = {}

    def add(self, name, dark=False):
        room = Room(name, dark)
        self.rooms[name] = room
        return room

    def join(self, a, direction, b, key=""):
        self.rooms[a].exits[direction] = b
        self.rooms[b].exits[OPPOSITE[direction]] = a
        if key:
            self.rooms[a].locked[direction] = key
            self.rooms[b].locked[OPPOSITE[direction]] = key


def build_world():
    w = World()
    for name, dark in [("hall", False), ("library", False), ("cellar", True), ("garden", False),
                       ("tower", False), ("vault", True), ("kitchen", False), ("attic", True)]:
        w.add(name, dark)
    w.join("hall", Direction.NORTH, "library")
    w.join("hall", Direction.DOWN, "cellar")
    w.join("hall", Direction.EAST, "kitchen")
    w.join("kitchen", Direction.NORTH, "garden")
    w.join("library", Direction.UP, "tower", key="brass key")
    w.join("cellar", Direction.EAST, "vault", key="iron key")
    w.join("tower", Direction.UP, "attic")
    w.join("garden", Direction.WEST, "library")
    w.rooms["hall"].items.append(Item("lantern", 3))
    w.rooms["library"].items.append(Item("brass key", 1, 5, "brass key"))
    w.rooms["kitchen"].items.append(Item("bread", 1, 2))
    w.rooms["garden"].items.append(Item("iron key", 2, 5, "iron key"))
    w.rooms["cellar"].items.append(Item("wine", 2, 3))
    w.rooms["vault"].items.append(Item("gold", 5, 50))
    w.rooms["tower"].items.append(Item("telescope", 4, 10))
    w.rooms["attic"].items.append(Item("map", 1, 20))
    return w


class Player:
    MAX_LOAD = 10

    def __init__(self, world):
        self.world = world
        self.where = "hall"
        self.carrying = []
        self.moves = 0
        self.score = 0
        self.lamp = 40
        self.messages = []

    def room(self):
        return self.world.rooms[self.where]

    def load(self):
        return sum(it.weight for it in self.carrying)

    def has(self, name):
        return any(it.name == name for it in self.carrying)

    def can_see(self):
        return not self.room().dark or (self.has("lantern") and self.lamp > 0)

    def say(self, text):
        self.messages.append(text)

    def go(self, word):
        try:
            d = Direction[word.upper()]
        except KeyError:
            self.say(f"I don't know the way '{word}'.")
            return
        room = self.room()
        if d not in room.exits:
            self.say(f"No exit {d.name.lower()} from the {room.name}.")
            return
        key = room.locked.get(d)
        if key and not self.has(key):
            self.say(f"The way {d.name.lower()} is locked.")
            return
        self.where = room.exits[d]
        self.room().visits += 1
        self.say(f"You go {d.name.lower()} to the {self.where}.")

    def take(self, name):
        if not self.can_see():
            self.say("It is too dark to find anything.")
            return
        room = self.room()
        for it in room.items:
            if it.name == name:
                if self.load() + it.weight > self.MAX_LOAD:
                    self.say(f"The {name} is too heavy ({self.load():2d}+{it.weight}).")
                    return
                room.items.remove(it)
                self.carrying.append(it)
                self.score += it.points
                self.say(f"Taken: {name:<10} (+{it.points:>2})")
                return
        self.say(f"There is no {name} here.")

    def drop(self, name):
        for it in self.carrying:
            if it.name == name:
                self.carrying.remove(it)
                self.room().items.append(it)
                self.say(f"Dropped {name}.")
                return
        self.say(f"You have no {name}.")

    def look(self):
        room = self.room()
        if not self.can_see():
            self.say("Darkness.")
            return
        exits = ", ".join(d.name.lower() for d in sorted(room.exits))
        things = ", ".join(it.name for it in room.items) or "nothing"
        self.say(f"{room.name.title()}: exits {exits}; you see {things}.")

    def inventory(self):
        names = sorted((it.name for it in self.carrying), key=lambda n: (len(n), n))
        self.say("Carrying: " + (", ".join(names) if names else "nothing"))

    def command(self, line):
        words = line.strip().lower().split()
        if not words:
            return
        verb = ALIASES.get(words[0], words[0])
        rest = " ".join(words[1:])
        self.moves += 1
        if self.has("lantern") and self.lamp > 0:
            self.lamp -= 1
        if verb in ("north", "east", "south", "west", "up", "down"):
            self.go(verb)
        elif verb == "go":
            self.go(ALIASES.get(rest, rest))
        elif verb == "take":
            self.take(rest)
        elif verb == "drop":
            self.drop(rest)
        elif verb == "look":
            self.look()
        elif verb == "inventory":
            self.inventory()
        else:
            self.say(f"I don't understand '{verb}'.")


VERBS = ["n", "e", "s", "w", "u", "d", "go north", "go west", "look", "i", "take lantern",
         "take brass key", "take iron key", "take gold", "take map", "take bread",
         "take telescope", "take wine", "drop bread", "drop wine", "drop telescope", "dance"]


def play(seed, length):
    world = build_world()
    p = Player(world)
    for _ in range(length):
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        p.command(VERBS[(seed >> 8) % len(VERBS)])
    return p


totals = {"score": 0, "moves": 0, "messages": 0}
best = None
visits = {}
first_words = {}
GAMES = 1000
for game in range(GAMES):
    p = play(game * 7919 + 1, 60)
    totals["score"] += p.score
    totals["moves"] += p.moves
    totals["messages"] += len(p.messages)
    for room in p.world.rooms.values():
        visits[room.name] = visits.get(room.name, 0) + room.visits
    for m in p.messages:
        w = m.split()[0]
        first_words[w] = first_words.get(w, 0) + 1
    if best is None or (p.score, -p.moves) > (best[0], -best[1]):
        best = (p.score, p.moves, game, p.where, p.lamp)

print(f"games {GAMES}  score {totals['score']:>7d}  moves {totals['moves']:>6d}  "
      f"messages {totals['messages']}")
print("best game {2}: score {0}, {1} moves, ends in the {3}, lamp {4}".format(*best))
for name, n in sorted(visits.items(), key=lambda kv: (-kv[1], kv[0])):
    print(f"  {name:<8} {n:6d}")
for w, n in sorted(first_words.items(), key=lambda kv: -kv[1])[:8]:
    print(f"  {w!r:<12}{n:>6}")
last = play(12345, 25)
print("\n".join(last.messages[-6:]))
