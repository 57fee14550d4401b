/*
 * Returns QVX_PRODUCT_VERSION, the version the build defines; the build stops when it is missing.
 */
#include "editor/ProductVersion.h"

#ifndef QVX_PRODUCT_VERSION
#error "QVX_PRODUCT_VERSION is set by the build from the project version"
#endif

const char* productVersion() noexcept
{
    return QVX_PRODUCT_VERSION;
}
