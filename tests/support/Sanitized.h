#pragma once
// PELLAM_TEST_ASAN is 1 in a build under the address sanitizer, whose own
// memory a test of peaks or page faults would measure.
#if defined(__SANITIZE_ADDRESS__)
#define PELLAM_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PELLAM_TEST_ASAN 1
#endif
#endif
#ifndef PELLAM_TEST_ASAN
#define PELLAM_TEST_ASAN 0
#endif
