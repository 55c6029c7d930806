// What the system says of AVX-512 where XCR0 cannot tell: macOS turns the AVX-512
// register state on at a thread's first use of it and does not show it in XCR0 before.
//
// Promises: true when the system says it runs both AVX-512F and AVX-512BW, false when it
// says it does not, empty when it gives no answer. Any thread may call.
#pragma once

#include <optional>

namespace cardbridge {

std::optional<bool> systemRunsAvx512();

}  // namespace cardbridge
