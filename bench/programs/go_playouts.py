# Random games of go on a small board: stones are objects on points that know their
# neighbours, groups and their liberties are found by flood fill over lists, captures remove
# groups, a move that fills one's own eye or is suicide is refused, and many games are
# played out with a seeded random generator and scored by area.
import random

EMPTY, BLACK, WHITE = 0, 1, 2


class Point:
    __slots__ = ("index", "color", "neighbours", "mark")

    def __init__(self, index):
        self.index = index
        self.color = EMPTY
        self.neighbours = []
        self.mark = 0


class Board:
    def __init__(self, size):
        self.size = size
        self.points = [Point(i) for i in range(size * size)]
        for p in self.points:
            r, c = divmod(p.index, size)
            if r > 0:
                p.neighbours.append(self.points[p.index - size])
            if r < size - 1:
                p.neighbours.append(self.points[p.index + size])
            if c > 0:
                p.neighbours.append(self.points[p.index - 1])
            if c < size - 1:
                p.neighbours.append(self.points[p.index + 1])
        self.stamp = 0
        self.captured = [0, 0, 0]
        self.ko = None

    def reset(self):
        for p in self.points:
            p.color = EMPTY
        self.captured = [0, 0, 0]
        self.ko = None

    def group(self, start):
        self.stamp += 1
        stamp = self.stamp
        color = start.color
        stones = [start]
        start.mark = stamp
        libs = 0
        i = 0
        while i < len(stones):
            for n in stones[i].neighbours:
                if n.mark != stamp:
                    n.mark = stamp
                    if n.color == color:
                        stones.append(n)
                    elif n.color == EMPTY:
                        libs += 1
            i += 1
        return stones, libs

    def is_eye(self, p, color):
        for n in p.neighbours:
            if n.color != color:
                return False
        return True

    def play(self, p, color):
        if p.color != EMPTY or p is self.ko:
            return False
        if self.is_eye(p, color):
            return False
        other = 3 - color
        p.color = color
        dead = []
        for n in p.neighbours:
            if n.color == other:
                stones, libs = self.group(n)
                if libs == 0:
                    dead.extend(stones)
        if not dead:
            stones, libs = self.group(p)
            if libs == 0:
                p.color = EMPTY
                return False
        for s in dead:
            s.color = EMPTY
        self.captured[color] += len(dead)
        self.ko = dead[0] if len(dead) == 1 else None
        return True

    def score(self):
        total = [0, 0, 0]
        for p in self.points:
            if p.color != EMPTY:
                total[p.color] += 1
            else:
                seen = set(n.color for n in p.neighbours)
                if len(seen) == 1:
                    total[min(seen)] += 1
        return total


def playout(board, rng):
    board.reset()
    color = BLACK
    passes = 0
    moves = 0
    empties = list(board.points)
    while passes < 2 and moves < 400:
        rng.shuffle(empties)
        played = False
        for p in empties:
            if p.color == EMPTY and board.play(p, color):
                played = True
                moves += 1
                break
        passes = 0 if played else passes + 1
        color = 3 - color
    return board.score(), moves


def main():
    rng = random.Random(2024)
    board = Board(9)
    wins = [0, 0, 0]
    lengths = 0
    caps = 0
    for _ in range(60):
        (empty, black, white), moves = playout(board, rng)
        wins[BLACK if black > white + 6 else WHITE] += 1
        lengths += moves
        caps += sum(board.captured)
    print(wins, lengths, caps)
    print(rng.randrange(1000), rng.random() < 0.5, rng.choice("abcdef"))


main()
