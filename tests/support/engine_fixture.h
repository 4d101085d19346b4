/*
** Tests through engine.h on the development voice: a fixture with an
** engine of its own for each test, and one shared by a whole suite.
*/
#ifndef CARADEL_TESTS_ENGINE_FIXTURE_H
#define CARADEL_TESTS_ENGINE_FIXTURE_H

#include <gtest/gtest.h>

#include <string>

#include "engine/engine.h"

/* A fresh engine for every test, for tests that change its state. */
class EngineTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    engine_ = engine_open(CARADEL_PLUGIN_PATH, CARADEL_VOICE_DIR, &error);
    ASSERT_NE(engine_, nullptr) << error;
  }
  void TearDown() override { engine_close(engine_); }

  Engine *engine_ = nullptr;
};

/* One engine for all the tests of a suite, for tests that only read.
** Each suite deriving from it gets an engine of its own. */
template <class Suite>
class SharedEngineTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    engine_ = engine_open(CARADEL_PLUGIN_PATH, CARADEL_VOICE_DIR, &error);
    ASSERT_NE(engine_, nullptr) << error;
  }
  static void TearDownTestSuite() {
    engine_close(engine_);
    engine_ = nullptr;
  }

  static inline Engine *engine_ = nullptr;
};

#endif
