/*
** Build manifests: line parsing, audio loading and the unit records the
** builder writes.
*/
#include "tools/manifest.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tools/wav_reader.h"

namespace {

// Folds only A-Z of the text to lower case, so the suffix must be given in small letters: "A.WAV"
// matches ".wav", but a suffix ".WAV" would match nothing holding those letters.
bool ends_with_ci(const std::string &s, const char *suffix) {
  std::size_t n = std::char_traits<char>::length(suffix);
  if (s.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    char c = s[s.size() - n + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

// A bare name such as "units.txt" gives ".", and "/units.txt" gives "", so a caller that appends
// "/" still gets a path from the root.
std::string folder_of(const std::string &path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

/* Sets a KEY=VALUE field; false with a message for an unknown key or a
** malformed value. */
bool set_attribute(VoxdbUnit *u, const std::string &key, const std::string &value,
                   std::string *error) {
  if (key == "boundary") {
    char *stop = nullptr;
    // strtoul reports overflow only through errno and leaves it alone on success, so a stale value
    // must be cleared first.
    errno = 0;
    unsigned long v = std::strtoul(value.c_str(), &stop, 10);
    // The first-digit test is needed because strtoul also takes leading white space and a sign,
    // turning "-1" into a huge number. The test of *stop refuses trailing text such as "12x".
    if (value.empty() || value[0] < '0' || value[0] > '9' || *stop != '\0' || errno != 0 ||
        v > VOXDB_MAX_UNIT_SAMPLES) {
      *error = "boundary '" + value + "' is not a number of samples 0..65535";
      return false;
    }
    u->boundary = static_cast<std::int32_t>(v);
    return true;
  }
  // These fields go to both phones of the diphone: "label=x" labels left and right alike. An
  // unknown key fails on the first pass, before either phone is changed.
  for (VoxdbPhone *p : {&u->left_phone, &u->right_phone}) {
    if (key == "word_class") p->word_class = value;
    else if (key == "endtone") p->endtone = value;
    else if (key == "label") p->label = value;
    else {
      *error = "unknown field '" + key + "' (word_class, endtone, label or boundary)";
      return false;
    }
  }
  return true;
}

}  // namespace

// Splits one line into its parts without opening the audio or comparing the ends with each other;
// manifest_load does that. On failure the outputs may already be partly written.
bool manifest_parse_line(const std::string &line, std::string *left, std::string *right,
                         std::string *audio, std::vector<std::uint32_t> *ends,
                         std::vector<std::pair<std::string, std::string>> *attributes,
                         std::string *error) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string t; in >> t;) w.push_back(t);
  if (w.size() < 2) {
    *error = "expected DIPHONE AUDIO END...";
    return false;
  }
  // Exactly one dash is allowed, so "a-b" splits into "a" and "b" while "a-b-c" is refused.
  auto dash = w[0].find('-');
  if (dash == std::string::npos || w[0].find('-', dash + 1) != std::string::npos) {
    *error = "diphone '" + w[0] + "' is not LEFT-RIGHT";
    return false;
  }
  *left = w[0].substr(0, dash);
  *right = w[0].substr(dash + 1);
  if (!voxdb_phone_name_ok(*left) || !voxdb_phone_name_ok(*right)) {
    *error = "diphone '" + w[0] + "': phone names must be 1 to 4 printable bytes";
    return false;
  }
  *audio = w[1];
  ends->clear();
  attributes->clear();
  for (std::size_t k = 2; k < w.size(); ++k) {
    const std::string &t = w[k];
    auto eq = t.find('=');
    // Splits at the first '=', so "label=a=b" gives the key "label" and the value "a=b". Keys are
    // checked later by set_attribute.
    if (eq != std::string::npos) {
      attributes->emplace_back(t.substr(0, eq), t.substr(eq + 1));
      continue;
    }
    if (!attributes->empty()) {
      *error = "piece end '" + t + "' after KEY=VALUE fields";
      return false;
    }
    char *stop = nullptr;
    errno = 0;
    unsigned long v = std::strtoul(t.c_str(), &stop, 10);
    if (t[0] < '0' || t[0] > '9' || *stop != '\0' || errno != 0 || v > VOXDB_MAX_UNIT_SAMPLES) {
      *error = "piece end '" + t + "' is not a number of samples 0..65535";
      return false;
    }
    ends->push_back(static_cast<std::uint32_t>(v));
  }
  return true;
}

// Units are returned in manifest order. The first bad line ends the load, and *units is replaced
// only on success.
bool manifest_load(const std::string &path, const PhonesetFile &phones, std::int32_t rate,
                   std::vector<VoxdbUnit> *units, std::string *error) {
  std::ifstream in(path);
  if (!in) {
    *error = path + ": cannot open";
    return false;
  }
  std::vector<VoxdbUnit> out;
  std::string line, folder = folder_of(path);
  for (int number = 1; std::getline(in, line); ++number) {
    // Counting '\r' as blank lets an empty line with a CRLF ending be skipped too.
    std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    std::string where = path + ":" + std::to_string(number) + ": ";
    VoxdbUnit u;
    std::string audio, why;
    std::vector<std::pair<std::string, std::string>> attributes;
    if (!manifest_parse_line(line, &u.left, &u.right, &audio, &u.ends, &attributes, &why)) {
      *error = where + why;
      return false;
    }
    // Applied in line order, so a repeated key takes its last value.
    for (const auto &[key, value] : attributes)
      if (!set_attribute(&u, key, value, &why)) {
        *error = where + why;
        return false;
      }
    // Comes after the attributes so that it is handed a unit already holding the fields set on the
    // line.
    if (!phoneset_fill_unit(phones, &u, &why)) {
      *error = where + why;
      return false;
    }
    std::string file = audio[0] == '/' ? audio : folder + "/" + audio;
    if (ends_with_ci(audio, ".wav")) {
      std::int32_t hz = 0;
      if (!wav_read(file, &u.samples, &hz, &why)) {
        *error = where + why;
        return false;
      }
      // Only WAV input gets this check; raw_read reports no rate, so raw samples are taken to be
      // at the database's rate.
      if (hz != rate) {
        *error = where + audio + " is at " + std::to_string(hz) + " Hz, the database at " +
                 std::to_string(rate) + " Hz";
        return false;
      }
    } else if (ends_with_ci(audio, ".raw") || ends_with_ci(audio, ".pcm")) {
      if (!raw_read(file, &u.samples, &why)) {
        *error = where + why;
        return false;
      }
    } else {
      *error = where + "audio '" + audio + "' is neither .wav nor .raw/.pcm";
      return false;
    }
    if (u.samples.size() > VOXDB_MAX_UNIT_SAMPLES) {
      *error = where + audio + " holds " + std::to_string(u.samples.size()) +
               " samples, a unit at most 65535";
      return false;
    }
    // Empty audio may go without ends; any samples need at least one.
    if (u.ends.empty() && !u.samples.empty()) {
      *error = where + "no piece ends";
      return false;
    }
    // Ends are running positions, not lengths: for 1000 samples, "400 1000" makes pieces of 400
    // and 600.
    if (!u.ends.empty() && u.ends.back() != u.samples.size()) {
      *error = where + "the last piece ends at " + std::to_string(u.ends.back()) + ", " + audio +
               " holds " + std::to_string(u.samples.size()) + " samples";
      return false;
    }
    // Equal neighbours pass and make an empty piece. With the last end equal to the sample count,
    // this keeps every end within the audio.
    for (std::size_t k = 1; k < u.ends.size(); ++k)
      if (u.ends[k] < u.ends[k - 1]) {
        *error = where + "piece ends decrease";
        return false;
      }
    // A negative boundary skips the check; set_attribute itself stores only 0 or more. A boundary
    // equal to the sample count is accepted.
    if (u.boundary >= 0 && static_cast<std::size_t>(u.boundary) > u.samples.size()) {
      *error = where + "boundary " + std::to_string(u.boundary) + " lies past the " +
               std::to_string(u.samples.size()) + " samples of " + audio;
      return false;
    }
    u.left_join = voxdb_measure_join(u.samples.data(), u.samples.size(), 0);
    u.right_join = voxdb_measure_join(u.samples.data(), u.samples.size(), 1);
    out.push_back(std::move(u));
  }
  // A manifest of only blank and comment lines is an error, not an empty result.
  if (out.empty()) {
    *error = path + ": no units";
    return false;
  }
  *units = std::move(out);
  return true;
}
