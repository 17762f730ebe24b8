// The merge sort shared by every sort: a template over the entry type and a comparison
// `less(a, b)` that answers 1 (a < b), 0, or -1 after recording an error.
//
// Blocks of 32 entries are sorted by binary insertion after their leading run (strictly
// descending runs are reversed); merge passes of widths 32, 64, ... follow, alternating between
// the vector and one scratch buffer. A merge copies two runs that are already in order (or in
// reverse order) whole and gallops after 7 wins in a row. On an error the vector holds every
// entry once: a pass that wrote into the buffer leaves the vector as before the pass; a pass
// that wrote into the vector first gets the buffer's complete previous pass copied back.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace vorara_max::sort_engine {

inline constexpr size_t kBlock = 32;
inline constexpr int kGallopAfter = 7;

// A comparison that offers `prefetch(entry, near)` is told, a comparison ahead, which entries
// a merge compares next (near) and after that (far), so that their memory is on its way
// while the current comparison runs.
template <class Less, class T>
inline void prefetch_entry(Less& less, const T& entry, bool near) {
  if constexpr (requires { less.prefetch(entry, near); }) less.prefetch(entry, near);
}

// The first position in [from, end) where `pred` holds (pred is false then true over it),
// probing offsets 0, 1, 3, 7, ... before a binary search; end when it never holds; -1 error.
template <class Pred>
ptrdiff_t gallop(size_t from, size_t end, Pred&& pred) {
  size_t known_false = from;  // positions below it are false
  size_t first_true = end;
  for (size_t off = 0;; off = off * 2 + 1) {
    size_t p = from + off;
    if (p >= end) break;
    int r = pred(p);
    if (r < 0) return -1;
    if (r) {
      first_true = p;
      break;
    }
    known_false = p + 1;
  }
  size_t lo = known_false, hi = first_true;
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    int r = pred(mid);
    if (r < 0) return -1;
    if (r) hi = mid;
    else lo = mid + 1;
  }
  return static_cast<ptrdiff_t>(lo);
}

// Merges src[lo, mid) and src[mid, hi) into dst[lo, hi); false on an error.
template <class T, class Less>
bool merge_runs(const T* src, T* dst, size_t lo, size_t mid, size_t hi, Less& less) {
  if (mid >= hi) {
    std::copy(src + lo, src + hi, dst + lo);
    return true;
  }
  int c = less(src[mid], src[mid - 1]);
  if (c < 0) return false;
  if (!c) {
    std::copy(src + lo, src + hi, dst + lo);
    return true;
  }
  c = less(src[hi - 1], src[lo]);
  if (c < 0) return false;
  if (c) {
    T* out = std::copy(src + mid, src + hi, dst + lo);
    std::copy(src + lo, src + mid, out);
    return true;
  }
  size_t i = lo, j = mid, k = lo;
  int left_wins = 0, right_wins = 0;
  while (i < mid && j < hi) {
    // Either head's successor meets the other head next.
    if (i + 1 < mid) prefetch_entry(less, src[i + 1], true);
    if (j + 1 < hi) prefetch_entry(less, src[j + 1], true);
    if (i + 2 < mid) prefetch_entry(less, src[i + 2], false);
    if (j + 2 < hi) prefetch_entry(less, src[j + 2], false);
    c = less(src[j], src[i]);
    if (c < 0) return false;
    if (c) {
      dst[k++] = src[j++];
      left_wins = 0;
      if (++right_wins >= kGallopAfter && j < hi) {
        const T& pivot = src[i];
        ptrdiff_t p = gallop(j, hi, [&](size_t q) {
          int r = less(src[q], pivot);
          return r < 0 ? -1 : !r;
        });
        if (p < 0) return false;
        k = static_cast<size_t>(std::copy(src + j, src + p, dst + k) - dst);
        j = static_cast<size_t>(p);
        right_wins = 0;
      }
    } else {
      dst[k++] = src[i++];
      right_wins = 0;
      if (++left_wins >= kGallopAfter && i < mid) {
        const T& pivot = src[j];
        ptrdiff_t p = gallop(i, mid, [&](size_t q) { return less(pivot, src[q]); });
        if (p < 0) return false;
        k = static_cast<size_t>(std::copy(src + i, src + p, dst + k) - dst);
        i = static_cast<size_t>(p);
        left_wins = 0;
      }
    }
  }
  k = static_cast<size_t>(std::copy(src + i, src + mid, dst + k) - dst);
  std::copy(src + j, src + hi, dst + k);
  return true;
}

// Sorts one block [lo, hi) in place; false on an error (the block then holds its entries).
template <class T, class Less>
bool sort_block(T* v, size_t lo, size_t hi, Less& less) {
  if (hi - lo < 2) return true;
  int c = less(v[lo + 1], v[lo]);
  if (c < 0) return false;
  size_t run = lo + 2;
  if (c) {
    while (run < hi) {
      int d = less(v[run], v[run - 1]);
      if (d < 0) return false;
      if (!d) break;
      ++run;
    }
    std::reverse(v + lo, v + run);
  } else {
    while (run < hi) {
      int d = less(v[run], v[run - 1]);
      if (d < 0) return false;
      if (d) break;
      ++run;
    }
  }
  for (size_t i = run; i < hi; ++i) {
    size_t l = lo, h = i;
    while (l < h) {
      size_t mid = l + (h - l) / 2;
      int d = less(v[i], v[mid]);
      if (d < 0) return false;
      if (d) h = mid;
      else l = mid + 1;
    }
    if (l == i) continue;
    T x = std::move(v[i]);
    std::move_backward(v + l, v + i, v + i + 1);
    v[l] = std::move(x);
  }
  return true;
}

template <class T, class Less>
bool sort(std::vector<T>& v, Less&& less) {
  const size_t n = v.size();
  for (size_t lo = 0; lo < n; lo += kBlock)
    if (!sort_block(v.data(), lo, std::min(n, lo + kBlock), less)) return false;
  if (n <= kBlock) return true;
  const std::unique_ptr<T[]> buffer(new T[n]);
  T* src = v.data();
  T* dst = buffer.get();
  for (size_t w = kBlock; w < n; w *= 2) {
    for (size_t d = 0; d < n; d += 2 * w) {
      size_t mid = std::min(n, d + w), hi = std::min(n, d + 2 * w);
      if (!merge_runs(src, dst, d, mid, hi, less)) {
        if (dst == v.data()) std::copy(buffer.get(), buffer.get() + n, v.begin());
        return false;
      }
    }
    std::swap(src, dst);
  }
  if (src != v.data()) std::copy(buffer.get(), buffer.get() + n, v.begin());
  return true;
}

}  // namespace vorara_max::sort_engine
