#pragma once

#include <cstddef>

namespace tarvo {

// The most address space the calling process may take from now on: a helper process that meets
// hostile input (a document, an application's accessibility tree) fails an allocation rather
// than swell. Not under AddressSanitizer, whose shadow memory alone takes far more than any cap.
struct AddressSpaceCap {
    static void apply(std::size_t bytes);
};

} // namespace tarvo
