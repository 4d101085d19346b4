/*
** A test fixture that loads the plug-in with dlopen and registers the
** development voice, as a host does; both are released after the test.
*/
#ifndef CARADEL_TESTS_VOICE_TEST_H
#define CARADEL_TESTS_VOICE_TEST_H

#include <gtest/gtest.h>

#include <string>

#include "engine/plugin_loader.h"

class VoiceTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(plugin_open(CARADEL_PLUGIN_PATH, &plugin_, &error)) << error;
    voice_ = plugin_.register_voice(CARADEL_VOICE_DIR);
    ASSERT_NE(voice_, nullptr);
  }
  void TearDown() override {
    if (voice_ != nullptr) plugin_.unregister_voice(voice_);
    plugin_close(&plugin_);
  }

  LoadedPlugin plugin_;
  Voice *voice_ = nullptr;
};

#endif
