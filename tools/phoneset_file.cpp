/*
** The phoneset file: parsing with line-exact errors, lookup, and the phone
** features a unit's context records carry.
*/
#include "tools/phoneset_file.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

/* ORDER: the columns; the codes each one allows. */
const char *const kCodes[PH_FEATURES] = {"+-0", "slda0", "1230", "1230", "+-0",
                                         "pfanlrg0", "lbdapvg0", "+-0"};
const char *const kColumn[PH_FEATURES] = {"vc", "vlng", "vheight", "vfront",
                                          "vrnd", "ctype", "cplace", "cvox"};

bool code_ok(int column, const std::string &code) {
  if (code.size() != 1) return false;
  return std::strchr(kCodes[column], code[0]) != nullptr;
}

}  // namespace

const PhonesetPhone *PhonesetFile::find(const std::string &name) const {
  auto it = std::lower_bound(phones.begin(), phones.end(), name,
                             [](const PhonesetPhone &p, const std::string &n) { return p.name < n; });
  return it != phones.end() && it->name == name ? &*it : nullptr;
}

bool phoneset_load(const std::string &path, PhonesetFile *out, std::string *error) {
  std::ifstream in(path);
  if (!in) {
    *error = path + ": cannot open";
    return false;
  }
  PhonesetFile ps;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string t; words >> t;) w.push_back(t);
    if (w.empty() || w[0][0] == '#') continue;
    std::string where = path + ":" + std::to_string(number) + ": ";
    if (w.size() != 1 + PH_FEATURES) {
      *error = where + "expected a name and 8 feature codes, found " + std::to_string(w.size()) +
               " fields";
      return false;
    }
    if (!voxdb_phone_name_ok(w[0])) {
      *error = where + "phone name '" + w[0] + "' is not 1 to 4 printable bytes without '-'";
      return false;
    }
    if (!ps.phones.empty() && !(ps.phones.back().name < w[0])) {
      *error = where + "phone '" + w[0] + "' is out of order or repeated";
      return false;
    }
    PhonesetPhone p;
    p.name = w[0];
    for (int k = 0; k < PH_FEATURES; ++k) {
      if (!code_ok(k, w[1 + k])) {
        *error = where + "'" + w[1 + k] + "' is no code of " + kColumn[k];
        return false;
      }
      p.features[k] = w[1 + k];
    }
    ps.phones.push_back(std::move(p));
  }
  if (ps.phones.empty()) {
    *error = path + ": no phones";
    return false;
  }
  *out = std::move(ps);
  return true;
}

bool phoneset_fill_unit(const PhonesetFile &phones, VoxdbUnit *unit, std::string *error) {
  const PhonesetPhone *l = phones.find(unit->left), *r = phones.find(unit->right);
  if (l == nullptr || r == nullptr) {
    *error = "phone '" + (l == nullptr ? unit->left : unit->right) + "' is not in the phoneset";
    return false;
  }
  for (auto [rec, ph] : {std::pair{&unit->left_phone, l}, std::pair{&unit->right_phone, r}}) {
    rec->vc = ph->features[PH_VC];
    rec->cvox = ph->features[PH_CVOX];
    rec->ctype = ph->features[PH_CTYPE];
  }
  return true;
}
