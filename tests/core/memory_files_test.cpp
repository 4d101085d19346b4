/*
** Memory blocks and private heap calls, files (open modes, byte and record
** reads, mappings), log_error and the fatal exit, and the text helpers.
*/
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/diag.h"
#include "core/files.h"
#include "core/memory.h"
#include "core/textutil.h"
#include "tests/support/counting_heap.h"
#include "tests/support/scratch_dir.h"

namespace {

// Checks the half-open range from `from` up to but not including `to`. An empty range counts as a
// match, so a shrink from 64 to 16 passes its zero check without looking at a byte: kept and to
// are both 16.
bool all_bytes(const void *p, std::size_t from, std::size_t to, unsigned char byte) {
  const auto *b = static_cast<const unsigned char *>(p);
  for (std::size_t i = from; i < to; ++i)
    if (b[i] != byte) return false;
  return true;
}


/* --- memory --- */

TEST(Memory, AllocZeroedGivesZeroedWritableBlocks) {
  // The sizes take in the zero case, odd lengths, one byte short of 4096, and a block of a
  // megabyte.
  const std::ptrdiff_t sizes[] = {0, 1, 3, 16, 4095, 1 << 20};
  for (std::ptrdiff_t n : sizes) {
    std::size_t usable = n == 0 ? 1 : static_cast<std::size_t>(n); /* size 0 gives one byte */
    auto *p = static_cast<unsigned char *>(alloc_zeroed(n));
    ASSERT_NE(p, nullptr) << n;
    EXPECT_TRUE(all_bytes(p, 0, usable, 0)) << n;
    // Writing every usable byte shows the block is writable up to its end. It also leaves non-zero
    // bytes behind, so a later block that reuses this memory has to be cleared to pass the zero
    // check.
    std::memset(p, 0xA5, usable);
    free_block(p);
  }
  // Freeing null must be accepted and do nothing.
  free_block(nullptr);
}

TEST(Memory, ResizeKeepsOldBytesAndZeroFillsNewOnes) {
  struct Case {
    const char *name;
    std::ptrdiff_t from, to;
  };
  // Both directions are covered because each has its own duty: a grow has to clear the added tail,
  // a shrink has to leave the front alone.
  const Case cases[] = {
      {"grow-1 by one byte", 1, 2},        {"grow-2 past a boundary", 16, 17},
      {"grow-3 to a page", 16, 4096},      {"grow-4 to a large block", 100, 1 << 20},
      {"grow-5 large to larger", 1 << 20, 2 << 20},
      {"shrink-1 keeps the front", 64, 16}, {"shrink-2 size 0 keeps one byte", 64, 0},
  };
  for (const Case &c : cases) {
    void *p = alloc_zeroed(c.from);
    // The old bytes get a non-zero pattern so that kept bytes and newly cleared ones can be told
    // apart.
    std::memset(p, 0xA5, static_cast<std::size_t>(c.from));
    // The block may move, so the returned pointer replaces the old one, which must not be used
    // again.
    p = resize_zeroed(p, c.to);
    std::size_t to = c.to == 0 ? 1 : static_cast<std::size_t>(c.to);
    // The kept part is the smaller of both sizes. Growing 16 to 17 keeps 16 bytes and expects byte
    // 16 to be zero; shrinking 64 to 0 leaves one usable byte, which must still be 0xA5.
    std::size_t kept = std::min(static_cast<std::size_t>(c.from), to);
    EXPECT_TRUE(all_bytes(p, 0, kept, 0xA5)) << c.name;
    EXPECT_TRUE(all_bytes(p, kept, to, 0)) << c.name;
    free_block(p);
  }

  void *fresh = resize_zeroed(nullptr, 40); /* a null block is allocated */
  EXPECT_TRUE(all_bytes(fresh, 0, 40, 0));
  free_block(fresh);
}

/* The bytes a shrink drops must not come back when the block grows again,
** whether or not the heap moved it. */
TEST(Memory, ShrinkThenGrowGivesZeros) {
  struct Case {
    const char *name;
    std::ptrdiff_t start, small;
  };
  const Case cases[] = {
      {"regrow-1 small block", 24, 1},
      {"regrow-2 hundred bytes", 100, 10},
      {"regrow-3 page", 4096, 8},
      {"regrow-4 large block", 1 << 20, 16},
  };
  for (const Case &c : cases) {
    void *p = alloc_zeroed(c.start);
    // The pattern fills the whole block, including the part about to be dropped, so any stale byte
    // that survives the shrink shows up as 0xA5 after the regrow.
    std::memset(p, 0xA5, static_cast<std::size_t>(c.start));
    p = resize_zeroed(p, c.small);
    p = resize_zeroed(p, c.start);
    std::size_t small = static_cast<std::size_t>(c.small), start = static_cast<std::size_t>(c.start);
    // For 100 to 10 and back to 100, bytes 0 to 9 still hold the pattern and bytes 10 to 99 must
    // read zero, although they held 0xA5 before the shrink.
    EXPECT_TRUE(all_bytes(p, 0, small, 0xA5)) << c.name;
    EXPECT_TRUE(all_bytes(p, small, start, 0)) << c.name;
    free_block(p);
  }
}

TEST(Memory, DuplicateText) {
  // The last text holds bytes above 0x7f, which must be copied unchanged.
  const char *texts[] = {"", "abc", "Llanfair \xe2\xf1 \xa1\xff"};
  for (const char *t : texts) {
    char *copy = duplicate_text(t);
    ASSERT_NE(copy, nullptr) << t;
    // The copy needs its own storage, since it is handed to free_block while the source here is a
    // string literal.
    EXPECT_NE(copy, t);
    EXPECT_STREQ(copy, t);
    free_block(copy);
  }
  // A null text gives null, not an empty copy.
  EXPECT_EQ(duplicate_text(nullptr), nullptr);
}

TEST(Memory, HeapCallsGoToTheGivenHeap) {
  // The live count shows that both calls reach this heap: it rises to 1 on the allocation and
  // drops back to 0 on the free.
  CountingHeap heap;
  void *block = heap_alloc(&heap, 32);
  EXPECT_EQ(heap.live, 1);
  EXPECT_TRUE(all_bytes(block, 0, 32, 0));
  heap_free(&heap, block);
  EXPECT_EQ(heap.live, 0);
  // The heap object is a local variable, so its destroyed flag can still be read after this call.
  destroy_heap(&heap);
  EXPECT_TRUE(heap.destroyed);
  destroy_heap(nullptr);

  /* A null heap is the process heap: its blocks go back either way. */
  void *shared = heap_alloc(nullptr, 24);
  EXPECT_TRUE(all_bytes(shared, 0, 24, 0));
  free_block(shared);
  heap_free(nullptr, alloc_zeroed(8));
}

void *g_block; /* made outside the death statements: still reachable when a child exits */

// The first hook turns down every request by returning null; the other two do nothing.
PrivateHeap g_refusing_heap = {[](PrivateHeap *, std::size_t) -> void * { return nullptr; },
                               [](PrivateHeap *, void *) {}, [](PrivateHeap *) {}};

TEST(MemoryDeathTest, BadSizesAndRefusedBlocksExitSilently) {
  struct Case {
    const char *name;
    // A plain function pointer accepts only lambdas without captures, which is why the block they
    // resize is a global and not a local of the test.
    void (*run)();
  };
  const Case cases[] = {
      {"alloc_zeroed of -1", [] { alloc_zeroed(-1); }},
      {"alloc_zeroed of the most negative size", [] { alloc_zeroed(PTRDIFF_MIN); }},
      {"resize_zeroed to -1", [] { resize_zeroed(g_block, -1); }},
      {"resize_zeroed of null to -1", [] { resize_zeroed(nullptr, -1); }},
      {"private heap refuses", [] { heap_alloc(&g_refusing_heap, 16); }},
  };
  g_block = alloc_zeroed(8);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each statement runs in a child process, so the parent survives to try the next row and
    // g_block stays valid for the free below. The pattern "^$" demands that nothing is written to
    // stderr.
    EXPECT_EXIT(c.run(), testing::ExitedWithCode(255), "^$");
  }
  free_block(g_block);
}

/* --- files --- */

class FilesTest : public testing::Test {
 protected:
  std::string path(const char *name) const { return scratch_.path(name); }
  static void write(const std::string &path, const std::string &bytes) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes it,
    // so the file is complete when the helper returns.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string read(const std::string &path) {
    // A missing file reads as an empty string, the same as an empty one. Tests that care about the
    // difference must ask for existence separately.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  ScratchDir scratch_;
};

/* Each row opens a file that holds "abc" (or none), reads one byte, writes
** "XY" where the position then is, and checks what the file holds after. */
TEST_F(FilesTest, OpenFileModes) {
  struct Case {
    const char *name;
    int mode;
    bool existing;
    bool opens;
    int first_byte; /* -1: nothing to read (write only, empty, or at the end) */
    bool writable;
    const char *after; /* null: the file does not exist */
  };
  // The mode is a set of bits: 1 writes, 2 reads, 4 appends. Mode 6 is 2 + 4, so it reads and
  // writes at the end; 10 is 8 + 2 and acts like plain 2; 5 is 1 + 4 and still truncates. Without
  // any of the three low bits the open fails.
  const Case cases[] = {
      {"open-1 read+write existing", 3, true, true, 'a', true, "aXY"},
      {"open-2 read+write missing is created", 3, false, true, -1, true, "XY"},
      {"open-3 read+append existing at the end", 6, true, true, -1, true, "abcXY"},
      {"open-4 read+append missing is created", 6, false, true, -1, true, "XY"},
      {"open-5 all three bits", 7, true, true, -1, true, "abcXY"},
      {"open-6 read existing", 2, true, true, 'a', false, "abc"},
      {"open-7 read missing fails", 2, false, false, 0, false, nullptr},
      {"open-8 loader's mode 10 existing", 10, true, true, 'a', false, "abc"},
      {"open-9 loader's mode 10 missing fails", 10, false, false, 0, false, nullptr},
      {"open-10 write truncates", 1, true, true, -1, true, "XY"},
      {"open-11 write creates", 1, false, true, -1, true, "XY"},
      {"open-12 write+append truncates", 5, true, true, -1, true, "XY"},
      {"open-13 append writes at the end", 4, true, true, -1, true, "abcXY"},
      {"open-14 append creates", 4, false, true, -1, true, "XY"},
      {"open-15 no access bit fails", 0, true, false, 0, false, "abc"},
      {"open-16 only other bits fail", 8, true, false, 0, false, "abc"},
      {"open-17 no access bit creates nothing", 0, false, false, 0, false, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string p = path("f");
    // All rows share one file name, so what the previous row left is removed first; otherwise a
    // "missing" row would find a file.
    std::filesystem::remove(p);
    if (c.existing) write(p, "abc");

    std::FILE *f = open_file(p.c_str(), c.mode);
    ASSERT_EQ(f != nullptr, c.opens);
    if (f != nullptr) {
      // The read also moves the position. In mode 3 it takes 'a' and stops at offset 1, so "XY"
      // then replaces "bc" and the file ends as "aXY".
      EXPECT_EQ(read_byte(f), c.first_byte);
      // A read at the end, or on a write-only stream, leaves the end or error mark set; it is
      // dropped before the write is tried.
      std::clearerr(f);
      std::fseek(f, 0, SEEK_CUR); /* a stream switching from reading to writing must seek */
      // fputs may only fill the stream's buffer, so the flush is part of the test of whether the
      // bytes can reach the file.
      bool wrote = std::fputs("XY", f) >= 0 && std::fflush(f) == 0;
      EXPECT_EQ(wrote, c.writable);
      close_file(f);
    }
    // Existence is checked on its own here because read() would give the same empty string for a
    // missing and an empty file.
    if (c.after == nullptr)
      EXPECT_FALSE(std::filesystem::exists(p));
    else
      EXPECT_EQ(read(p), c.after);
  }
}

TEST_F(FilesTest, ReadByteGivesUnsignedBytesThenKeepsGivingMinusOne) {
  // Byte 0xff must come back as 255. If it were sign-extended it would be -1 and look like the end
  // of the file.
  write(path("b"), "a\xff");
  std::FILE *f = open_file(path("b").c_str(), 2);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(read_byte(f), 'a');
  EXPECT_EQ(read_byte(f), 255);
  EXPECT_EQ(read_byte(f), -1);
  EXPECT_EQ(read_byte(f), -1);
  EXPECT_EQ(read_byte(f), -1);
  close_file(f);
}

TEST_F(FilesTest, ReadRecordsCountsWholeRecordsAndSeekMoves) {
  write(path("r"), "0123456789");
  std::FILE *f = open_file(path("r").c_str(), 2);
  ASSERT_NE(f, nullptr);
  char buffer[16] = {};
  EXPECT_EQ(read_records(f, buffer, 4, 3), 2); /* 10 bytes: two whole records of 4 */
  // The count covers whole records only, but the two bytes of the unfinished third record are in
  // the buffer as well, so all ten are compared.
  EXPECT_EQ(std::string(buffer, 10), "0123456789");
  EXPECT_EQ(read_records(f, buffer, 4, 1), 0); /* at the end */

  // seek_to answers with the new position, and reading works again even though the end had been
  // reached.
  EXPECT_EQ(seek_to(f, 6), 6);
  EXPECT_EQ(read_byte(f), '6');
  EXPECT_EQ(seek_to(f, 0), 0);
  EXPECT_EQ(read_records(f, buffer, 1, 3), 3);
  EXPECT_EQ(std::string(buffer, 3), "012");
  close_file(f);

  std::FILE *w = open_file(path("w").c_str(), 1);
  ASSERT_NE(w, nullptr);
  // An error gives -1, which keeps it apart from the 0 that means end of file.
  EXPECT_EQ(read_records(w, buffer, 1, 4), -1); /* a write-only file cannot be read */
  close_file(w);
}

int open_descriptors() {
  int n = 0;
  // Walking the directory opens a descriptor of its own, which is counted too. The result is
  // therefore good for comparing two calls, not as an exact number.
  for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++n;
  }
  return n;
}

TEST_F(FilesTest, MapFileRegion) {
  std::string bytes;
  // Adding i / 256 keeps the pattern from repeating every 256 bytes. A mapping that is off by 4096
  // bytes would differ by 16 in each byte and fail the comparison.
  for (int i = 0; i < 10000; ++i) bytes.push_back(static_cast<char>(i * 7 + i / 256));
  write(path("db"), bytes);

  MappedFile *whole = map_file_region(path("db").c_str(), 0, bytes.size());
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->length, bytes.size());
  EXPECT_EQ(std::memcmp(whole->data, bytes.data(), bytes.size()), 0);

  /* An offset inside a page still lands on the right byte. */
  MappedFile *part = map_file_region(path("db").c_str(), 5000, 100);
  ASSERT_NE(part, nullptr);
  // With 4096-byte pages, offset 5000 lies 904 bytes into the second page. mmap takes only
  // page-aligned offsets, so data has to point past the start of the mapped page.
  EXPECT_EQ(std::memcmp(part->data, bytes.data() + 5000, 100), 0);
  EXPECT_EQ(unmap_file_region(part), 0);
  EXPECT_EQ(unmap_file_region(whole), 0);

  /* Failures give null and leave nothing open. */
  int before = open_descriptors();
  EXPECT_EQ(map_file_region(path("missing").c_str(), 0, 16), nullptr);
  EXPECT_EQ(map_file_region(scratch_.path().c_str(), 0, 16), nullptr); /* opens, but cannot be mapped */
  // The directory case matters most here: its open succeeds, so the descriptor must be closed
  // again on the failure path.
  EXPECT_EQ(open_descriptors(), before);
}

/* --- diagnostics --- */

TEST(Diagnostics, LogErrorWritesExactlyTheFormattedText) {
  testing::internal::CaptureStderr();
  log_error("**Error: cannot open or incorrect file `%s'\n", "/tmp/x.voxdb");
  // "%5.2f" pads 1.5 to five columns, giving " 1.50", and the two high bytes must pass through
  // unchanged.
  log_error("%d|%5.2f|%c|%%|%s", -5, 1.5, 'q', "\xa1\xff"); /* no line end: none added */
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "**Error: cannot open or incorrect file `/tmp/x.voxdb'\n-5| 1.50|q|%|\xa1\xff");

  // Ten thousand characters check that a long message comes out whole and is not cut to some
  // buffer length.
  const std::string long_text(10000, 'w');
  testing::internal::CaptureStderr();
  log_error("%s\n", long_text.c_str());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), long_text + "\n");
}

/* The exit goes through the normal path: exit handlers run and buffered
** output is flushed before the process ends with 255. */
TEST(DiagnosticsDeathTest, FatalExitRunsExitHandlersAndFlushes) {
  // The 256-byte buffer holds both words, so neither reaches stderr until the final flush; an exit
  // that skipped the handlers or the flush would lose text. The buffer is static because stdio
  // still uses it while the process is exiting.
  EXPECT_EXIT(
      {
        static char buffer[256];
        std::setvbuf(stderr, buffer, _IOFBF, sizeof buffer);
        std::atexit([] { std::fputs("handler ", stderr); });
        std::fputs("buffered ", stderr);
        fatal_exit();
      },
      testing::ExitedWithCode(255), "^buffered handler $");
}

/* --- text helpers --- */

TEST(TextUtil, CompareAndHasSuffix) {
  struct Case {
    const char *text, *suffix;
    int compare;
  };
  // The end of the text, as long as the suffix, is compared with the suffix: "abd" against "bc"
  // compares "bd" and gives 1. A text shorter than the suffix is compared whole, so "b" against
  // "bc" gives -1.
  const Case cases[] = {
      {"abc", "bc", 0},      {"b", "bc", -1},   {"bc", "", 0},    {"", "", 0},
      {"abc", "abc", 0},     {"abd", "bc", 1},  {"abb", "bc", -1},
      {"x\xff", "a", 1}, /* bytes compare unsigned: 0xff is above 'a' */
      {"ty", "\xf4", -1}, {"t\xf4", "\xf4", 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(compare_suffix(c.text, c.suffix), c.compare) << '"' << c.text << "\" \"" << c.suffix << '"';
    EXPECT_EQ(has_suffix(c.text, c.suffix), c.compare == 0 ? 1 : 0) << c.text << " " << c.suffix;
  }
}

TEST(TextUtil, StringInSet) {
  // A null pointer ends the set, so a set holding only that null is empty and matches nothing.
  const char *const set[] = {"a", "bc", "\xe2", nullptr};
  const char *const empty[] = {nullptr};
  struct Case {
    const char *text;
    int expected;
  };
  // Only whole, case-sensitive matches count: "b" is a mere prefix of "bc", and "bcd" runs past
  // it.
  const Case cases[] = {{"a", 1}, {"bc", 1}, {"\xe2", 1}, {"b", 0}, {"BC", 0}, {"bcd", 0}, {"", 0}};
  for (const Case &c : cases) {
    EXPECT_EQ(string_in_set(c.text, set), c.expected) << c.text;
    EXPECT_EQ(string_in_set(c.text, empty), 0) << c.text;
  }
}

}  // namespace
