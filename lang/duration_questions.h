/*
** The questions the voice's duration tree may ask: an operator ("=" equal,
** "<" less) and a feature path evaluated on the segment. Shared by the
** table generator, which accepts no others, and the trainer.
*/
#ifndef CARADEL_LANG_DURATION_QUESTIONS_H
#define CARADEL_LANG_DURATION_QUESTIONS_H

constexpr const char *kDurationQuestions[] = {
    "=n.name", "=name", "<R:SylStructure.parent.parent.word_num_syls", "=R:SylStructure.parent.pos_in_word",
    "=ph_vlng", "=R:SylStructure.parent.stress", "=pos_in_syl", "<R:SylStructure.parent.syl_num_phones",
    "=R:SylStructure.parent.endtone", "=ph_ctype", "=p.ph_vlng", "=nn.ph_vheight", "=p.name", "=p.ph_vfront",
    "=pp.ph_vc", "=ph_cvox", "=nn.ph_vc", "=R:SylStructure.parent.syl_vowel", "=ph_vheight", "=p.ph_cplace",
    "=ph_vrnd", "=ph_cplace", "=p.ph_vrnd", "=pp.ph_vlng", "=nn.ph_ctype", "=p.ph_cvox", "=nn.ph_cplace",
    "=n.ph_cvox", "=R:SylStructure.parent.R:Syllable.n.endtone", "=n.ph_cplace", "=n.ph_vfront", "=n.ph_vrnd",
    "=n.ph_vc", "=R:SylStructure.parent.R:Syllable.nn.endtone",
};
constexpr int kDurationQuestionCount = sizeof kDurationQuestions / sizeof kDurationQuestions[0];
static_assert(kDurationQuestionCount == 34);

#endif
