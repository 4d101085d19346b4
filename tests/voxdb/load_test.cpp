/*
** Loading the voice database: where the file is looked for, every way a file
** is refused (with its two message lines), special files refused unopened,
** what a good load publishes, the diphone index lookup, and release of the
** file and mapping.
*/
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/features.h"
#include "core/files.h"
#include "core/memory.h"
#include "core/val.h"
#include "engine/plugin_loader.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/voxdb_fixture.h"
#include "voxdb/voxdb.h"

namespace {

constexpr char kRelPath[] = "vox_cy_caradel/1794206531/vox_cy_caradel22v";

/* register_voice through the loaded plug-in, with what it wrote to stderr. */
class VoxdbLoad : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(plugin_open(CARADEL_PLUGIN_PATH, &plugin_, &error)) << error;
  }
  void TearDown() override { plugin_close(&plugin_); }

  Voice *Register(const char *dir, std::string *said) {
    testing::internal::CaptureStderr();
    Voice *v = plugin_.register_voice(dir);
    *said = testing::internal::GetCapturedStderr();
    return v;
  }

  /* The voice directory layout with the fixture's file in place. */
  std::string VoiceDir(const VoxDbFixture &db) {
    scratch_.make_dirs("voice/vox_cy_caradel/1794206531");
    EXPECT_TRUE(db.write(scratch_.path("voice/") + kRelPath));
    return scratch_.path("voice");
  }

  static VoxDbFixture Good() {
    VoxDbFixture db;
    db.layout();
    return db;
  }

  /* Descriptors of this process open on the file at path. */
  static int OpenDescriptors(const std::string &path) {
    std::string file = std::filesystem::weakly_canonical(path).string();
    int n = 0;
    for (const auto &e : std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      if (std::filesystem::read_symlink(e.path(), ec).string() == file) ++n;
    }
    return n;
  }

  /* Mappings of this process of the file at path. */
  static int Mappings(const std::string &path) {
    std::string file = std::filesystem::weakly_canonical(path).string();
    std::ifstream maps("/proc/self/maps");
    int n = 0;
    for (std::string line; std::getline(maps, line);)
      if (line.find(file) != std::string::npos) ++n;
    return n;
  }

  LoadedPlugin plugin_;
  ScratchDir scratch_;
};

TEST_F(VoxdbLoad, PathRules) {
  VoxDbFixture db = Good();
  std::string dir = VoiceDir(db);
  std::string file = scratch_.path("plain.db");
  ASSERT_TRUE(db.write(file));
  std::string said;

  /* A directory leads two levels down; a file path is opened as it stands. */
  for (const std::string &arg : {dir, file}) {
    Voice *v = Register(arg.c_str(), &said);
    ASSERT_NE(v, nullptr) << arg << ": " << said;
    EXPECT_EQ(said, "");
    plugin_.unregister_voice(v);
  }

  /* A null directory opens the path named by "name", from the working directory. */
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_TRUE(db.write(scratch_.path("vox_cy_caradel")));
  ASSERT_EQ(chdir(scratch_.path().c_str()), 0);
  Voice *v = Register(nullptr, &said);
  ASSERT_EQ(chdir(cwd), 0);
  ASSERT_NE(v, nullptr) << said;
  plugin_.unregister_voice(v);
}

/* Every refusal of the loader, as the host sees it: the line hosts look
** for, then the check that failed; nothing is left open or mapped. */
TEST_F(VoxdbLoad, RefusedFiles) {
  struct Case {
    const char *name;
    void (*change)(VoxDbFixture &);
    std::size_t limit;  /* write only this many bytes; cut: all but the last one */
    const char *first;  /* %s is the path tried */
    const char *reason; /* the second line, after "**Error: " */
  };
  const char *kCannot = "**Error: cannot open or incorrect file `%s'\n";
  const char *kLacks = "**Error: file `%s' lacks needed features\n";
  constexpr std::size_t kCut = SIZE_MAX - 1;
  const Case cases[] = {
      {"short header", [](VoxDbFixture &) {}, 103, kCannot,
       "the file holds 103 bytes, less than the 104-byte header"},
      {"empty file", [](VoxDbFixture &) {}, 0, kCannot,
       "the file holds 0 bytes, less than the 104-byte header"},
      {"wrong magic", [](VoxDbFixture &d) { d.magic = "CDXW"; }, SIZE_MAX, kCannot,
       "no voice-database magic at the start"},
      {"unknown codec", [](VoxDbFixture &d) { d.codec = 5; }, SIZE_MAX, kCannot,
       "codec kind 5 is unknown"},
      {"name without NUL", [](VoxDbFixture &d) { d.name_unterminated = true; }, SIZE_MAX, kCannot,
       "the voice name has no NUL within its 32 bytes"},
      /* Header 104, A 16, index 3 * 20, D to G 16 each: G ends at 244. */
      {"section past the end", [](VoxDbFixture &) {}, kCut, kCannot,
       "section G ends at byte 244, past the end of the file (243 bytes)"},
      {"index far past the end",
       [](VoxDbFixture &d) { d.sections[VoxDbFixture::INDEX] = {0xFFFFFFF0u, 0x100}; }, SIZE_MAX,
       kCannot, "section index ends at byte 4294967536, past the end of the file (244 bytes)"},
      {"another voice", [](VoxDbFixture &d) { d.name = "vox_cy_other"; }, SIZE_MAX, kCannot,
       "the file's voice name is \"vox_cy_other\", not \"vox_cy_caradel\""},
      {"a name that drives the terminal", [](VoxDbFixture &d) { d.name = "x\x1b[2J\"\xe2"; },
       SIZE_MAX, kCannot, "the file's voice name is \"x\\x1b[2J\\x22\\xe2\", not \"vox_cy_caradel\""},
      {"another checksum", [](VoxDbFixture &d) { d.checksum = 1794206532u; }, SIZE_MAX, kCannot,
       "the file's checksum is 1794206532, the voice's is 1794206531"},
      {"checksum read unsigned", [](VoxDbFixture &d) { d.checksum = 0x80000000u; }, SIZE_MAX,
       kCannot, "the file's checksum is 2147483648, the voice's is 1794206531"},
      {"no index", [](VoxDbFixture &d) { d.sections[VoxDbFixture::INDEX].offset = 0; }, SIZE_MAX,
       kLacks, "section index is absent (offset 0)"},
      {"no section D", [](VoxDbFixture &d) { d.sections[VoxDbFixture::D].offset = 0; }, SIZE_MAX,
       kLacks, "section D is absent (offset 0)"},
      {"no section G", [](VoxDbFixture &d) { d.sections[VoxDbFixture::G].offset = 0; }, SIZE_MAX,
       kLacks, "section G is absent (offset 0)"},
      {"every section empty",
       [](VoxDbFixture &d) {
         for (auto &s : d.sections) s = {};
       },
       SIZE_MAX, kLacks, "section index is absent (offset 0)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    VoxDbFixture db = Good();
    c.change(db);
    std::string file = scratch_.path("db");
    ASSERT_TRUE(db.write(file, c.limit == kCut ? db.render().size() - 1 : c.limit));
    std::string said;
    Voice *v = Register(file.c_str(), &said);
    EXPECT_EQ(v, nullptr);
    plugin_.unregister_voice(v);
    char first[512];
    std::snprintf(first, sizeof first, c.first, file.c_str());
    EXPECT_EQ(said, std::string(first) + "**Error: " + c.reason + "\n");
    EXPECT_EQ(OpenDescriptors(file), 0);
    EXPECT_EQ(Mappings(file), 0);
  }
}

/* What is not a regular file is refused before it is opened or read, so a
** FIFO never blocks registration and a device is never mapped; a symlink to
** a regular database is a database. */
TEST_F(VoxdbLoad, SpecialFilesAreRefusedUnopened) {
  struct Case {
    const char *name;
    bool (*make)(const std::string &path, const std::string &good); /* good: a valid database */
    bool registers;
  };
  const Case cases[] = {
      {"FIFO", [](const std::string &p, const std::string &) { return mkfifo(p.c_str(), 0600) == 0; },
       false},
      {"directory",
       [](const std::string &p, const std::string &) { return mkdir(p.c_str(), 0700) == 0; }, false},
      {"symlink to a character device",
       [](const std::string &p, const std::string &) { return symlink("/dev/zero", p.c_str()) == 0; },
       false},
      {"symlink to a FIFO",
       [](const std::string &p, const std::string &) {
         return mkfifo((p + ".fifo").c_str(), 0600) == 0 && symlink((p + ".fifo").c_str(), p.c_str()) == 0;
       },
       false},
      {"symlink to a database",
       [](const std::string &p, const std::string &good) { return symlink(good.c_str(), p.c_str()) == 0; },
       true},
  };
  std::string good = scratch_.path("good.db");
  ASSERT_TRUE(Good().write(good));
  /* Should a FIFO block registration, SIGALRM ends the test rather than a hang. */
  struct Deadline {
    Deadline() { alarm(20); }
    ~Deadline() { alarm(0); }
  } deadline;
  int k = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string dir = scratch_.make_dirs("voice" + std::to_string(k++) + "/vox_cy_caradel/1794206531");
    std::string file = dir + "/vox_cy_caradel22v";
    ASSERT_TRUE(c.make(file, good));
    std::string voice_dir = dir.substr(0, dir.size() - std::strlen("/vox_cy_caradel/1794206531"));
    std::string said;
    Voice *v = Register(voice_dir.c_str(), &said);
    if (c.registers) {
      EXPECT_NE(v, nullptr) << said;
      EXPECT_EQ(said, "");
    } else {
      EXPECT_EQ(v, nullptr);
      EXPECT_EQ(said, "**Error: cannot open or incorrect file `" + file +
                          "'\n**Error: not a regular file\n");
    }
    plugin_.unregister_voice(v);
  }
}

TEST_F(VoxdbLoad, MissingFileNamesThePathTried) {
  std::string said;
  std::string dir = scratch_.make_dirs("empty-voice");
  const std::string kMissing = "**Error: the file cannot be opened: No such file or directory\n";
  EXPECT_EQ(Register(dir.c_str(), &said), nullptr);
  EXPECT_EQ(said, "**Error: cannot open or incorrect file `" + dir + "/" + kRelPath + "'\n" + kMissing);
  std::string file = scratch_.path("nothing-here");
  EXPECT_EQ(Register(file.c_str(), &said), nullptr);
  EXPECT_EQ(said, "**Error: cannot open or incorrect file `" + file + "'\n" + kMissing);
}

TEST_F(VoxdbLoad, GoodLoadPublishesRateAndDatabase) {
  VoxDbFixture db = Good();
  db.sample_rate = 16000;
  db.trailing = 5000; /* payload bytes past every section are not mapped */
  std::string dir = VoiceDir(db);
  std::string said;
  Voice *v = Register(dir.c_str(), &said);
  ASSERT_NE(v, nullptr) << said;
  EXPECT_EQ(feature_int_or(v->settings, "sample_rate", 0), 16000);
  const Val *dv = feature_value(v->settings, "diphonedb");
  ASSERT_EQ(value_type(dv), VAL_DIPHONEDB);
  const auto *ddb = static_cast<const DiphoneDb *>(dv->atom.payload.p);
  ASSERT_NE(ddb->voxdb, nullptr);
  const VoxDb *vdb = ddb->voxdb;
  EXPECT_STREQ(ddb->name, "vox_cy_caradel");
  EXPECT_EQ(ddb->name, vdb->name);
  EXPECT_EQ(ddb->checksum, 1794206531u);
  EXPECT_EQ(ddb->index_count, 3u);
  EXPECT_EQ(vdb->setup_data, nullptr);
  EXPECT_EQ(vdb->codec_open, nullptr);
  EXPECT_NE(vdb->codec_decode, nullptr);
  const std::uint8_t *view = vdb->mapping->data;
  EXPECT_EQ(ddb->index, view + db.sections[VoxDbFixture::INDEX].offset);
  EXPECT_EQ(ddb->g_data, view + db.sections[VoxDbFixture::G].offset);
  EXPECT_EQ(vdb->a_data, view + db.sections[VoxDbFixture::A].offset);
  EXPECT_EQ(vdb->mapping->length, db.render().size() - db.trailing);
  plugin_.unregister_voice(v);
}

/* After unregistration no descriptor and no mapping of the file remain. */
TEST_F(VoxdbLoad, UnregisterClosesAndUnmaps) {
  VoxDbFixture db = Good();
  std::string dir = VoiceDir(db);
  std::string file = dir + "/" + kRelPath;
  std::string said;
  Voice *v = Register(dir.c_str(), &said);
  ASSERT_NE(v, nullptr) << said;
  EXPECT_GE(Mappings(file), 1);
  EXPECT_GE(OpenDescriptors(file), 1);
  plugin_.unregister_voice(v);
  EXPECT_EQ(Mappings(file), 0);
  EXPECT_EQ(OpenDescriptors(file), 0);
}

/* --- the loader's own rules, below the plug-in boundary --- */

TEST(VoxdbPath, BuiltFromNameOrVoxdbnameAndChecksum) {
  struct Case {
    const char *name, *voxdbname, *checksum, *want;
  } const cases[] = {
      {"vox_cy_caradel", nullptr, "1794206531", "D/vox_cy_caradel/1794206531/vox_cy_caradel22v"},
      {"vox_cy_caradel", "other", "42", "D/other/42/other22v"},
      {nullptr, "other", "42", "D/other/42/other22v"},
      {"vox_cy_caradel", nullptr, nullptr, nullptr},
      {nullptr, nullptr, "42", nullptr},
  };
  for (const Case &c : cases) {
    Features *s = new_feature_list();
    if (c.name) put_text_feature(s, "name", c.name);
    if (c.voxdbname) put_text_feature(s, "voxdbname", c.voxdbname);
    if (c.checksum) put_text_feature(s, "checksum", c.checksum);
    char *path = voxdb_path(s, "D");
    if (c.want == nullptr)
      EXPECT_EQ(path, nullptr);
    else
      EXPECT_STREQ(path, c.want);
    free_block(path);
    delete_feature_list(s);
  }
}

/* "voxdbname" moves the file, but the header is still checked against "name". */
TEST(VoxdbPath, VoxdbnameMovesTheFileNotTheNameCheck) {
  ScratchDir dir;
  VoxDbFixture db;
  db.layout();
  dir.make_dirs("other/1794206531");
  ASSERT_TRUE(db.write(dir.path("other/1794206531/other22v")));
  Features *s = new_feature_list();
  put_text_feature(s, "name", "vox_cy_caradel");
  put_text_feature(s, "checksum", "1794206531");
  put_text_feature(s, "voxdbname", "other");
  DiphoneDb *ddb = load_diphonedb(s, dir.path().c_str());
  EXPECT_NE(ddb, nullptr);
  EXPECT_TRUE(has_feature(s, "diphonedb"));
  delete_feature_list(s); /* frees the database through its value */

  s = new_feature_list();
  put_text_feature(s, "name", "other");
  put_text_feature(s, "checksum", "1794206531");
  EXPECT_EQ(load_diphonedb(s, dir.path().c_str()), nullptr);
  EXPECT_EQ(feature_count(s), 2);
  delete_feature_list(s);
}

/* Without a checksum the directory itself is tried, which is no file. */
TEST(VoxdbPath, DirectoryWithoutChecksumIsTriedAsAFile) {
  ScratchDir dir;
  Features *s = new_feature_list();
  put_text_feature(s, "name", "vox_cy_caradel");
  testing::internal::CaptureStderr();
  EXPECT_EQ(load_diphonedb(s, dir.path().c_str()), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "**Error: cannot open or incorrect file `" + dir.path() +
                "'\n**Error: not a regular file\n");
  EXPECT_EQ(feature_count(s), 1);
  delete_feature_list(s);
}

TEST(VoxdbPath, IsDirectory) {
  ScratchDir dir;
  std::ofstream(dir.path("f")) << "x";
  EXPECT_TRUE(is_directory(dir.path().c_str()));
  EXPECT_FALSE(is_directory(dir.path("f").c_str()));
  EXPECT_FALSE(is_directory(dir.path("missing").c_str()));
  EXPECT_FALSE(is_directory(nullptr));
}

/* The index lookup over a fixture's records. */
TEST(VoxdbFind, BinarySearchOverTheIndex) {
  struct Case {
    const char *name;
    std::vector<std::string> index; /* sorted by the fixture */
    const char *want;
    int position;
  } const cases[] = {
      {"one record found", {"a-b"}, "a-b", 0},
      {"one record, other name", {"a-b"}, "a-c", -1},
      {"one record, prefix", {"a-b"}, "a-", -1},
      {"one record, longer", {"a-b"}, "a-bb", -1},
      {"empty index", {}, "a-b", -1},
      {"case differs", {"a-b", "a-B"}, "A-b", -1},
      {"upper case found", {"a-b", "a-B"}, "a-B", 0},
      {"prefix sorts first", {"a-bb", "a-b"}, "a-b", 0},
      {"longer after prefix", {"a-bb", "a-b"}, "a-bb", 1},
      {"high bytes unsigned", {"\xe2-a", "z-a"}, "\xe2-a", 1},
      {"last of many", {"aa-b", "b-b", "ch-ch", "d-d", "pau-pau"}, "pau-pau", 4},
      {"first of many", {"aa-b", "b-b", "ch-ch", "d-d", "pau-pau"}, "aa-b", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    VoxDbFixture db;
    db.diphones = c.index;
    db.layout();
    ASSERT_TRUE(db.write(dir.path("db")));
    VoxDb *vdb = voxdb_open(dir.path("db").c_str(), nullptr, 0);
    ASSERT_NE(vdb, nullptr);
    DiphoneDb ddb{};
    ddb.index = vdb->index;
    ddb.index_count = vdb->index_count;
    EXPECT_EQ(ddb.index_count, c.index.size());
    EXPECT_EQ(diphonedb_find(&ddb, c.want), c.position);
    voxdb_close(vdb);
  }
}

TEST(VoxdbOpen, SectionPresenceIsByOffsetNotSize) {
  ScratchDir dir;
  VoxDbFixture db;
  db.layout();
  db.sections[VoxDbFixture::INDEX].offset = 0; /* size stays non-zero */
  db.sections[VoxDbFixture::SETUP] = {104, 0};
  ASSERT_TRUE(db.write(dir.path("db")));
  VoxDb *vdb = voxdb_open(dir.path("db").c_str(), nullptr, 0);
  ASSERT_NE(vdb, nullptr);
  EXPECT_EQ(vdb->index, nullptr);
  EXPECT_EQ(vdb->index_count, 0u);
  EXPECT_EQ(vdb->setup_data, nullptr);
  EXPECT_NE(vdb->d_data, nullptr);
  voxdb_close(vdb);
}

}  // namespace
