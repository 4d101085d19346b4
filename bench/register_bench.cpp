/*
** Registration time against database size: a voice over a 1 MB and over a
** 200 MB database (sparse files, the last section covering the rest). The
** file is mapped, not read, so both should cost the same.
*/
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "engine/plugin_loader.h"
#include "tests/support/voxdb_fixture.h"

namespace {

/* Writes a valid database of `size` bytes whose section G runs to the end. */
std::string make_database(std::size_t size) {
  char pattern[] = "/tmp/caradel-bench-XXXXXX";
  int fd = mkstemp(pattern);
  if (fd < 0) return "";
  close(fd);
  VoxDbFixture db;
  db.layout();
  db.write(pattern);
  /* Grow the last section over the rest of the file, sparsely. */
  std::uint32_t g_offset = db.sections[VoxDbFixture::G].offset;
  db.sections[VoxDbFixture::G].size = static_cast<std::uint32_t>(size - g_offset);
  std::vector<std::uint8_t> head = db.render();
  head.resize(104 + 16); /* header and section A */
  std::FILE *f = std::fopen(pattern, "r+b");
  std::fwrite(head.data(), 1, head.size(), f);
  std::fclose(f);
  if (truncate(pattern, static_cast<off_t>(size)) != 0) return "";
  return pattern;
}

void BM_RegisterVoice(benchmark::State &state) {
  std::size_t size = static_cast<std::size_t>(state.range(0)) << 20;
  std::string path = make_database(size);
  LoadedPlugin plugin;
  std::string error;
  if (path.empty() || !plugin_open(CARADEL_PLUGIN_PATH, &plugin, &error)) {
    state.SkipWithError("set-up failed");
    return;
  }
  for (auto _ : state) {
    Voice *v = plugin.register_voice(path.c_str());
    if (v == nullptr) {
      state.SkipWithError("registration failed");
      break;
    }
    plugin.unregister_voice(v);
  }
  state.SetLabel(std::to_string(state.range(0)) + " MB database");
  plugin_close(&plugin);
  unlink(path.c_str());
}
BENCHMARK(BM_RegisterVoice)->Arg(1)->Arg(200);

}  // namespace

BENCHMARK_MAIN();
