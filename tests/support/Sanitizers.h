// Whether this program is built with AddressSanitizer (scripts/sanitize, the fuzz builds): the few
// places that must act otherwise under it ask LUMAXIS_UNDER_ASAN.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define LUMAXIS_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMAXIS_UNDER_ASAN 1
#endif
#endif
