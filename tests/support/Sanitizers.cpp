/*
 * The answer comes from the compiler's sanitizer macros, fixed at build time.
 */
#include "support/Sanitizers.h"

namespace test_support
{
bool runsUnderSanitizer()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#else
    return false;
#endif
}
} // namespace test_support
