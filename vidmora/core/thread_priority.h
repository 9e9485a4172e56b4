// "ConvSpeed" as a thread priority: Fast runs above normal (when the system allows it),
// Middle at normal, Slow only when the processor is otherwise idle.
#pragma once

#include <cstdint>

namespace psx::vidmora {

enum class ConvSpeed : std::uint8_t { Fast = 0, Middle = 1, Slow = 2 };

// Applies to the calling thread; a priority the system refuses is left as it was.
void apply_thread_priority(ConvSpeed speed);
// The analysis runs at idle priority.
void apply_idle_priority();

}  // namespace psx::vidmora
