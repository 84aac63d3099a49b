#pragma once
// Fails an input whose reading makes one allocation far larger than the input itself: a count or
// length field read from the bytes must not size a buffer before the bytes behind it are there.
// -malloc_limit_mb alone only catches the gigabyte cases; this catches a 1 KiB input asking for
// 10 MiB. Needs AddressSanitizer, whose allocator reports every allocation to the hook.

#include <sanitizer/allocator_interface.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

namespace detail {
inline bool watching = false;
inline size_t largest = 0;
// Called from inside malloc: must not allocate.
inline void OnAllocation(const volatile void*, size_t size) {
    if (watching && size > largest) largest = size;
}
inline void OnRelease(const volatile void*) {}
}  // namespace detail

// While it lives, records the largest allocation; on leaving, aborts (a crash the fuzzer keeps)
// when that allocation exceeds `factor` times the input plus `slack` bytes of fixed cost.
class AllocationLimit {
public:
    AllocationLimit(size_t inputSize, size_t factor = 64, size_t slack = size_t{1} << 20)
        : limit(inputSize * factor + slack) {
        static const int installed =
            __sanitizer_install_malloc_and_free_hooks(detail::OnAllocation, detail::OnRelease);
        (void)installed;
        detail::largest = 0;
        detail::watching = true;
    }
    ~AllocationLimit() {
        detail::watching = false;
        if (detail::largest <= limit) return;
        std::fprintf(stderr,
                     "allocation of %zu bytes while reading the input, above the limit %zu\n",
                     detail::largest, limit);
        std::abort();
    }
    AllocationLimit(const AllocationLimit&) = delete;
    AllocationLimit& operator=(const AllocationLimit&) = delete;

private:
    size_t limit;
};

}  // namespace fuzz
