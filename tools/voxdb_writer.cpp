/*
** Voice database writer: validates units, codes their audio (raw, Vorbis,
** scrambled Vorbis, scrambled stand-in SILK) and lays out header, sections,
** index, host tables, setup and payloads.
*/
#include "tools/voxdb_writer.h"

#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <thread>

#include "tools/output_file.h"

namespace {

// Turns a list of units into the bytes of one voice database and writes them to disk. voxdb_build
// first checks options and units, then sorts the units by diphone name; the place in that order
// becomes the unit id, and packets, payloads and table records all follow it. The coders leave
// packets per unit, which go either straight into the audio records or, scrambled, into payloads
// behind the mapped part. Table sections grow in separate buffers that are joined at the end, when
// the payload offsets can be filled in. Offsets and sizes are stored in 32 bits, which sets the
// limit here.
constexpr std::size_t kMaxFile = 0xFFFFFFFFu;

/* ---------------------------------------------------------- byte output */

void put_u16(std::vector<std::uint8_t> &b, std::uint32_t v) {
  // Low byte first, whatever the machine's own order. Bits above the sixteenth are dropped, so
  // callers must have bounded the value beforehand.
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put_u32(std::vector<std::uint8_t> &b, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

// Overwrites bytes that already exist: b must have been grown past at + 1 first, as the record
// writers do with a zero-filling resize.
void set_u16(std::vector<std::uint8_t> &b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void set_u32(std::vector<std::uint8_t> &b, std::size_t at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
}

void put_bytes(std::vector<std::uint8_t> &b, const std::vector<std::uint8_t> &src) {
  b.insert(b.end(), src.begin(), src.end());
}

/* Orders names as unsigned bytes, the shorter first. */
bool name_less(const std::string &a, const std::string &b) {
  std::size_t n = std::min(a.size(), b.size());
  int c = std::memcmp(a.data(), b.data(), n);
  // memcmp settles the common length. On a tie the size decides, so "a-b" comes before "a-bc".
  return c != 0 ? c < 0 : a.size() < b.size();
}

std::string unit_label(std::size_t i, const VoxdbUnit &u) {
  return "unit " + std::to_string(i) + " (" + u.left + "-" + u.right + ")";
}

/* ---------------------------------------------------------- string pool */

struct StringPool {
  std::vector<std::uint8_t> bytes{0}; /* offset 0 is the empty text */
  std::map<std::string, std::uint32_t> at;

  // Gives the offset of s in the pool, adding it with its closing zero byte only the first time.
  // In a fresh pool "ab" gets offset 1 and "c" then gets 4; a second "ab" gives 1 again and adds
  // nothing.
  std::uint32_t add(const std::string &s) {
    if (s.empty()) return 0;
    auto it = at.find(s);
    if (it != at.end()) return it->second;
    auto off = static_cast<std::uint32_t>(bytes.size());
    bytes.insert(bytes.end(), s.begin(), s.end());
    bytes.push_back(0);
    at.emplace(s, off);
    return off;
  }
};

/* The phone as a PhoneContext whose texts point into p's strings, so that
** its record is written by walking the field tables of the layout. Returns
** false when a text holds a NUL byte, which would cut it short in the pool. */
bool phone_context(const VoxdbPhone &p, PhoneContext *c) {
  bool ok = true;
  // Once one text fails, ok stays false through the later calls. The returned pointer belongs to
  // the string in p, so *c is usable only while p lives unchanged.
  auto text = [&ok](const std::string &s) {
    ok = ok && s.find('\0') == std::string::npos;
    return s.c_str();
  };
  *c = PhoneContext{};
  c->measure = p.measure;
  c->far_name_1 = text(p.far_name_1);
  c->near_name_1 = text(p.near_name_1);
  c->name = text(p.name);
  c->near_name_2 = text(p.near_name_2);
  c->far_name_2 = text(p.far_name_2);
  c->label = text(p.label);
  c->near_word_class_1 = text(p.near_word_class_1);
  c->word_class = text(p.word_class);
  c->near_word_class_2 = text(p.near_word_class_2);
  c->endtone = text(p.endtone);
  c->vc = text(p.vc);
  c->cvox = text(p.cvox);
  c->ctype = text(p.ctype);
  c->pos_a_start = p.pos_a_start;
  c->pos_a_end = p.pos_a_end;
  c->pos_a_span = p.pos_a_span;
  c->match_a = p.match_a;
  c->pos_b_start = p.pos_b_start;
  c->pos_b_end = p.pos_b_end;
  c->edge_a = p.edge_a;
  c->edge_b = p.edge_b;
  c->match_b = p.match_b;
  c->match_c = p.match_c;
  c->label_level = p.label_level;
  c->match_d = p.match_d;
  c->edge_c = p.edge_c;
  c->edge_d = p.edge_d;
  c->match_e = p.match_e;
  c->match_f = p.match_f;
  c->edge_e = p.edge_e;
  c->edge_f = p.edge_f;
  return ok;
}

void put_phone(std::vector<std::uint8_t> &b, const VoxdbPhone &p, StringPool &pool) {
  PhoneContext c;
  phone_context(p, &c); /* its texts were checked with the unit */
  std::size_t at = b.size();
  // Appends a whole zeroed record and then fills fields at their offsets, so any byte that no
  // field covers is zero.
  b.resize(at + VOXDB_PHONE_RECORD_SIZE, 0);
  std::uint32_t bits;
  // Takes the bit pattern of the measure without converting its value, so that set_u32 can store
  // it low byte first like the other numbers.
  std::memcpy(&bits, &c.measure, sizeof bits);
  set_u32(b, at + VOXDB_PHONE_OFF_MEASURE, bits);
  /* Texts enter the pool in record order, so the pool is the same each build. */
  for (int k = 0; k < VOXDB_PHONE_TEXTS; ++k)
    set_u32(b, at + VOXDB_PHONE_OFF_TEXTS + VOXDB_PHONE_TEXT_BYTES * k,
            pool.add(c.*kVoxdbPhoneTexts[k]));
  for (int k = 0; k < VOXDB_PHONE_BYTES; ++k)
    b[at + VOXDB_PHONE_OFF_BYTES + k] = c.*kVoxdbPhoneBytes[k];
}

void put_join(std::vector<std::uint8_t> &b, const JoinFrame &j) {
  std::size_t at = b.size();
  b.resize(at + VOXDB_JOIN_RECORD_SIZE, 0);
  set_u16(b, at + VOXDB_JOIN_OFF_LEVEL, j.level);
  // The cast keeps the two's complement bits of a signed value: a grade of -1 is stored as 0xFFFF.
  set_u16(b, at + VOXDB_JOIN_OFF_GRADE, static_cast<std::uint16_t>(j.grade));
  set_u16(b, at + VOXDB_JOIN_OFF_PARAM_A, j.param_a);
  set_u16(b, at + VOXDB_JOIN_OFF_PARAM_B, static_cast<std::uint16_t>(j.param_b));
  set_u16(b, at + VOXDB_JOIN_OFF_PARAM_C, j.param_c);
  std::memcpy(b.data() + at + VOXDB_JOIN_OFF_COEFFS, j.coeffs, VOXDB_JOIN_COEFFS);
}

/* ---------------------------------------------------------- validation */

bool text_ok(const std::string &s) { return s.find('\0') == std::string::npos; }

// Stops at the first broken rule and names the unit by its place in the input, not by its later
// unit id. The record writers narrow counts and ends to 16 bits without testing again, so they
// depend on these limits.
bool check_unit(std::size_t i, const VoxdbUnit &u, std::string *error) {
  std::string what = unit_label(i, u);
  if (!voxdb_phone_name_ok(u.left) || !voxdb_phone_name_ok(u.right)) {
    *error = what + ": phone names must be 1 to 4 printable bytes without '-'";
    return false;
  }
  if (u.samples.size() > VOXDB_MAX_UNIT_SAMPLES) {
    *error = what + ": " + std::to_string(u.samples.size()) + " samples, at most 65535 fit a unit";
    return false;
  }
  if (u.ends.size() > VOXDB_MAX_PIECES) {
    *error = what + ": more than 65535 pieces";
    return false;
  }
  if (u.ends.empty() && !u.samples.empty()) {
    *error = what + ": no piece ends for " + std::to_string(u.samples.size()) + " samples";
    return false;
  }
  // Piece ends are running sample positions, not lengths. For 250 samples {100, 100, 250} passes,
  // its second piece being empty, while {100, 90, 250} fails at 90.
  std::uint32_t last = 0;
  for (std::size_t k = 0; k < u.ends.size(); ++k) {
    if (u.ends[k] < last) {
      *error = what + ": piece end " + std::to_string(u.ends[k]) + " is below the one before it";
      return false;
    }
    last = u.ends[k];
  }
  // With no ends last is still 0, so a unit without samples and without pieces passes. Since the
  // ends never fall and the last equals the sample count, each of them also fits 16 bits.
  if (last != u.samples.size()) {
    *error = what + ": the last piece ends at " + std::to_string(last) + ", the unit has " +
             std::to_string(u.samples.size()) + " samples";
    return false;
  }
  // A boundary of -1 means none was given, and voxdb_build then stores the middle of the unit. A
  // boundary equal to the sample count is allowed. The sign is tested before the cast, which would
  // turn a negative number into a huge one.
  if (u.boundary < -1 || (u.boundary >= 0 && static_cast<std::size_t>(u.boundary) > u.samples.size())) {
    *error = what + ": phone boundary " + std::to_string(u.boundary) + " lies outside its " +
             std::to_string(u.samples.size()) + " samples";
    return false;
  }
  // The converted context is thrown away; only the verdict on its texts matters here. put_phone
  // converts again later and ignores the result because of this check.
  for (const VoxdbPhone *p : {&u.left_phone, &u.right_phone}) {
    PhoneContext c;
    if (!phone_context(*p, &c)) {
      *error = what + ": a context text holds a NUL byte";
      return false;
    }
  }
  return true;
}

bool check_options(const VoxdbOptions &o, std::string *error) {
  if (o.codec != VOXDB_PCM16 && o.codec != VOXDB_VORBIS && o.codec != VOXDB_VORBIS_SCRAMBLED &&
      o.codec != VOXDB_SILK_SCRAMBLED) {
    *error = "codec kind " + std::to_string(o.codec) + " is none of 2, 8, 12, 14";
    return false;
  }
  if (o.sample_rate < 8000 || o.sample_rate > 48000) {
    *error = "sample rate " + std::to_string(o.sample_rate) + " Hz is outside 8000..48000";
    return false;
  }
  // The size must stay below the field's, which leaves at least one zero byte after the name in
  // the zero-filled header.
  if (o.name.empty() || o.name.size() >= VOXDB_NAME_BYTES || !text_ok(o.name)) {
    *error = "database name must be 1 to 31 bytes";
    return false;
  }
  if (o.jobs < 1) {
    *error = "the coding needs at least 1 thread, not " + std::to_string(o.jobs);
    return false;
  }
  // A value below -1.0 is no error: it asks vorbis_code_all to choose the quality itself. Values
  // from -1.0 up to just under -0.1 are refused.
  if (o.vorbis_quality >= -1.0f && (o.vorbis_quality < -0.1f || o.vorbis_quality > 1.0f)) {
    *error = "Vorbis quality must lie in -0.1..1.0";
    return false;
  }
  if (o.codec == VOXDB_SILK_SCRAMBLED) {
    // Both numbers are bounded before they enter the product. By the size formula one frame of 320
    // samples takes 1 + (2 + 640) = 643 bytes and fits, while two such frames take 1285 and do
    // not.
    int n = o.silk_frame_samples, f = o.silk_frames_per_packet;
    /* A packet: its frame count, then each frame's sample count and samples. */
    if (n < 1 || n > VOXDB_SILK_MAX_FRAME || f < 1 || f > VOXDB_SILK_MAX_FRAMES ||
        1 + f * (2 + 2 * n) > VOXDB_SILK_MAX_PACKET) {
      *error = "SILK packets of " + std::to_string(f) + " frames of " + std::to_string(n) +
               " samples exceed 1024 bytes (or the frame limits)";
      return false;
    }
  }
  return true;
}

/* ---------------------------------------------------------- Vorbis */

typedef std::vector<std::vector<std::uint8_t>> Packets;

// Copies the bytes because libvorbis owns the packet's memory and may reuse it once the encoder
// goes on.
std::vector<std::uint8_t> packet_bytes(const ogg_packet &op) {
  return std::vector<std::uint8_t>(op.packet, op.packet + op.bytes);
}

/* Encodes n samples and pad zero samples as one stream at quality q.
** The three header packets go to *headers; null leaves them out, which
** changes no audio packet and saves a fifth of a short unit's time: the
** units' headers are those of an empty stream at the same settings.
** Returns false on an encoder failure. */
bool vorbis_encode(const std::int16_t *s, std::size_t n, std::size_t pad, int rate, float q,
                   Packets *headers, Packets *packets) {
  vorbis_info vi;
  vorbis_comment vc;
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_info_init(&vi);
  // The stream has one channel. Even after a failed setup the info structure has to be cleared,
  // while the other three have not been initialised yet and must be left alone.
  if (vorbis_encode_init_vbr(&vi, 1, rate, q) != 0) {
    vorbis_info_clear(&vi);
    return false;
  }
  vorbis_comment_init(&vc);
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  if (headers != nullptr) {
    ogg_packet h[3];
    vorbis_analysis_headerout(&vd, &vc, &h[0], &h[1], &h[2]);
    headers->clear();
    for (const ogg_packet &p : h) headers->push_back(packet_bytes(p));
  }

  std::size_t total = n + pad;
  // Writing a count of 0 tells libvorbis that the stream ends, so empty input must skip this block
  // and leave that signal to the call after it.
  if (total > 0) {
    float **buf = vorbis_analysis_buffer(&vd, static_cast<int>(total));
    // Scales 16-bit samples to -1.0 up to just below 1.0, the range the encoder expects; -32768
    // becomes -1.0 and 16384 becomes 0.5.
    for (std::size_t i = 0; i < total; ++i) buf[0][i] = i < n ? s[i] / 32768.0f : 0.0f;
    vorbis_analysis_wrote(&vd, static_cast<int>(total));
  }
  // Marks the end of the stream. Without it the encoder would hold back the last samples while
  // waiting for more input.
  vorbis_analysis_wrote(&vd, 0);
  packets->clear();
  ogg_packet op;
  while (vorbis_analysis_blockout(&vd, &vb) == 1) {
    // With a null packet the coded block goes on to the bitrate manager, and the finished packets
    // are fetched from there. The inner loop drains them before the next block is taken.
    vorbis_analysis(&vb, nullptr);
    vorbis_bitrate_addblock(&vb);
    while (vorbis_bitrate_flushpacket(&vd, &op) == 1) packets->push_back(packet_bytes(op));
  }
  // Torn down in the reverse order of setup: the block and the analysis state refer to the info
  // structure, so it goes last.
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return true;
}

/* A float decoder that walks a unit's packets the way the plug-in does
** (fresh synthesis state, end-of-stream on the last packet), to learn how
** many samples the packets give. */
struct VorbisProbe {
  // Once open, vd keeps a pointer to vi, so a probe must stay where it is and not be copied.
  vorbis_info vi;
  vorbis_comment vc;
  vorbis_dsp_state vd;
  // Set only when probe_open has fully succeeded. A failed open has already released its parts,
  // and probe_close then does nothing, which avoids freeing them twice.
  bool ready = false;
};

bool probe_open(VorbisProbe *p, const Packets &headers) {
  vorbis_info_init(&p->vi);
  vorbis_comment_init(&p->vc);
  // The three headers must come in the encoder's order: identification, comment, setup. libvorbis
  // accepts the first only when it is flagged as the beginning of the stream.
  for (int k = 0; k < 3; ++k) {
    ogg_packet op{};
    // ogg_packet has no const pointer, hence the cast; the decoder only reads the bytes.
    op.packet = const_cast<unsigned char *>(headers[k].data());
    op.bytes = static_cast<long>(headers[k].size());
    op.b_o_s = k == 0;
    if (vorbis_synthesis_headerin(&p->vi, &p->vc, &op) != 0) {
      vorbis_comment_clear(&p->vc);
      vorbis_info_clear(&p->vi);
      return false;
    }
  }
  if (vorbis_synthesis_init(&p->vd, &p->vi) != 0) {
    vorbis_comment_clear(&p->vc);
    vorbis_info_clear(&p->vi);
    return false;
  }
  p->ready = true;
  return true;
}

void probe_close(VorbisProbe *p) {
  if (!p->ready) return;
  vorbis_dsp_clear(&p->vd);
  vorbis_comment_clear(&p->vc);
  vorbis_info_clear(&p->vi);
  p->ready = false;
}

/* Samples the packets decode to, or -1 when a packet is refused. */
long probe_length(VorbisProbe *p, const Packets &packets) {
  // Drops what the previous unit left in the overlap buffer, so one open probe can measure many
  // units and each starts as a new stream.
  vorbis_synthesis_restart(&p->vd);
  vorbis_block vb;
  vorbis_block_init(&p->vd, &vb);
  long total = 0;
  for (std::size_t k = 0; k < packets.size(); ++k) {
    ogg_packet op{};
    op.packet = const_cast<unsigned char *>(packets[k].data());
    op.bytes = static_cast<long>(packets[k].size());
    op.e_o_s = k + 1 == packets.size();
    if (vorbis_synthesis(&vb, &op) != 0 || vorbis_synthesis_blockin(&p->vd, &vb) != 0) {
      vorbis_block_clear(&vb);
      return -1;
    }
    float **pcm;
    int got;
    // Takes out all samples that are ready before the next packet goes in; vorbis_synthesis_read
    // marks them as consumed. The first packet gives none, as it only primes the overlap with the
    // second.
    while ((got = vorbis_synthesis_pcmout(&p->vd, &pcm)) > 0) {
      total += got;
      vorbis_synthesis_read(&p->vd, got);
    }
  }
  vorbis_block_clear(&vb);
  return total;
}

/* One unit's coding at one quality, as a worker leaves it. */
struct CodedUnit {
  Packets packets;
  std::string error;    /* the encoder failed or the packets come up short */
  std::size_t largest = 0; /* bytes of its largest packet */
};

/* Codes the units order[k] for k = first, first + step, ... at quality q
** into (*out)[k], each as a stream of its own checked with a probe. */
void vorbis_code_some(const std::vector<VoxdbUnit> &units, const std::vector<std::size_t> &order,
                      const VoxdbOptions &o, float q, const Packets &headers, std::size_t first,
                      std::size_t step, std::vector<CodedUnit> *out) {
  // Zero samples put after the unit, tried in turn until the packets decode to at least its full
  // length. A unit of 1000 samples that gives only 900 unpadded is coded again with 256 zeros.
  // Getting more than 1000 is fine, as the unit record holds the true count.
  static const std::size_t kPads[] = {0, 256, 1024, 4096};
  // Each call opens its own probe, since decoder state cannot be shared between threads.
  VorbisProbe probe;
  bool probe_ok = probe_open(&probe, headers);
  // With step 4 the worker starting at 1 takes 1, 5, 9 and so on. No two workers touch the same
  // element of *out, so no lock is needed, but *out must already have its full size.
  for (std::size_t k = first; k < order.size(); k += step) {
    const std::size_t idx = order[k];
    const VoxdbUnit &u = units[idx];
    CodedUnit &c = (*out)[k];
    if (!probe_ok) {
      c.error = "the Vorbis decoder refuses the encoder's header packets";
      continue;
    }
    // Stays -1 until a try has been decoded, and a refused packet gives -1 too. Even a unit
    // without samples therefore has to decode cleanly once before it is accepted.
    long got = -1;
    for (std::size_t pad : kPads) {
      if (!vorbis_encode(u.samples.data(), u.samples.size(), pad, o.sample_rate, q, nullptr, &c.packets)) {
        c.error = unit_label(idx, u) + ": the Vorbis encoder failed";
        break;
      }
      got = probe_length(&probe, c.packets);
      if (got >= static_cast<long>(u.samples.size())) break;
    }
    // The test for an empty error keeps an encoder failure from being overwritten by the message
    // about missing samples.
    if (c.error.empty() && got < static_cast<long>(u.samples.size()))
      c.error = unit_label(idx, u) + ": Vorbis packets decode to " + std::to_string(got) + " of " +
                std::to_string(u.samples.size()) + " samples";
    for (const auto &p : c.packets) c.largest = std::max(c.largest, p.size());
  }
  probe_close(&probe);
}

/* Codes every unit's audio at the qualities of the ladder in turn, until
** one quality keeps every packet within max_packet bytes. The units are
** shared out among o.jobs threads and their results read in unit order,
** so the first failure named is the one a single thread would meet. */
bool vorbis_code_all(const std::vector<VoxdbUnit> &units, const std::vector<std::size_t> &order,
                     const VoxdbOptions &o, std::size_t max_packet, Packets *setup,
                     std::vector<Packets> *coded, float *used, std::string *error) {
  // A quality set by the caller is the only one tried. Otherwise plain Vorbis gets a single step,
  // while the scrambled kind may step down, because its packets have their own limit and a length
  // field of one byte.
  std::vector<float> ladder;
  if (o.vorbis_quality >= -1.0f)
    ladder = {o.vorbis_quality};
  else if (o.codec == VOXDB_VORBIS)
    ladder = {0.5f};
  else
    ladder = {0.5f, 0.3f, 0.1f, -0.1f};
  // No more threads than units, since a further one would find nothing to do.
  const std::size_t jobs = std::min<std::size_t>(static_cast<std::size_t>(o.jobs), order.size());

  std::string too_big;
  for (float q : ladder) {
    // The headers carry the codebooks of this rate and quality, so they are made anew for each
    // step and belong only to packets coded at the same settings.
    Packets headers, none;
    if (!vorbis_encode(nullptr, 0, 0, o.sample_rate, q, &headers, &none)) {
      *error = "the Vorbis encoder refuses " + std::to_string(o.sample_rate) + " Hz at quality " +
               std::to_string(q);
      return false;
    }
    // Sized before any thread starts; growing it later would move elements that workers are
    // writing.
    std::vector<CodedUnit> results(order.size());
    if (jobs <= 1) {
      vorbis_code_some(units, order, o, q, headers, 0, 1, &results);
    } else {
      std::vector<std::thread> workers;
      for (std::size_t t = 0; t < jobs; ++t)
        workers.emplace_back(vorbis_code_some, std::cref(units), std::cref(order), std::cref(o), q,
                             std::cref(headers), t, jobs, &results);
      // The workers hold references to headers and results, which are local to this pass, so all
      // of them must be done before the results are read or the pass ends.
      for (std::thread &w : workers) w.join();
    }
    bool fits = true;
    coded->clear();
    for (std::size_t k = 0; k < results.size(); ++k) {
      if (!results[k].error.empty()) {
        *error = results[k].error;
        return false;
      }
      // One packet over the limit rejects the quality for the whole database, because all units
      // share one set of headers. The units already moved into *coded are dropped by the clear of
      // the next pass.
      if (results[k].largest > max_packet) {
        fits = false;
        too_big = unit_label(order[k], units[order[k]]) + ": a Vorbis packet of " +
                  std::to_string(results[k].largest) + " bytes";
        break;
      }
      coded->push_back(std::move(results[k].packets));
    }
    if (fits) {
      // voxdb_build stores each header's length in 16 bits, so a longer one cannot be written.
      for (const auto &h : headers)
        if (h.size() > 0xFFFF) {
          *error = "a Vorbis header packet exceeds 65535 bytes";
          return false;
        }
      *setup = std::move(headers);
      *used = q;
      return true;
    }
  }
  *error = too_big + " exceeds " + std::to_string(max_packet) +
           " bytes at every quality tried; lower --quality or shorten the unit";
  return false;
}

/* ---------------------------------------------------------- stand-in SILK */

/* The unit's samples after lead_in zeros, as stand-in SILK packets. */
Packets silk_code(const VoxdbUnit &u, const VoxdbOptions &o) {
  // The zeros in front become part of the coded stream. Their number goes into the unit's audio
  // record as the count to skip, so it has to be the same option in both places.
  std::vector<std::int16_t> s(o.silk_lead_in, 0);
  s.insert(s.end(), u.samples.begin(), u.samples.end());
  Packets packets;
  std::size_t frame = static_cast<std::size_t>(o.silk_frame_samples);
  std::size_t pos = 0;
  while (pos < s.size()) {
    // The first byte holds the place of the frame count, which is known only when the packet is
    // full or the samples run out.
    std::vector<std::uint8_t> p{0};
    int frames = 0;
    while (pos < s.size() && frames < o.silk_frames_per_packet) {
      // The last frame may be short. With frames of 160, two per packet and 700 samples in all,
      // the frames are 160 four times and then 60, giving packets of 2, 2 and 1 frames. No samples
      // at all give no packets.
      std::size_t n = std::min(frame, s.size() - pos);
      put_u16(p, static_cast<std::uint32_t>(n));
      for (std::size_t i = 0; i < n; ++i) put_u16(p, static_cast<std::uint16_t>(s[pos + i]));
      pos += n;
      ++frames;
    }
    p[0] = static_cast<std::uint8_t>(frames);
    packets.push_back(std::move(p));
  }
  return packets;
}

}  // namespace

/* ---------------------------------------------------------- public */

VoxdbPhone voxdb_phone_from_context(const PhoneContext &c) {
  // Reverses phone_context: the texts are copied, so the result no longer depends on the context's
  // pointers, and a null text becomes an empty one.
  auto text = [](const char *s) { return std::string(s != nullptr ? s : ""); };
  VoxdbPhone p;
  p.measure = c.measure;
  p.far_name_1 = text(c.far_name_1);
  p.near_name_1 = text(c.near_name_1);
  p.name = text(c.name);
  p.near_name_2 = text(c.near_name_2);
  p.far_name_2 = text(c.far_name_2);
  p.label = text(c.label);
  p.near_word_class_1 = text(c.near_word_class_1);
  p.word_class = text(c.word_class);
  p.near_word_class_2 = text(c.near_word_class_2);
  p.endtone = text(c.endtone);
  p.vc = text(c.vc);
  p.cvox = text(c.cvox);
  p.ctype = text(c.ctype);
  p.pos_a_start = c.pos_a_start;
  p.pos_a_end = c.pos_a_end;
  p.pos_a_span = c.pos_a_span;
  p.match_a = c.match_a;
  p.pos_b_start = c.pos_b_start;
  p.pos_b_end = c.pos_b_end;
  p.edge_a = c.edge_a;
  p.edge_b = c.edge_b;
  p.match_b = c.match_b;
  p.match_c = c.match_c;
  p.label_level = c.label_level;
  p.match_d = c.match_d;
  p.edge_c = c.edge_c;
  p.edge_d = c.edge_d;
  p.match_e = c.match_e;
  p.match_f = c.match_f;
  p.edge_e = c.edge_e;
  p.edge_f = c.edge_f;
  return p;
}

// Neither name may hold '-', so the joined form "left-right" splits in only one way and two
// different pairs never share an index name.
bool voxdb_phone_name_ok(const std::string &name) {
  if (name.empty() || name.size() > VOXDB_MAX_PHONE_NAME) return false;
  // Read as unsigned, bytes from 0x80 up are caught by the upper bound; as signed values they
  // could be negative.
  for (unsigned char c : name)
    if (c <= 0x20 || c >= 0x7F || c == '-') return false;
  return true;
}

void voxdb_scramble(std::uint8_t *block, std::size_t len, std::uint32_t checksum) {
  std::uint8_t key[8];
  for (int k = 0; k < 4; ++k) key[k] = static_cast<std::uint8_t>(checksum >> (8 * k));
  /* The tail of r bytes keys the block and stays plain, so running this
  ** again on the result gives the block back. */
  std::size_t r = len > 4 ? len % 4 : 0;
  // For 10 bytes r is 2: key bytes 4 and 5 come from block[8] and block[9], bytes 6 and 7 are
  // zero, and only the first 8 bytes change. A block of at most 4 bytes has r = 0, so all of it is
  // changed by the checksum bytes alone.
  for (std::size_t k = 0; k < 4; ++k) key[4 + k] = k < r ? block[len - r + k] : 0;
  // Written as i + r < len so that nothing is subtracted from an unsigned length; an empty block
  // is left as it is.
  for (std::size_t i = 0; i + r < len; ++i) block[i] ^= key[i % 8];
}

JoinFrame voxdb_measure_join(const std::int16_t *samples, std::size_t n, int at_end) {
  JoinFrame j{};
  // Measures at most 64 samples at the chosen edge. A shorter unit is measured whole, and an empty
  // one gives a frame of zeros, which also keeps w from being a divisor of 0.
  std::size_t w = std::min<std::size_t>(64, n);
  if (w == 0) return j;
  const std::int16_t *s = at_end ? samples + n - w : samples;
  double energy = 0;
  int crossings = 0;
  for (std::size_t i = 0; i < w; ++i) {
    energy += static_cast<double>(s[i]) * s[i];
    // Counts sign changes between neighbours, with zero taken as positive: -5, 0, 3, -1 has two.
    if (i > 0 && (s[i - 1] < 0) != (s[i] < 0)) ++crossings;
  }
  // The root mean square of the window, cut to a whole number: samples that are all 100 give level
  // 100.
  j.level = static_cast<std::uint16_t>(std::min(65535.0, std::sqrt(energy / w)));
  j.grade = static_cast<std::int16_t>(crossings);
  /* Band k: the Hann-windowed power at the centre of the k-th of 16 equal
  ** bands up to half the rate, as 2 x dB, 0..255. */
  for (int k = 0; k < 16; ++k) {
    // Band 0 is centred at 1/64 cycle per sample and band 15 at 31/64. At 16000 Hz that is 250 Hz
    // and 7750 Hz.
    double f = (k + 0.5) / 32.0; /* cycles per sample */
    double re = 0, im = 0;
    for (std::size_t i = 0; i < w; ++i) {
      // A window of one sample would divide by w - 1 = 0, so its weight is simply 1.
      double hann = w > 1 ? 0.5 - 0.5 * std::cos(2 * M_PI * i / (w - 1)) : 1.0;
      re += hann * s[i] * std::cos(2 * M_PI * f * i);
      im -= hann * s[i] * std::sin(2 * M_PI * f * i);
    }
    // Adding 1 before the logarithm keeps it finite and makes silence come out as exactly 0.
    // Division by w makes windows of different length comparable.
    double db = 10.0 * std::log10(1.0 + (re * re + im * im) / w);
    j.coeffs[k] = static_cast<std::uint8_t>(std::clamp(2.0 * db, 0.0, 255.0));
  }
  return j;
}

bool voxdb_build(const std::vector<VoxdbUnit> &units, const VoxdbOptions &o,
                 std::vector<std::uint8_t> *file, VoxdbBuildInfo *info, std::string *error) {
  // Everything is checked before any work starts. On a failure at any point only *error is set;
  // *file and *info are assigned at the very end.
  if (!check_options(o, error)) return false;
  if (units.empty()) {
    *error = "no units: a database needs at least one";
    return false;
  }
  for (std::size_t i = 0; i < units.size(); ++i)
    if (!check_unit(i, units[i], error)) return false;

  /* Unit ids follow the index: grouped by diphone name, input order kept. */
  std::vector<std::string> names(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) names[i] = units[i].left + "-" + units[i].right;
  // order[k] is the input position of unit id k, and facts.unit_ids is the reverse. For inputs
  // b-a, c-a, a-b the order is {2, 0, 1} and unit_ids is {1, 2, 0}.
  std::vector<std::size_t> order(units.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return name_less(names[a], names[b]); });

  VoxdbBuildInfo facts;
  facts.unit_ids.resize(units.size());

  /* Index: one record per diphone, with its run of unit ids. */
  std::vector<std::uint8_t> index;
  std::vector<std::uint32_t> diphone_of(units.size());
  // Equal names are neighbours after the sort, so each pass takes one whole run and jumps to its
  // end. For a-b, b-a, b-a the records hold first 0 with count 1, then first 1 with count 2.
  for (std::size_t k = 0; k < order.size();) {
    std::size_t end = k;
    while (end < order.size() && names[order[end]] == names[order[k]]) ++end;
    auto pos = static_cast<std::uint32_t>(index.size() / VOXDB_INDEX_RECORD_SIZE);
    std::size_t at = index.size();
    index.resize(at + VOXDB_INDEX_RECORD_SIZE, 0);
    // The name is copied without a terminator; the resize has already zeroed the rest of the
    // record.
    std::memcpy(index.data() + at, names[order[k]].data(), names[order[k]].size());
    set_u32(index, at + VOXDB_INDEX_OFF_FIRST, static_cast<std::uint32_t>(k));
    set_u32(index, at + VOXDB_INDEX_OFF_COUNT, static_cast<std::uint32_t>(end - k));
    for (std::size_t m = k; m < end; ++m) {
      diphone_of[m] = pos;
      facts.unit_ids[order[m]] = static_cast<std::uint32_t>(m);
    }
    k = end;
  }
  facts.diphone_count = static_cast<std::uint32_t>(index.size() / VOXDB_INDEX_RECORD_SIZE);

  /* Audio: packets per unit (in unit id order) and the setup section. */
  std::vector<Packets> coded;
  std::vector<std::uint8_t> setup;
  if (o.codec == VOXDB_VORBIS || o.codec == VOXDB_VORBIS_SCRAMBLED) {
    Packets headers;
    std::size_t max_packet =
        o.codec == VOXDB_VORBIS ? VOXDB_VORBIS_MAX_PACKET : VOXDB_VORBIS_MAX_PACKET_12;
    if (!vorbis_code_all(units, order, o, max_packet, &headers, &coded, &facts.vorbis_quality,
                         error))
      return false;
    for (const auto &h : headers) {
      put_u16(setup, static_cast<std::uint32_t>(h.size()));
      put_bytes(setup, h);
    }
    // The setup section is scrambled as one block, length fields included, whereas in payloads
    // each packet is scrambled by itself and its length stays plain.
    if (o.codec == VOXDB_VORBIS_SCRAMBLED) voxdb_scramble(setup.data(), setup.size(), o.checksum);
  } else if (o.codec == VOXDB_SILK_SCRAMBLED) {
    for (std::size_t idx : order) coded.push_back(silk_code(units[idx], o));
  }
  for (const Packets &ps : coded)
    for (const auto &p : ps) facts.max_packet = std::max<std::uint32_t>(facts.max_packet, p.size());

  /* Payloads of kinds 12 and 14, each packet scrambled as one block. */
  bool in_file = o.codec == VOXDB_VORBIS_SCRAMBLED || o.codec == VOXDB_SILK_SCRAMBLED;
  std::vector<std::vector<std::uint8_t>> payloads;
  if (in_file)
    for (const Packets &ps : coded) {
      std::vector<std::uint8_t> pay;
      // Takes a copy on purpose, so that scrambling leaves the packets in coded unchanged.
      for (auto p : ps) {
        voxdb_scramble(p.data(), p.size(), o.checksum);
        // The length field is one byte for scrambled Vorbis and two for the other kind. The packet
        // limits applied during coding and in check_options keep sizes within these fields.
        if (o.codec == VOXDB_VORBIS_SCRAMBLED)
          pay.push_back(static_cast<std::uint8_t>(p.size()));
        else
          put_u16(pay, static_cast<std::uint32_t>(p.size()));
        put_bytes(pay, p);
      }
      payloads.push_back(std::move(pay));
    }

  /* Host tables D, E, F and the string pool. */
  StringPool pool;
  std::vector<std::uint8_t> d, e, f, g;
  // Where in g each unit's payload offset belongs. The offset depends on the final size of every
  // section before the payloads, so it is filled in after the loop.
  std::vector<std::size_t> payload_field(units.size());
  for (std::size_t m = 0; m < order.size(); ++m) {
    const VoxdbUnit &u = units[order[m]];
    // Copies, because missing names are filled in here and the caller's units are const. The
    // neighbour's name is added only when the phone's own name is empty, so a context given by the
    // caller is kept as it is.
    VoxdbPhone left = u.left_phone, right = u.right_phone;
    if (left.name.empty()) {
      left.name = u.left;
      if (left.near_name_2.empty()) left.near_name_2 = u.right;
    }
    if (right.name.empty()) {
      right.name = u.right;
      if (right.near_name_1.empty()) right.near_name_1 = u.left;
    }
    // Two phone records per unit, left then right: unit m owns records 2m and 2m + 1 of E, and
    // likewise of F for its joins.
    put_phone(e, left, pool);
    put_phone(e, right, pool);
    put_join(f, u.left_join);
    put_join(f, u.right_join);

    // The unit's audio record starts with the piece count and the piece ends for every codec; what
    // follows depends on the codec.
    std::size_t start = g.size();
    put_u16(g, static_cast<std::uint32_t>(u.ends.size()));
    for (std::uint32_t end : u.ends) put_u16(g, end);
    if (o.codec == VOXDB_PCM16) {
      for (std::int16_t s : u.samples) put_u16(g, static_cast<std::uint16_t>(s));
    } else if (o.codec == VOXDB_VORBIS) {
      put_u32(g, static_cast<std::uint32_t>(coded[m].size()));
      for (const auto &p : coded[m]) {
        put_u16(g, static_cast<std::uint32_t>(p.size()));
        put_bytes(g, p);
      }
    } else {
      std::size_t at = g.size();
      g.resize(at + VOXDB_FILE_FIELDS_BYTES, 0);
      set_u16(g, at + VOXDB_FILE_OFF_SKIP, o.codec == VOXDB_SILK_SCRAMBLED ? o.silk_lead_in : 0);
      payload_field[m] = at + VOXDB_FILE_OFF_PAYLOAD; /* set once the layout is known */
      set_u32(g, at + VOXDB_FILE_OFF_PAYLOAD_SIZE, static_cast<std::uint32_t>(payloads[m].size()));
    }
    // Tested after each unit, before start and the record size are narrowed to 32 bits for its
    // table entry.
    if (g.size() > kMaxFile) {
      *error = "the unit audio records exceed 4 GiB";
      return false;
    }
    std::size_t at = d.size();
    d.resize(at + VOXDB_UNIT_RECORD_SIZE, 0);
    set_u32(d, at + VOXDB_UNIT_OFF_RECORD, static_cast<std::uint32_t>(start));
    set_u32(d, at + VOXDB_UNIT_OFF_SIZE, static_cast<std::uint32_t>(g.size() - start));
    set_u32(d, at + VOXDB_UNIT_OFF_SAMPLES, static_cast<std::uint32_t>(u.samples.size()));
    set_u32(d, at + VOXDB_UNIT_OFF_DIPHONE, diphone_of[m]);
    // Without a given boundary the middle is stored, rounded down: 101 samples give 50.
    set_u32(d, at + VOXDB_UNIT_OFF_BOUNDARY,
            u.boundary >= 0 ? static_cast<std::uint32_t>(u.boundary)
                            : static_cast<std::uint32_t>(u.samples.size() / 2));
  }

  std::vector<std::uint8_t> a(VOXDB_A_HEADER_SIZE, 0);
  std::memcpy(a.data() + VOXDB_A_OFF_MAGIC, kVoxdbTablesMagic, sizeof kVoxdbTablesMagic);
  set_u32(a, VOXDB_A_OFF_VERSION, VOXDB_TABLES_VERSION);
  set_u32(a, VOXDB_A_OFF_UNIT_COUNT, static_cast<std::uint32_t>(units.size()));
  set_u32(a, VOXDB_A_OFF_DIPHONE_COUNT, facts.diphone_count);
  set_u32(a, VOXDB_A_OFF_UNIT_STRIDE, VOXDB_UNIT_RECORD_SIZE);
  set_u32(a, VOXDB_A_OFF_PHONE_STRIDE, VOXDB_PHONE_RECORD_SIZE);
  set_u32(a, VOXDB_A_OFF_JOIN_STRIDE, VOXDB_JOIN_RECORD_SIZE);
  // Counted from the start of section A, not of the file: the pool follows directly after A's own
  // header.
  set_u32(a, VOXDB_A_OFF_POOL_OFFSET, VOXDB_A_HEADER_SIZE);
  set_u32(a, VOXDB_A_OFF_POOL_SIZE, static_cast<std::uint32_t>(pool.bytes.size()));
  set_u32(a, VOXDB_A_OFF_CODEC, static_cast<std::uint32_t>(o.codec));
  put_bytes(a, pool.bytes);

  /* Layout: header, A, index, D, E, F, setup, G; payloads after the
  ** mapped part. */
  std::size_t total = VOXDB_HEADER_SIZE + a.size() + index.size() + d.size() + e.size() + f.size() +
                      setup.size() + g.size();
  // The mapped part ends here, before the payloads are added to the total. All sums are done in
  // size_t, so the limit is tested before anything is cut to 32 bits.
  std::size_t mapped = total;
  for (const auto &p : payloads) total += p.size();
  if (total > kMaxFile) {
    *error = "the database would exceed 4 GiB";
    return false;
  }
  // Payload offsets count from the start of the file. With a mapped part of 1000 bytes and
  // payloads of 30 and 50, the units get 1000 and 1030. This must come before G is placed, as
  // placing copies its bytes.
  std::size_t payload_at = mapped;
  for (std::size_t m = 0; m < payloads.size(); ++m) {
    set_u32(g, payload_field[m], static_cast<std::uint32_t>(payload_at));
    payload_at += payloads[m].size();
  }

  std::vector<std::uint8_t> out(VOXDB_HEADER_SIZE, 0);
  std::memcpy(out.data() + VOXDB_OFF_MAGIC, kVoxdbMagic, sizeof kVoxdbMagic);
  std::memcpy(out.data() + VOXDB_OFF_NAME, o.name.data(), o.name.size());
  set_u32(out, VOXDB_OFF_SAMPLE_RATE, static_cast<std::uint32_t>(o.sample_rate));
  set_u32(out, VOXDB_OFF_CODEC, static_cast<std::uint32_t>(o.codec));
  set_u32(out, VOXDB_OFF_CHECKSUM, o.checksum);
  /* An empty setup section is absent (offset 0); every other section is
  ** present, whatever its size. */
  auto place = [&](int field, const std::vector<std::uint8_t> &sec) {
    // The offset recorded is the current end of out, so a section is always noted exactly where
    // its bytes then land.
    bool present = !sec.empty() || field != VOXDB_OFF_SETUP;
    set_u32(out, field, present ? static_cast<std::uint32_t>(out.size()) : 0);
    set_u32(out, field + VOXDB_SECTION_OFF_SIZE, static_cast<std::uint32_t>(sec.size()));
    put_bytes(out, sec);
  };
  place(VOXDB_OFF_A, a);
  place(VOXDB_OFF_INDEX, index);
  place(VOXDB_OFF_D, d);
  place(VOXDB_OFF_E, e);
  place(VOXDB_OFF_F, f);
  place(VOXDB_OFF_SETUP, setup);
  // G goes last of the sections, and the payloads follow in unit id order with nothing between
  // them; the offsets written into g above rely on that.
  place(VOXDB_OFF_G, g);
  for (const auto &p : payloads) put_bytes(out, p);

  facts.mapped_size = static_cast<std::uint32_t>(mapped);
  facts.file_size = static_cast<std::uint32_t>(out.size());
  *file = std::move(out);
  if (info != nullptr) *info = std::move(facts);
  return true;
}

bool voxdb_write_file(const std::string &path, const std::vector<VoxdbUnit> &units,
                      const VoxdbOptions &options, VoxdbBuildInfo *info, std::string *error) {
  // The database is built completely in memory, so nothing is written to the target when the build
  // fails.
  std::vector<std::uint8_t> bytes;
  /* Refused before the coding, which may take minutes. */
  if (!output_file_check(path, error) || !voxdb_build(units, options, &bytes, info, error))
    return false;
  /* Written beside the target and renamed, so a failure leaves no half file
  ** and a reader that maps the old file keeps it whole. */
  return output_file_write(path, bytes.data(), bytes.size(), error);
}
