#include "common/zeroed_memory.h"

#include <cstdlib>

#include <new>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#define TESMAR_HAVE_MMAP 1
#endif

namespace tesmar {

namespace {
constexpr size_t hugePage = size_t(2) << 20;
}

ZeroedMemory::ZeroedMemory(size_t bytes, bool hugePages) {
#ifdef TESMAR_HAVE_MMAP
    if (hugePages && bytes >= hugePage) {
        // One huge page more, so that the tables can start on a huge-page boundary.
        const size_t length = bytes + hugePage;
        void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p != MAP_FAILED) {
            base_ = p;
            mapped_ = length;
            const uintptr_t start = (reinterpret_cast<uintptr_t>(p) + hugePage - 1) & ~uintptr_t(hugePage - 1);
            data_ = reinterpret_cast<uint8_t*>(start);
#ifdef MADV_HUGEPAGE
            madvise(data_, bytes, MADV_HUGEPAGE);
#endif
            return;
        }
    }
#endif
    base_ = std::calloc(bytes + 64, 1);
    // Each side's stage names the shortage, as for every other table.
    if (base_ == nullptr) throw std::bad_alloc();
    data_ = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(base_) + 63) & ~uintptr_t(63));
}

ZeroedMemory::~ZeroedMemory() {
#ifdef TESMAR_HAVE_MMAP
    if (mapped_ != 0) {
        munmap(base_, mapped_);
        return;
    }
#endif
    std::free(base_);
}

}  // namespace tesmar
