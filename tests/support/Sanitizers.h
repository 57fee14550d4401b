#pragma once

namespace test_support
{
// Whether the code under test runs under AddressSanitizer or ThreadSanitizer, many
// times slower than a release build: long runs play less there. Asked at run time,
// since the test files are compiled the same in the release and the address builds.
bool runsUnderSanitizer();
} // namespace test_support
