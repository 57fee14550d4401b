#pragma once

// The product's version as the build states it (the CMake project version), shown in the
// logo's tooltip and compared with the latest release by the update check.
const char* productVersion() noexcept;
