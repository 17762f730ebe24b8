#pragma once

#include <cstddef>

namespace vesk_pal {

// Keeps freed blocks of up to a few megabytes in the process heap. Meshes, frames and image
// buffers of that size are made and dropped every frame; glibc's default hands them back to
// the kernel on each free, and the next frame then pays a page fault per 4 KiB to get them
// again. Called once, early, by programs that render; harmless where the C library differs.
// `largest` is the biggest block still taken from the heap, `kept_top` how much free heap top
// stays before it is returned.
void keep_freed_blocks(size_t largest = size_t{32} << 20, size_t kept_top = size_t{64} << 20);

// Makes the whole pages of [data, data + bytes) present and writable at once, for a buffer of
// at least a mebibyte that is about to be written in full: one request instead of a page
// fault per 4 KiB as the writes first reach each page. Pages already present are left as they
// are; where the system has no such request nothing happens and the pages fault in as usual.
void populate_for_write(void* data, size_t bytes);

}  // namespace vesk_pal
