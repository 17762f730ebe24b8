// Pipe3D: the pipe's settings as read, then the routing pass once every position is final: the
// ends at their device ports, the course along the axes (simple candidates first, a grid search
// around equipment and through wall openings when they collide), bends, supports and flow.
#include <algorithm>
#include <cmath>
#include <queue>
#include <unordered_map>

#include "compiler.h"
#include "readers.h"
#include "vesk-pal/text.h"

namespace vesk3d::scene {

namespace {

using vesk_pal::cat;

// The grid search gives up after this many pops, so that routing always ends.
constexpr size_t kMaxSearchPops = 200000;
// Coordinates closer than this count as equal, and box tests ignore an overlap of this size, so a
// pipe may run along a face.
constexpr float kEps = 1e-4f;

// The order matters: GridSearch takes d / 2 as the axis and an even d as the positive direction,
// and direction_index falls back on entry 4, +z.
constexpr Vec3 kDirections[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};

// A negative amount shrinks the box, as route_one does with equipment.
Aabb grown(const Aabb& b, float by) {
  Aabb out = b;
  for (int i = 0; i < 3; ++i) {
    out.min[i] -= by;
    out.max[i] += by;
  }
  return out;
}

// Points on a face or within kEps of it are outside.
bool point_in_box(const Vec3& p, const Aabb& b) {
  for (int i = 0; i < 3; ++i)
    if (!(p[i] > b.min[i] + kEps && p[i] < b.max[i] - kEps)) return false;
  return true;
}

// Narrows the part of the segment, from 0 to 1, that lies between the box's faces on each axis in
// turn.
bool segment_hits_box(const Vec3& a, const Vec3& b, const Aabb& box) {
  float t0 = 0, t1 = 1;
  for (int i = 0; i < 3; ++i) {
    float d = b[i] - a[i];
    if (std::fabs(d) < 1e-9f) {
      // A segment parallel to these faces that lies on or beyond one of them cannot enter the box.
      if (a[i] <= box.min[i] + kEps || a[i] >= box.max[i] - kEps) return false;
      continue;
    }
    float u = (box.min[i] - a[i]) / d, v = (box.max[i] - a[i]) / d;
    // A segment running towards the negative side meets the far face first.
    if (u > v) std::swap(u, v);
    t0 = std::max(t0, u);
    t1 = std::min(t1, v);
  }
  // What remains must be longer than kEps as a length, so touching a corner or an edge is no hit.
  // A segment from x = 0 to 10 through a box from 4 to 6 keeps 0.4 to 0.6.
  return t1 - t0 > kEps / std::max(length(b - a), kEps);
}

Vec3 snap_to_axis(const Vec3& v) {
  int best = -1;
  float magnitude = 0;
  for (int i = 0; i < 3; ++i)
    if (std::fabs(v[i]) >= magnitude && std::fabs(v[i]) > 0) {
      magnitude = std::fabs(v[i]);
      best = i;
    }
  // A zero direction still needs an axis for the stub, and takes +z.
  if (best < 0) return {0, 0, 1};
  Vec3 out{0, 0, 0};
  out[best] = v[best] < 0 ? -1.0f : 1.0f;
  return out;
}

Vec3 unit(const Vec3& v) {
  float len = length(v);
  // A zero vector stays zero instead of being divided by its length.
  return len > 0 ? v * (1.0f / len) : Vec3{0, 0, 0};
}

// Drops points that repeat the one before, then points in the middle of a straight run: (0,0,0),
// (1,0,0), (3,0,0), (3,2,0) loses (1,0,0).
std::vector<Vec3> simplify_route(const std::vector<Vec3>& points) {
  if (points.size() < 2) return points;
  std::vector<Vec3> kept{points.front()};
  for (size_t i = 1; i < points.size(); ++i)
    if (length(points[i] - kept.back()) > kEps) kept.push_back(points[i]);
  // The last point stays even when it lies on the one kept before it.
  if (kept.size() > 1) kept.back() = points.back();
  else kept.push_back(points.back());
  std::vector<Vec3> out{kept.front()};
  for (size_t i = 1; i + 1 < kept.size(); ++i) {
    Vec3 din = unit(kept[i] - out.back()), dout = unit(kept[i + 1] - kept[i]);
    // The sign of the dot product keeps a point where the course turns straight back, which
    // has_reversal has to see.
    if (length(cross(din, dout)) < 0.001f && dot(din, dout) > 0) continue;
    out.push_back(kept[i]);
  }
  out.push_back(kept.back());
  return out;
}

bool has_reversal(const std::vector<Vec3>& c) {
  for (size_t i = 2; i < c.size(); ++i)
    if (dot(unit(c[i - 1] - c[i - 2]), unit(c[i] - c[i - 1])) < -0.99f) return true;
  return false;
}

// True when no leg moves along more than one axis.
bool axis_aligned(const std::vector<Vec3>& c) {
  for (size_t i = 1; i < c.size(); ++i) {
    int moved = 0;
    for (int a = 0; a < 3; ++a) moved += std::fabs(c[i][a] - c[i - 1][a]) > kEps;
    if (moved > 1) return false;
  }
  return true;
}

// The number of legs before the height first changes, and 0 when it never does. simple_course uses
// it to prefer courses that stay level for longer.
int level_lead(const std::vector<Vec3>& c) {
  for (size_t i = 1; i < c.size(); ++i)
    if (std::fabs(c[i][1] - c[i - 1][1]) > kEps) return static_cast<int>(i - 1);
  return 0;
}

// Everything is in world space. Equipment keeps its node so that route_one can treat the two end
// devices differently. `floors` takes the remaining shapes, which do not block a pipe but carry
// its supports, and `openings` holds the centres of wall openings.
struct Obstacles {
  std::vector<std::pair<size_t, Aabb>> equipment;  // node, world box
  std::vector<Aabb> walls, floors;
  std::vector<Vec3> openings;
};

bool is_equipment(const SceneNode& n) {
  return n.in_scene_space && n.kind != NodeKind::Pipe3D &&
         (n.kind == NodeKind::Part || n.kind == NodeKind::Device3D || n.tag.has_value());
}

// Splits a wall into boxes around its openings, so that a pipe can pass through them. The caller
// makes sure the node has a shape.
void add_wall(SceneCompiler& c, size_t node, Obstacles& o) {
  const auto* key = std::get_if<MeshKey::Wall>(&c.nodes[node].shape->shape);
  if (!key || key->points.size() < 2) return;
  const Mat4 world = node_world_matrix(c, node);
  const float t = key->thickness, height = key->height;
  // A closed wall has one more segment, from the last point back to the first.
  const size_t segments = key->closed ? key->points.size() : key->points.size() - 1;
  for (size_t s = 0; s < segments; ++s) {
    Vec2 p0 = key->points[s], p1 = key->points[(s + 1) % key->points.size()];
    Vec3 a{p0[0], 0, p0[1]}, d = Vec3{p1[0], 0, p1[1]} - a;
    float len = length(d);
    if (len <= 0) continue;
    Vec3 u = d * (1.0f / len), across{-u[2], 0, u[0]};
    Vec3 wd = unit(mat4_transform_dir(world, u));
    // Only segments along world x or z give boxes; around a slanted one an axis-aligned box would
    // cover far more than the wall itself.
    if (!(std::fabs(wd[0]) <= 0.001f || std::fabs(wd[2]) <= 0.001f)) continue;
    auto at = [&](float along, float side, float up) { return mat4_transform_point(world, a + u * along + across * side + Vec3{0, up, 0}); };
    auto piece = [&](float a0, float a1, float h0, float h1) {
      // Drops slivers, such as the part below a door whose bottom is 0.
      if (!(a1 - a0 > 0.001f && h1 - h0 > 0.001f)) return;
      Aabb box;
      for (float al : {a0, a1})
        for (float sd : {-t / 2, t / 2})
          for (float h : {h0, h1}) aabb_extend_point(box, at(al, sd, h));
      o.walls.push_back(box);
    };
    // Pieces reach half the thickness beyond both ends, which closes the corners between segments.
    float current = -t / 2;
    for (const WallCut& cut : key->cuts) {
      if (cut.segment != s) continue;
      // Cuts must come in rising order within a segment, as `current` only moves forward. With
      // length 5, thickness 0.2, height 3 and a door from 1 to 2 up to 2.1, the pieces are −0.1 to
      // 1 and 2 to 5.1 at full height, and 1 to 2 from 2.1 to 3.
      piece(current, cut.start, 0, height);
      piece(cut.start, cut.end, 0, cut.bottom);
      piece(cut.start, cut.end, cut.top, height);
      current = cut.end;
      o.openings.push_back(at((cut.start + cut.end) / 2, 0, (cut.bottom + cut.top) / 2));
    }
    piece(current, len + t / 2, 0, height);
  }
}

Obstacles collect_obstacles(SceneCompiler& c) {
  Obstacles o;
  std::vector<char> inside(c.nodes.size(), 0);  // inside equipment or a pipe
  for (size_t i = 1; i < c.nodes.size(); ++i) {
    const SceneNode& n = c.nodes[i];
    // Reads the parent's mark, so parents have to come before their children in c.nodes.
    if (n.parent && inside[*n.parent]) inside[i] = 1;
    const bool equipment = is_equipment(n);
    const bool pipe = n.kind == NodeKind::Pipe3D;
    if (equipment) {
      Aabb box = node_subtree_bounds(c, i);
      // The box spans the whole subtree, which is why plain shapes inside equipment are not
      // collected again.
      if (!box.empty()) o.equipment.emplace_back(i, aabb_transform(box, node_world_matrix(c, i)));
    } else if (!inside[i] && !pipe && n.shape) {
      if (n.kind == NodeKind::Wall) {
        add_wall(c, i, o);
      } else {
        Aabb box = mesh_cache_get(*n.shape).second->bounds();
        if (!box.empty()) o.floors.push_back(aabb_transform(box, node_world_matrix(c, i)));
      }
    }
    if (equipment || pipe) inside[i] = 1;
  }
  return o;
}

// One resolved end in world space. A diameter of 0 means the port gives none, and device_node
// tells the end's own box from other equipment.
struct PipeEnd {
  Vec3 position, direction;
  std::string medium;
  float diameter = 0;
  size_t device_node = 0;
};

std::optional<PipeEnd> resolve_pipe_end(SceneCompiler& c, size_t pipe, const std::string& text, std::string_view which) {
  const std::string label = "Pipe3D " + c.nodes[pipe].name;
  size_t split = text.find(" at ");
  if (split == std::string::npos) {
    report_node_problem(c, pipe, ProblemCode::Port001, Severity::Error,
                        cat(label, " 的 ", which, " 要写成 \"设备 at 端口\"，现在是 ", text), "start = pump1 at outlet");
    return std::nullopt;
  }
  std::string device_name(vesk_pal::trim_unicode(std::string_view(text).substr(0, split)));
  std::string port_name(vesk_pal::trim_unicode(std::string_view(text).substr(split + 4)));
  const SceneDevice* device = scene_find_device(c.devices, device_name);
  if (!device) {
    std::vector<std::string> names;
    for (const SceneDevice& d : c.devices) names.push_back(d.path);
    report_node_problem(c, pipe, ProblemCode::Port001, Severity::Error, cat(label, " 的 ", which, "：没有设备 ", device_name),
                        did_you_mean(device_name, names));
    return std::nullopt;
  }
  const PortDecl* port = nullptr;
  std::vector<std::string> names;
  for (const PortDecl& p : device->ports) {
    names.push_back(p.name);
    // The first port of that name wins, but the loop runs on to gather all names for the report.
    if (!port && p.name == port_name) port = &p;
  }
  if (!port) {
    std::string detail = names.empty() ? "它没有声明任何端口" : "有：" + vesk_pal::join(names, "、");
    report_node_problem(c, pipe, ProblemCode::Port001, Severity::Error,
                        cat(label, " 的 ", which, "：", device_name, " 没有端口 ", port_name, "（", detail, "）"),
                        did_you_mean(port_name, names));
    return std::nullopt;
  }
  const Mat4 world = node_world_matrix(c, device->node);
  return PipeEnd{mat4_transform_point(world, port->position), mat4_transform_dir(world, port->direction), port->medium,
                 port->diameter, device->node};
}

struct Candidate {
  std::vector<Vec3> points;
  // Ranks courses with equally many points: 0, the halfway jog, comes before 1, the plain order of
  // axes.
  int flag = 0;
};

std::vector<Vec3> course_of(const Vec3& start, const Vec3& a, const std::vector<Vec3>& middle, const Vec3& b,
                            const Vec3& end) {
  std::vector<Vec3> c{start, a};
  c.insert(c.end(), middle.begin(), middle.end());
  c.push_back(b);
  c.push_back(end);
  return simplify_route(c);
}

// Builds candidate courses from stub to stub, without regard to obstacles, and takes the best that
// neither doubles back nor leaves the axes.
std::vector<Vec3> simple_course(const Vec3& start, const Vec3& a, const Vec3& b, const Vec3& end, const Vec3& da,
                                const Vec3& db, float stub) {
  std::vector<int> axes;
  for (int i = 0; i < 3; ++i)
    if (std::fabs(b[i] - a[i]) > kEps) axes.push_back(i);
  std::vector<Candidate> candidates;
  std::vector<int> order = axes;
  // `axes` is in rising order, which next_permutation needs to reach every order: six for three
  // axes. With no axis left the body still runs once.
  do {
    std::vector<Vec3> middle;
    Vec3 cur = a;
    for (int axis : order) {
      cur[axis] = b[axis];
      middle.push_back(cur);
    }
    candidates.push_back({course_of(start, a, middle, b, end), 1});
  } while (std::next_permutation(order.begin(), order.end()));
  // From (0,1,0) to (4,1,3) the jogs turn at x = 2 or at z = 1.5. Between a port facing +x and one
  // facing −x both the jog and the plain orders come to four points, and the jog wins by its flag.
  if (axes.size() == 2) {
    for (int k = 0; k < 2; ++k) {
      int o = axes[k], u = axes[1 - k];
      Vec3 p1 = a;
      p1[o] = a[o] + (b[o] - a[o]) / 2;
      Vec3 p2 = p1;
      p2[u] = b[u];
      candidates.push_back({course_of(start, a, {p1, p2}, b, end), 0});
    }
  }
  const Candidate* best = nullptr;
  for (const Candidate& cand : candidates) {
    if (has_reversal(cand.points) || !axis_aligned(cand.points)) continue;
    if (!best) {
      best = &cand;
      continue;
    }
    // Fewest points first, then the flag, then the longer level start. A full tie keeps the
    // earlier candidate.
    auto rank = [](const Candidate& x) { return std::make_tuple(x.points.size(), x.flag, -level_lead(x.points)); };
    if (rank(cand) < rank(*best)) best = &cand;
  }
  if (best) return best->points;
  // When no candidate is usable, the course steps aside at right angles to both ports, goes across
  // and comes back, with the shortest list of points winning.
  float s2 = std::max(2 * stub, 0.5f);
  std::optional<std::vector<Vec3>> detour;
  for (const Vec3& d : kDirections) {
    if (std::fabs(dot(d, da)) > 0.5f || std::fabs(dot(d, db)) > 0.5f) continue;
    std::vector<Vec3> c = course_of(start, a, {a + d * s2, b + d * s2}, b, end);
    if (has_reversal(c)) continue;
    if (!detour || c.size() < detour->size()) detour = std::move(c);
  }
  if (detour) return *detour;
  // The last resort joins the two stubs directly, and that leg may be slanted.
  return simplify_route({start, a, b, end});
}

// A* over the grid of lines the obstacles, the stubs and the openings give.
struct GridSearch {
  // Ascending and more than kEps apart on each axis. route_one fills these, the blocks and the
  // penalty before calling `run`.
  std::array<std::vector<float>, 3> lines;
  std::vector<Aabb> blocks;
  // What a turn costs, as a length of pipe.
  float penalty = 0.5f;

  static int index_of(const std::vector<float>& axis, float v) {
    for (size_t i = 0; i < axis.size(); ++i)
      if (std::fabs(axis[i] - v) <= kEps) return static_cast<int>(i);
    return -1;
  }

  Vec3 point(const std::array<int, 3>& cell) const {
    return {lines[0][cell[0]], lines[1][cell[1]], lines[2][cell[2]]};
  }

  // Which grid points lie inside a block and which steps between neighbouring lines run through
  // one, marked once per search. Block faces are grid lines, so a step either crosses a block's
  // inside along its whole length or not at all; the marks are exactly what testing the point
  // and the segment against every block gives.
  std::vector<uint8_t> marks;  // per cell: bit 3 inside, bit a a step along axis a from it is blocked

  // The same order of axes as `key` in `run`.
  size_t cell_index(const std::array<int, 3>& c) const {
    return (static_cast<size_t>(c[0]) * lines[1].size() + static_cast<size_t>(c[1])) * lines[2].size() +
           static_cast<size_t>(c[2]);
  }

  void mark_blocks() {
    marks.assign(lines[0].size() * lines[1].size() * lines[2].size(), 0);
    for (const Aabb& box : blocks) {
      std::array<std::pair<int, int>, 3> inside, along;  // index ranges, inclusive
      for (int a = 0; a < 3; ++a) {
        const std::vector<float>& l = lines[a];
        int n = static_cast<int>(l.size());
        // An empty range, so a box that covers no line on an axis marks nothing.
        inside[a] = {n, -1};
        along[a] = {n, -1};
        for (int i = 0; i < n; ++i) {
          if (l[i] > box.min[a] + kEps && l[i] < box.max[a] - kEps) inside[a] = {std::min(inside[a].first, i), i};
          // True when the step from line i to the next overlaps the box by more than kEps.
          if (i + 1 < n && std::min(l[i + 1], box.max[a]) - std::max(l[i], box.min[a]) > kEps)
            along[a] = {std::min(along[a].first, i), i};
        }
      }
      // Rounds 0 to 2 mark blocked steps, with the range of steps on the axis moved along and
      // points inside on the other two. Round 3 marks the points inside on all three, which is the
      // bit 8 that `blocked` tests.
      for (int a = 0; a < 4; ++a) {
        std::array<std::pair<int, int>, 3> r = inside;
        if (a < 3) r[a] = along[a];
        for (int i = r[0].first; i <= r[0].second; ++i)
          for (int j = r[1].first; j <= r[1].second; ++j)
            for (int k = r[2].first; k <= r[2].second; ++k) marks[cell_index({i, j, k})] |= static_cast<uint8_t>(1u << a);
      }
    }
  }

  // A step from `from` to its neighbour `to` along `axis`.
  bool blocked(const std::array<int, 3>& from, const std::array<int, 3>& to, int axis) const {
    if (marks[cell_index(to)] & 8u) return true;
    // A step's bit is stored at its lower end, whichever way the step goes.
    std::array<int, 3> low = to[axis] < from[axis] ? to : from;
    return marks[cell_index(low)] & (1u << axis);
  }

  // A state is a grid point with the direction of arrival, because the cost of the next step
  // depends on whether it turns. Direction 6 stands for the finished course.
  std::optional<std::vector<Vec3>> run(const Vec3& a, const Vec3& b, int start_dir, const Vec3& db) {
    std::array<int, 3> ca, cb;
    for (int i = 0; i < 3; ++i) {
      ca[i] = index_of(lines[i], a[i]);
      cb[i] = index_of(lines[i], b[i]);
      if (ca[i] < 0 || cb[i] < 0) return std::nullopt;
    }
    const uint64_t nx = lines[0].size(), ny = lines[1].size(), nz = lines[2].size();
    auto key = [&](const std::array<int, 3>& cell, int dir) {
      return ((static_cast<uint64_t>(cell[0]) * ny + static_cast<uint64_t>(cell[1])) * nz + static_cast<uint64_t>(cell[2])) * 7 +
             static_cast<uint64_t>(dir);
    };
    struct Open {
      // The cost in whole ten-thousandths. Ties are then settled by cell and direction, so the
      // same scene gives the same course.
      uint64_t f;
      std::array<int, 3> cell;
      int dir;
      double cost;
      bool operator>(const Open& o) const {
        return std::tie(f, cell[0], cell[1], cell[2], dir) > std::tie(o.f, o.cell[0], o.cell[1], o.cell[2], o.dir);
      }
    };
    mark_blocks();
    std::priority_queue<Open, std::vector<Open>, std::greater<Open>> open;
    // Costs and predecessors by state: flat for grids of moderate size, hashed beyond that so
    // that a wide region does not allocate for states the search never reaches.
    constexpr uint64_t kNone = ~uint64_t{0};
    const uint64_t states = nx * ny * nz * 7;
    // A grid of 50 lines per axis has 875,000 states and stays flat; with 60 lines it has
    // 1,512,000 and is hashed.
    const bool flat = states <= (uint64_t{1} << 20);
    std::vector<double> flat_cost(flat ? states : 0, INFINITY);
    std::vector<uint64_t> flat_from(flat ? states : 0, kNone);
    std::unordered_map<uint64_t, double> hashed_cost;
    std::unordered_map<uint64_t, uint64_t> hashed_from;
    auto cost_of = [&](uint64_t k) {
      if (flat) return flat_cost[k];
      auto it = hashed_cost.find(k);
      return it == hashed_cost.end() ? INFINITY : it->second;
    };
    auto from_of = [&](uint64_t k) {
      if (flat) return flat_from[k];
      auto it = hashed_from.find(k);
      return it == hashed_from.end() ? kNone : it->second;
    };
    auto state_of = [&](uint64_t k) {
      // Undoes `key` and drops the direction.
      uint64_t cell = k / 7;
      return std::array<int, 3>{static_cast<int>(cell / (ny * nz)), static_cast<int>(cell / nz % ny), static_cast<int>(cell % nz)};
    };
    auto estimate = [&](const std::array<int, 3>& cell) {
      Vec3 p = point(cell);
      // Steps follow the axes, so this sum is never more than the length still to go.
      return std::fabs(p[0] - b[0]) + std::fabs(p[1] - b[1]) + std::fabs(p[2] - b[2]);
    };
    auto push = [&](const std::array<int, 3>& cell, int dir, double g, uint64_t parent) {
      uint64_t k = key(cell, dir);
      // A gain within rounding does not reopen a state.
      if (!(g < cost_of(k) - 1e-6)) return;
      if (flat) {
        flat_cost[k] = g;
        flat_from[k] = parent;
      } else {
        hashed_cost[k] = g;
        hashed_from[k] = parent;
      }
      double h = dir == 6 ? 0 : estimate(cell);
      open.push({static_cast<uint64_t>(std::floor((g + h) * 10000)), cell, dir, g});
    };
    // The start counts as arrived along its stub, so leaving sideways costs a turn and going
    // straight back is barred.
    push(ca, start_dir, 0, kNone);
    const Vec3 neg_db = db * -1.0f;
    for (size_t pops = 0; !open.empty() && pops < kMaxSearchPops; ++pops) {
      Open s = open.top();
      open.pop();
      uint64_t k = key(s.cell, s.dir);
      // A state may be queued again at a lower cost; its older entries are skipped here.
      if (s.cost > cost_of(k)) continue;
      if (s.dir == 6) {
        std::vector<Vec3> cells;
        // Starts at the state before the finish, which has the same cell, so that `b` is not
        // listed twice.
        for (uint64_t at = from_of(k); at != kNone; at = from_of(at)) cells.push_back(point(state_of(at)));
        std::reverse(cells.begin(), cells.end());
        return cells;
      }
      const Vec3& arrival = kDirections[s.dir];
      // The last leg runs from `b` to the pipe's end, against db. Arriving opposite to it would
      // double back, and arriving sideways costs one more turn.
      if (s.cell == cb && dot(arrival, neg_db) > -0.5f) {
        bool straight = dot(arrival, neg_db) > 0.5f;
        push(cb, 6, s.cost + (straight ? 0 : penalty), k);
      }
      const Vec3 here = point(s.cell);
      for (int d = 0; d < 6; ++d) {
        if (dot(kDirections[d], arrival) < -0.5f) continue;
        int axis = d / 2, step = d % 2 == 0 ? 1 : -1;
        std::array<int, 3> next = s.cell;
        next[axis] += step;
        if (next[axis] < 0 || next[axis] >= static_cast<int>(lines[axis].size())) continue;
        if (blocked(s.cell, next, axis)) continue;
        Vec3 there = point(next);
        double g = s.cost + length(there - here) + (d == s.dir ? 0 : penalty);
        push(next, d, g, k);
      }
    }
    // Also reached when the limit on pops is used up.
    return std::nullopt;
  }
};

// Expects an axis direction as snap_to_axis gives it.
int direction_index(const Vec3& d) {
  for (int i = 0; i < 6; ++i)
    if (dot(kDirections[i], d) > 0.5f) return i;
  return 4;
}

bool course_hits(const std::vector<Vec3>& c, const std::vector<Aabb>& boxes) {
  for (size_t i = 1; i < c.size(); ++i)
    for (const Aabb& b : boxes)
      if (segment_hits_box(c[i - 1], c[i], b)) return true;
  return false;
}

void add_box_child(SceneCompiler& c, size_t parent, const char* name, Vec3 size, float centre_y) {
  SceneNode box;
  box.kind = NodeKind::Box;
  box.name = name;
  box.path = cat(c.nodes[parent].path, "/", name);
  box.parent = parent;
  box.line = c.nodes[parent].line;
  box.in_scene_space = false;
  box.scope = c.nodes[parent].scope;
  box.owner_device = c.nodes[parent].owner_device;
  box.position = fixed_vec3({0, centre_y, 0});
  box.shape = MeshKey(MeshKey::Box{size[0], size[1], size[2]});
  // The index is taken before the push. The push may move all nodes, so callers must not hold
  // references to them across this call.
  const size_t index = c.nodes.size();
  c.path_index.emplace(box.path, index);
  c.nodes.push_back(std::move(box));
  c.nodes[parent].children.push_back(index);
}

// The highest top face below p that is not above `limit`, or `start` when there is none.
float highest_top(const Vec3& p, float limit, const std::vector<Aabb>& boxes, float start) {
  float top = start;
  for (const Aabb& b : boxes)
    if (p[0] > b.min[0] && p[0] < b.max[0] && p[2] > b.min[2] && p[2] < b.max[2] && b.max[1] <= limit)
      top = std::max(top, b.max[1]);
  return top;
}

void add_supports(SceneCompiler& c, size_t pipe, const std::vector<Vec3>& course, float r, float rho,
                  const Obstacles& o, const Mat4& to_parent) {
  // Radius 0.05 gives a spacing of 3; thin pipes are held at 2 and thick ones at 6.
  const float spacing = std::min(std::max(60 * r, 2.0f), 6.0f);
  // Keeps supports clear of the bends, as `course` still has its sharp corners.
  const float margin = rho + 0.3f;
  std::vector<Aabb> solid = o.walls;
  for (const auto& [node, box] : o.equipment) solid.push_back(box);
  int k = 0;
  for (size_t i = 1; i < course.size(); ++i) {
    Vec3 a = course[i - 1], b = course[i];
    float len = length(b - a);
    // Only level legs of at least 2.5 that leave room between the margins get supports.
    if (std::fabs(b[1] - a[1]) > 0.001f || len < 2.5f || len - 2 * margin < 0) continue;
    Vec3 u = unit(b - a);
    // For length 10, radius 0.05 and bend radius 0.15 the margin is 0.45. The 9.1 between the
    // margins is split in four, so five supports stand 2.275 apart.
    int n = static_cast<int>(std::ceil((len - 2 * margin) / spacing));
    for (int j = 0; j <= n; ++j) {
      float dist = n == 0 ? len / 2 : margin + static_cast<float>(j) * (len - 2 * margin) / static_cast<float>(n);
      Vec3 p = a + u * dist;
      float limit = p[1] - r + 0.001f;
      // Without a floor below, the ground at height 0 carries the support.
      float w = highest_top(p, limit, o.floors, 0);
      float top = highest_top(p, limit, solid, -std::numeric_limits<float>::infinity());
      float h = p[1] - r - w;
      // Skips places where the pipe is less than 0.15 above its footing, or where equipment or a
      // wall below rises to the floor's level, since the post would run through it.
      if (h < 0.15f || top > w - 0.001f) continue;
      ++k;
      SceneNode support;
      support.kind = NodeKind::Group;
      support.name = cat("support_", k);
      support.path = cat(c.nodes[pipe].path, "/", support.name);
      support.parent = pipe;
      support.line = c.nodes[pipe].line;
      support.in_scene_space = false;
      support.scope = c.nodes[pipe].scope;
      support.owner_device = c.nodes[pipe].owner_device;
      // Given in the space of the pipe's parent, which is also the pipe's own space once route_one
      // has cleared its transform.
      support.position = fixed_vec3(mat4_transform_point(to_parent, Vec3{p[0], w, p[2]}));
      const size_t index = c.nodes.size();
      c.path_index.emplace(support.path, index);
      c.nodes.push_back(std::move(support));
      c.nodes[pipe].children.push_back(index);
      float post = std::max(0.8f * r, 0.06f);
      // Post and saddle together reach the pipe's underside: at h = 1 the post fills 0 to 0.95 and
      // the saddle 0.95 to 1.
      add_box_child(c, index, "post", {post, h - 0.05f, post}, (h - 0.05f) / 2);
      bool along_x = std::fabs(u[0]) > 0.5f;
      add_box_child(c, index, "saddle", along_x ? Vec3{0.1f, 0.05f, 2 * r + 0.1f} : Vec3{2 * r + 0.1f, 0.05f, 0.1f},
                    h - 0.025f);
    }
  }
}

void route_one(SceneCompiler& c, size_t pipe, const Obstacles& o) {
  // A copy, because add_supports appends nodes and would leave a reference dangling before `flow`
  // is read.
  const PipeSpec spec = *c.nodes[pipe].pipe;
  auto start_end = resolve_pipe_end(c, pipe, spec.start, "start");
  auto end_end = resolve_pipe_end(c, pipe, spec.end, "end");
  // Both ends are resolved before this test, so faults at both are reported in one run.
  if (!start_end || !end_end) return;
  if (!start_end->medium.empty() && !end_end->medium.empty() && start_end->medium != end_end->medium)
    report_node_problem(c, pipe, ProblemCode::Port002, Severity::Warning,
                        cat("Pipe3D ", c.nodes[pipe].name, " 两端介质不同（", start_end->medium, " 对 ", end_end->medium, "）"));
  float r = spec.radius ? *spec.radius
            : start_end->diameter > 0 ? start_end->diameter / 2
            : end_end->diameter > 0   ? end_end->diameter / 2
                                      : 0.05f;
  const Vec3 start = start_end->position, end = end_end->position;
  const Vec3 da = snap_to_axis(start_end->direction), db = snap_to_axis(end_end->direction);
  const float stub_max = std::max(3.5f * r, 0.25f);
  // At most a third of the distance between the ports, so that facing stubs cannot meet. At radius
  // 0.05 the limit is 0.25, and ports 0.6 apart get 0.2.
  const float stub = std::min(stub_max, length(end - start) / 3);
  const Vec3 a = start + da * stub, b = end + db * stub;

  std::vector<Vec3> course;
  // Written via points are taken as they are, with no stubs and no test against obstacles.
  if (!spec.via.empty()) {
    course = {start};
    course.insert(course.end(), spec.via.begin(), spec.via.end());
    course.push_back(end);
  } else {
    course = simple_course(start, a, b, end, da, db, stub);
    const size_t ends[2] = {start_end->device_node, end_end->device_node};
    auto is_end = [&](size_t node) { return node == ends[0] || node == ends[1]; };
    std::vector<Aabb> others, end_boxes;
    // Equipment is shrunk a little so that a course grazing its surface is no hit, while walls are
    // grown by most of the radius.
    for (const auto& [node, box] : o.equipment) (is_end(node) ? end_boxes : others).push_back(grown(box, is_end(node) ? -0.02f : -0.02f));
    for (const Aabb& w : o.walls) others.push_back(grown(w, 0.9f * r));
    bool hit = course_hits(course, others);
    if (!hit && course.size() >= 2) {
      std::vector<Vec3> shortened = course;
      // The ports belong to the end devices, so the course is shortened at both ends before it is
      // tested against their boxes. Leaving a device is then no hit, but passing back through it
      // is.
      auto pull = [&](Vec3& p, const Vec3& towards) {
        float by = std::min(0.9f * stub_max, length(towards - p) / 2);
        p = p + unit(towards - p) * by;
      };
      pull(shortened.front(), course[1]);
      pull(shortened.back(), course[course.size() - 2]);
      hit = course_hits(shortened, end_boxes);
    }
    if (hit) {
      GridSearch grid;
      grid.penalty = std::max(4 * r, 0.5f);
      Aabb region;
      aabb_extend_point(region, a);
      aabb_extend_point(region, b);
      // Obstacles further than 6 from the box around the two stub ends are left out, which bounds
      // the grid.
      region = grown(region, 6);
      auto keep = [&](const Aabb& box) {
        bool overlaps = true;
        for (int i = 0; i < 3; ++i) overlaps = overlaps && box.min[i] <= region.max[i] && box.max[i] >= region.min[i];
        // A block around `a` or `b` would shut the search in, so such boxes are dropped.
        if (overlaps && !point_in_box(a, box) && !point_in_box(b, box)) grid.blocks.push_back(box);
      };
      for (const auto& [node, box] : o.equipment) keep(grown(box, is_end(node) ? r + 0.02f : r + 0.1f));
      for (const Aabb& w : o.walls) keep(grown(w, r + 0.02f));
      for (int i = 0; i < 3; ++i) {
        auto& axis = grid.lines[i];
        // The halfway line lets the search find the same jogs as simple_course.
        axis = {a[i], b[i], (a[i] + b[i]) / 2};
        for (const Aabb& box : grid.blocks) {
          // The marks in GridSearch rely on block faces being grid lines. They also let a pipe run
          // along a grown box.
          axis.push_back(box.min[i]);
          axis.push_back(box.max[i]);
        }
        for (const Vec3& p : o.openings) {
          bool inside = true;
          for (int j = 0; j < 3; ++j) inside = inside && p[j] > region.min[j] && p[j] < region.max[j];
          // Gives the search a line through the middle of each opening.
          if (inside) axis.push_back(p[i]);
        }
        if (i == 1) {
          float floor = r + 0.02f - kEps;
          // Removes heights at which the pipe would reach into the ground at 0. The heights of `a`
          // and `b` stay even when lower, as `run` finds nothing without them.
          std::erase_if(axis, [&](float v) {
            return v < floor && std::fabs(v - a[1]) > kEps && std::fabs(v - b[1]) > kEps;
          });
        }
        std::sort(axis.begin(), axis.end());
        std::vector<float> unique;
        for (float v : axis)
          if (unique.empty() || v - unique.back() > kEps) unique.push_back(v);
        axis = std::move(unique);
      }
      // When the search gives nothing, the simple course stays.
      if (auto cells = grid.run(a, b, direction_index(da), db)) {
        std::vector<Vec3> full{start};
        full.insert(full.end(), cells->begin(), cells->end());
        full.push_back(end);
        course = simplify_route(full);
      }
    }
  }

  const float rho = spec.bend_radius ? *spec.bend_radius : 3 * r;
  std::vector<Vec3> bent = course.size() >= 3 ? fillet_polyline(course, rho) : course;
  std::optional<size_t> parent = c.nodes[pipe].parent;
  Mat4 to_parent = kIdentity;
  // The route is stored in the parent's space. A parent matrix without an inverse counts as the
  // identity.
  if (parent && *parent != 0) to_parent = mat4_inverse(node_world_matrix(c, *parent)).value_or(kIdentity);
  SceneNode& node = c.nodes[pipe];
  node.pipe->route.clear();
  for (const Vec3& p : bent) node.pipe->route.push_back(mat4_transform_point(to_parent, p));
  node.pipe->resolved_radius = r;
  // The route already holds the final place, so a transform of the pipe's own would move it a
  // second time.
  node.position = fixed_vec3({0, 0, 0});
  node.rotation = fixed_vec3({0, 0, 0});
  node.scale = fixed_vec3({1, 1, 1});
  node.shape = MeshKey(MeshKey::Tube{node.pipe->route, r, 16});
  // After this call `node` may no longer be valid, so the code below goes through the index again.
  if (spec.supports) add_supports(c, pipe, course, r, rho, o, to_parent);
  if (spec.flow) {
    SceneJoint joint;
    joint.name = c.nodes[pipe].path + "/flow";
    joint.scope = c.nodes[pipe].scope;
    joint.target = pipe;
    joint.speed = spec.flow;
    joint.max = std::clamp(10 * r, 0.3f, 3.0f);
    joint.kind = JointKind::Flow;
    joint.line = c.nodes[pipe].line;
    c.joint_index[pipe].push_back(c.joints.size());
    c.joints.push_back(std::move(joint));
  }
}

}  // namespace

// Only reads the settings. The ends stay text, since their devices may be written later in the
// scene; route_pipes resolves them.
void compile_pipe(SceneCompiler& c, const SceneDefNode& def, const PropIndex& props, SceneNode& node) {
  PropertySite at{c.problems, def, props};
  std::optional<std::string> start = read_text(at, "start");
  std::optional<std::string> end = read_text(at, "end");
  if (!start || !end) {
    report_scene_error(c.problems, ProblemCode::Port001, def,
                       cat("Pipe3D ", def.name, " 的 start 和 end 都要写成 \"设备 at 端口\""), "start = pump1 at outlet");
    return;
  }
  PipeSpec spec;
  spec.start = *start;
  spec.end = *end;
  if (std::optional<SceneValue> v = find_property(at, "via")) {
    if (const SceneList* list = v->list()) {
      for (const SceneValue& item : *list) {
        std::optional<Vec3> p = read_vec3(item);
        if (!p) {
          report_value_problem(c.problems, def, "via", "每个点要写成 [x, y, z]");
          // The first bad point ends the list, and the points before it are kept.
          break;
        }
        spec.via.push_back(c.up_is_z ? Vec3{(*p)[0], (*p)[2], -(*p)[1]} : *p);
      }
    } else {
      report_value_problem(c.problems, def, "via", "要写成 [[x, y, z], ...]");
    }
  }
  // `radius` wins over `diameter`. With neither, route_one takes half of a port's diameter.
  if (props.count("radius")) {
    spec.radius = read_positive_number(at, "radius", 0.05f);
  } else if (props.count("diameter")) {
    spec.radius = read_positive_number(at, "diameter", 0.1f) / 2;
  }
  spec.medium = read_text(at, "medium");
  if (props.count("bend_radius")) spec.bend_radius = read_nonnegative_number(at, "bend_radius", 0);
  std::optional<LiveBool> flowing = read_live_bool(at, "flowing");
  bool speed_ok = true;
  LiveNumber speed(0.5f);
  if (props.count("flow_speed")) {
    std::optional<LiveNumber> s = read_live_number(at, "flow_speed");
    speed_ok = s.has_value();
    if (s) speed = std::move(*s);
  }
  // Without `flowing`, or with an unusable speed, there is no flow; a fixed false gives none
  // either.
  if (flowing && speed_ok) {
    if (const bool* fixed = flowing->fixed()) {
      if (*fixed) spec.flow = speed;
    } else {
      std::string speed_text = speed.fixed() ? format_number(*speed.fixed()) : speed.expr()->text;
      // Joins both into one live expression. A condition `run` with the default speed becomes
      // "(run) ? (0.5) : 0", and the brackets keep each part whole.
      std::string text = cat("(", flowing->expr()->text, ") ? (", speed_text, ") : 0");
      if (auto e = parse_live_expr(text)) {
        spec.flow = LiveNumber(LiveExpr{text, *e});
      } else {
        report_value_problem(c.problems, def, "flowing", e.error());
      }
    }
  }
  spec.supports = read_fixed_bool(at, "supports", true);
  node.pipe = std::move(spec);
}

void route_pipes(SceneCompiler& c) {
  bool any = false;
  for (const SceneNode& n : c.nodes) any = any || n.pipe.has_value();
  if (!any) return;
  // Collected once, before the first pipe is routed, so pipes and their supports are no obstacles
  // to each other.
  const Obstacles o = collect_obstacles(c);
  // Routing appends support nodes, and the fixed count keeps the loop to those that were there
  // before.
  const size_t count = c.nodes.size();
  for (size_t i = 0; i < count; ++i)
    if (c.nodes[i].pipe) route_one(c, i, o);
}

}  // namespace vesk3d::scene
