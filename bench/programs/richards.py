# An operating-system scheduler simulation: tasks of four kinds (idle, worker, handler,
# device) in priority order pass packets through queues, wait, hold and release each other.
IDLE = 0
WORKER = 1
HANDLER_A = 2
HANDLER_B = 3
DEVICE_A = 4
DEVICE_B = 5


class Packet:
    def __init__(self, link, ident, kind):
        self.link = link
        self.ident = ident
        self.kind = kind
        self.datum = 0
        self.data = [0, 0, 0, 0]


def append_packet(packet, queue):
    packet.link = None
    if queue is None:
        return packet
    p = queue
    while p.link is not None:
        p = p.link
    p.link = packet
    return queue


class Task:
    def __init__(self, ident, priority, queue, kind):
        self.ident = ident
        self.priority = priority
        self.queue = queue
        self.kind = kind
        self.waiting = queue is None
        self.held = False
        self.count = 0
        self.control = 1
        self.handler_queue = None
        self.device_queue = None
        self.pending = None


class Scheduler:
    def __init__(self):
        self.tasks = [None] * 6
        self.order = []
        self.queue_count = 0
        self.hold_count = 0

    def add(self, task):
        self.tasks[task.ident] = task
        self.order.append(task)
        self.order.sort(key=lambda t: -t.priority)

    def runnable(self, task):
        return not task.held and not (task.waiting and task.queue is None)

    def send(self, packet, target_ident):
        target = self.tasks[target_ident]
        self.queue_count += 1
        packet.link = None
        packet.ident = target_ident
        if target.queue is None:
            target.queue = packet
            target.waiting = False
        else:
            target.queue = append_packet(packet, target.queue)

    def take(self, task):
        packet = task.queue
        if packet is not None:
            task.queue = packet.link
            packet.link = None
        return packet

    def step(self, task):
        packet = None
        if task.waiting and task.queue is not None:
            packet = self.take(task)
            task.waiting = False
        if task.kind == IDLE:
            task.count -= 1
            if task.count == 0:
                return False
            if task.control & 1 == 0:
                task.control = task.control >> 1
                self.release(DEVICE_A)
            else:
                task.control = (task.control >> 1) ^ 0xD008
                self.release(DEVICE_B)
        elif task.kind == WORKER:
            if packet is None:
                task.waiting = True
            else:
                task.control = HANDLER_B if task.control == HANDLER_A else HANDLER_A
                packet.datum = 0
                for i in range(4):
                    task.count += 1
                    if task.count > 26:
                        task.count = 1
                    packet.data[i] = task.count
                self.send(packet, task.control)
        elif task.kind == HANDLER_A or task.kind == HANDLER_B:
            if packet is not None:
                if packet.kind == 1:
                    task.handler_queue = append_packet(packet, task.handler_queue)
                else:
                    task.device_queue = append_packet(packet, task.device_queue)
            work = task.handler_queue
            if work is not None:
                if work.datum < 4:
                    dev = task.device_queue
                    if dev is not None:
                        task.device_queue = dev.link
                        dev.datum = work.data[work.datum]
                        work.datum += 1
                        self.send(dev, DEVICE_A if task.kind == HANDLER_A else DEVICE_B)
                        return True
                else:
                    task.handler_queue = work.link
                    self.send(work, WORKER)
                    return True
            task.waiting = True
        else:
            if packet is None:
                if task.pending is None:
                    task.waiting = True
                else:
                    p = task.pending
                    task.pending = None
                    self.send(p, HANDLER_A if task.kind == DEVICE_A else HANDLER_B)
            else:
                task.pending = packet
                self.hold_count += 1
                task.held = True
        return True

    def release(self, ident):
        self.tasks[ident].held = False

    def run(self):
        going = True
        while going:
            ran = False
            for task in self.order:
                if self.runnable(task):
                    going = self.step(task)
                    ran = True
                    if not going:
                        break
                    if task.held:
                        continue
                    break
            if not ran:
                for task in self.order:
                    task.held = False


def simulate(rounds):
    s = Scheduler()
    idle = Task(IDLE, 0, None, IDLE)
    idle.count = rounds
    idle.waiting = False
    s.add(idle)
    wq = append_packet(Packet(None, WORKER, 1), None)
    wq = append_packet(Packet(None, WORKER, 1), wq)
    s.add(Task(WORKER, 1000, wq, WORKER))
    for ident, priority in ((HANDLER_A, 2000), (HANDLER_B, 3000)):
        q = append_packet(Packet(None, DEVICE_A, 0), None)
        q = append_packet(Packet(None, DEVICE_A, 0), q)
        q = append_packet(Packet(None, DEVICE_A, 0), q)
        s.add(Task(ident, priority, q, ident))
    s.add(Task(DEVICE_A, 4000, None, DEVICE_A))
    s.add(Task(DEVICE_B, 5000, None, DEVICE_B))
    s.run()
    return s.queue_count, s.hold_count


queued, held = simulate(130000)
print(queued)
print(held)
