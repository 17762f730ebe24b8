-- An operating-system scheduler simulation: tasks of four kinds (idle, worker, handler,
-- device) in priority order pass packets through queues, wait, hold and release each other.
local IDLE, WORKER, HANDLER_A, HANDLER_B, DEVICE_A, DEVICE_B = 0, 1, 2, 3, 4, 5

local function new_packet(link, ident, kind)
  return {link = link, ident = ident, kind = kind, datum = 0, data = {0, 0, 0, 0}}
end

local function append_packet(packet, queue)
  packet.link = nil
  if queue == nil then return packet end
  local p = queue
  while p.link ~= nil do p = p.link end
  p.link = packet
  return queue
end

local function new_task(ident, priority, queue, kind)
  return {ident = ident, priority = priority, queue = queue, kind = kind, waiting = queue == nil,
          held = false, count = 0, control = 1, handler_queue = nil, device_queue = nil, pending = nil}
end

local S = {}
S.__index = S

local function new_scheduler()
  return setmetatable({tasks = {}, order = {}, queue_count = 0, hold_count = 0}, S)
end

function S:add(task)
  self.tasks[task.ident] = task
  self.order[#self.order + 1] = task
  table.sort(self.order, function(a, b) return a.priority > b.priority end)
end

function S:runnable(task)
  return not task.held and not (task.waiting and task.queue == nil)
end

function S:send(packet, target_ident)
  local target = self.tasks[target_ident]
  self.queue_count = self.queue_count + 1
  packet.link = nil
  packet.ident = target_ident
  if target.queue == nil then
    target.queue = packet
    target.waiting = false
  else
    target.queue = append_packet(packet, target.queue)
  end
end

function S:take(task)
  local packet = task.queue
  if packet ~= nil then
    task.queue = packet.link
    packet.link = nil
  end
  return packet
end

function S:release(ident) self.tasks[ident].held = false end

function S:step(task)
  local packet = nil
  if task.waiting and task.queue ~= nil then
    packet = self:take(task)
    task.waiting = false
  end
  local kind = task.kind
  if kind == IDLE then
    task.count = task.count - 1
    if task.count == 0 then return false end
    if task.control & 1 == 0 then
      task.control = task.control >> 1
      self:release(DEVICE_A)
    else
      task.control = (task.control >> 1) ~ 0xD008
      self:release(DEVICE_B)
    end
  elseif kind == WORKER then
    if packet == nil then
      task.waiting = true
    else
      if task.control == HANDLER_A then task.control = HANDLER_B else task.control = HANDLER_A end
      packet.datum = 0
      for i = 1, 4 do
        task.count = task.count + 1
        if task.count > 26 then task.count = 1 end
        packet.data[i] = task.count
      end
      self:send(packet, task.control)
    end
  elseif kind == HANDLER_A or kind == HANDLER_B then
    if packet ~= nil then
      if packet.kind == 1 then
        task.handler_queue = append_packet(packet, task.handler_queue)
      else
        task.device_queue = append_packet(packet, task.device_queue)
      end
    end
    local work = task.handler_queue
    if work ~= nil then
      if work.datum < 4 then
        local dev = task.device_queue
        if dev ~= nil then
          task.device_queue = dev.link
          dev.datum = work.data[work.datum + 1]
          work.datum = work.datum + 1
          self:send(dev, kind == HANDLER_A and DEVICE_A or DEVICE_B)
          return true
        end
      else
        task.handler_queue = work.link
        self:send(work, WORKER)
        return true
      end
    end
    task.waiting = true
  else
    if packet == nil then
      if task.pending == nil then
        task.waiting = true
      else
        local p = task.pending
        task.pending = nil
        self:send(p, kind == DEVICE_A and HANDLER_A or HANDLER_B)
      end
    else
      task.pending = packet
      self.hold_count = self.hold_count + 1
      task.held = true
    end
  end
  return true
end

function S:run()
  local going = true
  while going do
    local ran = false
    for _, task in ipairs(self.order) do
      if self:runnable(task) then
        going = self:step(task)
        ran = true
        if not going then break end
        if not task.held then break end
      end
    end
    if not ran then
      for _, task in ipairs(self.order) do task.held = false end
    end
  end
end

local function simulate(rounds)
  local s = new_scheduler()
  local idle = new_task(IDLE, 0, nil, IDLE)
  idle.count = rounds
  idle.waiting = false
  s:add(idle)
  local wq = append_packet(new_packet(nil, WORKER, 1), nil)
  wq = append_packet(new_packet(nil, WORKER, 1), wq)
  s:add(new_task(WORKER, 1000, wq, WORKER))
  for _, ip in ipairs({{HANDLER_A, 2000}, {HANDLER_B, 3000}}) do
    local q = append_packet(new_packet(nil, DEVICE_A, 0), nil)
    q = append_packet(new_packet(nil, DEVICE_A, 0), q)
    q = append_packet(new_packet(nil, DEVICE_A, 0), q)
    s:add(new_task(ip[1], ip[2], q, ip[1]))
  end
  s:add(new_task(DEVICE_A, 4000, nil, DEVICE_A))
  s:add(new_task(DEVICE_B, 5000, nil, DEVICE_B))
  s:run()
  return s.queue_count, s.hold_count
end

local queued, held = simulate(130000)
print(string.format("%d", queued))
print(string.format("%d", held))
