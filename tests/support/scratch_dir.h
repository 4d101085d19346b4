/*
** A fresh temporary directory for one test, removed with everything in it
** when the test ends.
*/
#ifndef CARADEL_TESTS_SCRATCH_DIR_H
#define CARADEL_TESTS_SCRATCH_DIR_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = testing::TempDir() + "caradel-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) dir_ = pattern;
    EXPECT_FALSE(dir_.empty()) << "mkdtemp failed";
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  ScratchDir(const ScratchDir &) = delete;
  ScratchDir &operator=(const ScratchDir &) = delete;

  const std::string &path() const { return dir_; }
  std::string path(const std::string &name) const { return dir_ + "/" + name; }

  /* Makes the directories of `name` below this one; returns its full path. */
  std::string make_dirs(const std::string &name) const {
    std::filesystem::create_directories(path(name));
    return path(name);
  }

 private:
  std::string dir_;
};

#endif
