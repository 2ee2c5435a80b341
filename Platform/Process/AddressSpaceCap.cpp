#include "Platform/Process/AddressSpaceCap.h"

#include <sys/resource.h>

namespace tarvo {
namespace {

// GCC says a build is under AddressSanitizer with a macro; clang before 15 only answers
// __has_feature.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool underAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool underAddressSanitizer = true;
#else
constexpr bool underAddressSanitizer = false;
#endif
#else
constexpr bool underAddressSanitizer = false;
#endif

} // namespace

void AddressSpaceCap::apply(std::size_t bytes) {
    if (underAddressSanitizer) return;
    const rlimit limit{bytes, bytes};
    ::setrlimit(RLIMIT_AS, &limit);
}

} // namespace tarvo
