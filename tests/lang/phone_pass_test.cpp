/*
** Tests of the phone pass table: stress-marked spellings, as the stress pass
** writes them, to "|"-closed phone names with "1" on the stressed vowel.
*/
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/memory.h"
#include "lang/lts.h"

namespace {

struct Case {
  const char *input;
  const char *expected;
};

std::string phones(const char *input) {
  char *out = rewrite_rules_apply(input, phone_rules);
  std::string s(out);
  free_block(out);
  return s;
}

void check(const std::vector<Case> &cases) {
  for (const Case &c : cases) EXPECT_EQ(phones(c.input), c.expected) << c.input;
}

}  // namespace

TEST(PhonePass, WorkedExamples) {
  check({
      {"#nOs#", "n|oo1|s|"},
      {"#pObol#", "p|oo1|b|o|l|"},
      {"#llanElli#", "lh|ah|n|eh1|lh|ih|"},
      {"#casAU#", "k|ah|s|ay1|"},
      {"#JAIth#", "j|ay1|th|"},
      {"#Ar-lEIn#", "ah1|r|-l|ey1|n|"},
  });
}

TEST(PhonePass, WholeWordExceptionsNeedTheWordEnd) {
  check({
      {"#prYs#", "p|r|iy1|s|"},
      {"#jOnes#", "jh|ow1|n|z|"},
      {"#dAvJes#", "d|ey1|v|iy|z|"},
      /* Not at the word end: read by the general rules. */
      {"#prYsg#", "p|r|ih1|s|k|"},
  });
}

/* Long before one of b d f g s dd ch ff th that opens the last syllable or
** ends the word, before a diaeresis and at a word boundary; else short. */
TEST(PhonePass, StressedVowelLength) {
  check({
      {"#mAgu#", "m|aa1|g|ih|"},
      {"#cAsau#", "k|aa1|s|ay|"},
      {"#bOddi#", "b|oo1|dh|ih|"},
      {"#cEffyl#", "k|ee1|f|ih|l|"},
      {"#crE\"u#", "k|r|ee1|ih|"},
      {"#tAd#", "t|aa1|d|"},
      {"#cOch#", "k|oo1|x|"},
      {"#tWf#", "t|uw1|v|"},
      {"#tI#", "t|iy1|"},
      {"#dU#", "d|iy1|"},
      {"#pI-ben#", "p|iy1|-b|eh|n|"},
      /* Short: another consonant, a cluster, or more than one syllable left. */
      {"#prIn#", "p|r|ih1|n|"},
      {"#Un#", "ih1|n|"},
      {"#pEnnau#", "p|eh1|n|ay|"},
      {"#pOnt#", "p|o1|n|t|"},
      {"#gWn#", "g|uh1|n|"},
      {"#pAbl#", "p|ah1|b|l|"},
      {"#cAdeirydd#", "k|ah1|d|ey|r|ih|dh|"},
      /* Unstressed vowels, doubled and single. */
      {"#aa-ee-ii-oo-ww#", "aa|-iy|-iy|-oo|-uw|"},
      {"#a-e-i-o-u-w#", "ah|-eh|-ih|-o|-ih|-uh|"},
  });
}

TEST(PhonePass, StressedAndUnstressedY) {
  check({
      {"#cYmru#", "k|ax1|m|r|ih|"},
      {"#dY\"od#", "d|iy1|o|d|"},
      {"#bYd#", "b|iy1|d|"},
      {"#dYn#", "d|ih1|n|"},
      {"#llYfr#", "lh|ih1|v|r|"},
      {"#tY#", "t|iy1|"},
      /* A stressed Y before a vowel has no rule. */
      {"#tYo#", "t|o|"},
      /* Unstressed: short i in the last syllable, the obscure vowel before. */
      {"#mynYdd#", "m|ax|n|iy1|dh|"},
      {"#cAnyn#", "k|ah1|n|ih|n|"},
      {"#tyyn#", "t|iy|n|"},
  });
}

TEST(PhonePass, VoicelessRAndNasalMutations) {
  check({
      {"#rhAn#", "rh|ah1|n|"},
      {"#anrhEg#", "ah|n|rh|ee1|g|"},
      {"#arhOs#", "ah|r|hh|oo1|s|"},
      {"#cyfrhAn#", "k|ax|v|rh|ah1|n|"},
      {"#ymhEn#", "ax|m|hh|eh1|n|"},
      {"#ymhrAs#", "ax|m|rh|aa1|s|"},
      {"#mhAm#", "m|hh|ah1|m|"},
      {"#fynhAd#", "v|ax|n|hh|aa1|d|"},
      {"#ynhlYn#", "ax|n|lh|ih1|n|"},
      {"#fynghAth#", "v|ax|ng|hh|aa1|th|"},
      {"#ynghrOg#", "ax|ng|rh|oo1|g|"},
      {"#nghAr#", "ng|hh|ah1|r|"},
      /* No context fits: the letters one by one. */
      {"#gOrh#", "g|o1|r|hh|"},
      {"#amh#", "ah|m|hh|"},
      {"#angh#", "ah|ng|hh|"},
  });
}

TEST(PhonePass, ConsonantsInContext) {
  check({
      {"#tsAp#", "ch|ah1|p|"},
      {"#pAts#", "p|ah1|t|s|"},
      {"#dsOn#", "jh|o1|n|"},
      {"#bAds#", "b|ah1|d|s|"},
      {"#tsh-dsh#", "ch|-jh|"},
      /* Word-initial "tsi" takes its i; elsewhere the i is a vowel. */
      {"#tsiAc#", "ch|ah1|k|"},
      {"#atsiA#", "ah|ch|ih|aa1|"},
      {"#x#", "k|s|"},
      {"#sbOrt#", "s|p|o1|r|t|"},
      {"#sdOl#", "s|t|o1|l|"},
      {"#sgOr#", "s|k|o1|r|"},
      {"#bAnc#", "b|ah1|ng|k|"},
      {"#phOch#", "f|oo1|x|"},
      {"#quA#", "k|w|aa1|"},
      {"#qlAd#", "w|l|aa1|d|"},
      {"#MXSJ#", "w|ch|sh|j|"},
  });
}

TEST(PhonePass, PlaceNameElementsAndSi) {
  check({
      {"#aberdAr#", "ah|b|eh|r|d|ah1|r|"},
      {"#llanbEdr#", "lh|ah|n|b|eh1|d|r|"},
      {"#llAnrwst#", "lh|ah1|n|r|uh|s|t|"},
      {"#cWmbran#", "k|uh1|m|b|r|ah|n|"},
      {"#sJAr#", "sh|ah1|r|"},
      {"#sIop#", "s|iy1|o|p|"},
  });
}

TEST(PhonePass, DiphthongsAndMarkedVowels) {
  check({
      /* Uppercase diphthongs: "1" on the vowel phone. */
      {"#cAE#", "k|aay1|"},
      {"#cae#", "k|aay|"},
      {"#cOEd#", "k|oy1|d|"},
      {"#llYW#", "lh|yu1|"},
      {"#IWrch#", "j|uh1|r|x|"},
      {"#tEW#", "t|eh1|w|"},
      {"#bWYd#", "b|uy1|d|"},
      {"#ca'u#", "k|ay|"},
      /* "wy" after a vowel is w and y, elsewhere the diphthong. */
      {"#gMEIwyr#", "g|w|ey1|w|ih|r|"},
      {"#gwyn#", "g|uy|n|"},
      /* Marked vowels keep their length whatever follows. */
      {"#tA^n#", "t|aa1|n|"},
      {"#tAn#", "t|ah1|n|"},
      {"#cafE\\#", "k|ah|v|eh1|"},
      {"#gW^r#", "g|uw1|r|"},
      {"#ca^'i#", "k|aay1|"},
      {"#ca^'u#", "k|aay|"},
      {"#cA^'u#", "k|aay1|"},
  });
}

TEST(PhonePass, DroppedSymbols) {
  check({
      /* The diaeresis keeps "ae" apart and is not spoken. */
      {"#ma\"E#", "m|ah|ee1|"},
      {"#%a'b^c/d1\\B#", "ah|b|k|d|"},
      {"##", ""},
      {"", ""},
  });
}
