/*
** CARADEL_HEAP_REPLACED is defined when a sanitizer owns malloc and free, so
** tests that wrap the process heap's functions leave them alone.
*/
#ifndef CARADEL_TESTS_HEAP_REPLACED_H
#define CARADEL_TESTS_HEAP_REPLACED_H

#if defined(__SANITIZE_ADDRESS__)
#define CARADEL_HEAP_REPLACED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CARADEL_HEAP_REPLACED 1
#endif
#endif

#endif
