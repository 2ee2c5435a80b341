#pragma once

#include <filesystem>

#include "TarvoBase/FileDescriptor.h"

namespace tarvo {

// Makes `to` hold the bytes of the file `source`, reading each of them once, the
// cheapest way the file systems allow: a reflink shares the blocks, else the kernel copies, else
// a plain read and write. A missing `to` is made, readable by its owner only; one that is there
// is written over in place, so that whoever holds it open sees the new bytes. Throws
// `std::filesystem::filesystem_error`; `to` may then hold anything.
void copyFileOver(const FileDescriptor& source, const std::filesystem::path& to);

} // namespace tarvo
