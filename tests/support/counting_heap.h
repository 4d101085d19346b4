/*
** A private heap for tests that counts its live blocks and notes whether it
** was destroyed: a list or value placed on it shows when it is released.
*/
#ifndef CARADEL_TESTS_COUNTING_HEAP_H
#define CARADEL_TESTS_COUNTING_HEAP_H

#include <cstdlib>

#include "voice_cy_caradel.h"

struct CountingHeap : PrivateHeap {
  int live = 0;
  bool destroyed = false;
  CountingHeap() : PrivateHeap{take, give_back, destroy_it} {}
  static void *take(PrivateHeap *h, std::size_t n) {
    ++static_cast<CountingHeap *>(h)->live;
    return std::calloc(1, n);
  }
  static void give_back(PrivateHeap *h, void *block) {
    --static_cast<CountingHeap *>(h)->live;
    std::free(block);
  }
  static void destroy_it(PrivateHeap *h) { static_cast<CountingHeap *>(h)->destroyed = true; }
};

#endif
