/*
** Table generators in tests: a generator run on a data file, and the check
** that each malformed file of a table is refused with its file and line.
*/
#ifndef CARADEL_TESTS_GENERATOR_CASES_H
#define CARADEL_TESTS_GENERATOR_CASES_H

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <span>
#include <string>

#include "tests/support/files.h"
#include "tests/support/scratch_dir.h"

/* A malformed data file and what the refusal says after "FILE:". */
struct GeneratorRefusal {
  const char *name;
  const char *data;    /* UTF-8 */
  const char *message; /* after "FILE:" */
};

/* Runs `generator IN OUT` on each case's data: every run must fail with
** IN:message and write no output. */
inline void expect_generator_refusals(const char *generator, std::span<const GeneratorRefusal> cases) {
  ScratchDir dir;
  for (const GeneratorRefusal &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = dir.path(std::string(c.name) + ".txt");
    const std::string out = dir.path(std::string(c.name) + ".cpp");
    std::ofstream(in) << c.data;
    CommandResult r = run_command(std::string("'") + generator + "' '" + in + "' '" + out + "'");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(in + ":" + c.message), std::string::npos) << r.output;
    EXPECT_FALSE(std::filesystem::exists(out)) << "output written on failure";
  }
}

#endif
