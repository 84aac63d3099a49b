#pragma once
// Counts heap allocations made by this program, through replaced global operator new.

#include <cstdint>

namespace crumb::bench {

uint64_t Allocations();

}  // namespace crumb::bench
