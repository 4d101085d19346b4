#!/usr/bin/env python3
"""Compares the voice's pronunciations with espeak-ng's Welsh voice, by class.

Each word list is pronounced by caradel-rules (many words per call) and by
espeak-ng (many words per call, one word per line, each ended by "." so that
each gives one output line). espeak's phonemes are mapped to the voice's
phones by data/peer/espeak_cy_phones.txt; then the two phone strings are
aligned (weighted edit distance) and the differences are counted by class:
stress place, syllable count, phone confusion (our phone vs peer phone).

Run through scripts/peer-pron.sh, which documents the options.
"""
import argparse
import collections
import concurrent.futures
import os
import random
import re
import subprocess
import sys

LETTERS = "a-zâêîôûŵŷáéíóúẃýàèìòùẁỳäëïöüẅÿ"
WORD_RE = re.compile(rf"^[{LETTERS}][{LETTERS}'-]*$")
LENGTH_PAIRS = {("ah", "aa"), ("eh", "ee"), ("ih", "iy"), ("o", "oo"), ("uh", "uw")}
LENGTH_PAIRS |= {(b, a) for a, b in LENGTH_PAIRS}
GLIDE_PAIRS = {("w", "uh"), ("w", "uw"), ("j", "ih"), ("j", "iy")}
GLIDE_PAIRS |= {(b, a) for a, b in GLIDE_PAIRS}
POSITION = {1: "final", 2: "penult", 3: "antepenult"}
# English words (the lexicon's entries from the CMU dictionary): espeak's
# Welsh voice reads them by Welsh spelling, so they count in the figures by
# source but not in the classes.
ENGLISH_SOURCES = {"lexicon:cmu"}
EXAMPLES_SUMMARY = 4
EXAMPLES_CLASSES = 25


def fail(message):
    sys.stderr.write("peer_compare: " + message + "\n")
    sys.exit(1)


def read_vowels(phoneset_path):
    """The voice's vowels: the phones whose vc column is "+"."""
    vowels = set()
    with open(phoneset_path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            fields = line.split("#", 1)[0].split()
            if not fields:
                continue
            if len(fields) != 9:
                fail(f"{phoneset_path}:{n}: expected 9 columns")
            if fields[1] == "+":
                vowels.add(fields[0])
    return vowels


def read_mapping(path, vowels):
    """Mapping rules {espeak sequence: [(condition, our phones)]}, conditioned
    rules first, and the longest sequence length."""
    rules = collections.defaultdict(list)
    longest = 1
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            text = re.split(r"(?:^|\s)#", line, maxsplit=1)[0].strip()  # "l#" is a name
            if not text:
                continue
            if "->" not in text:
                fail(f"{path}:{n}: expected ESPEAK -> OURS")
            left, right = text.split("->", 1)
            condition = None
            if " when " in " " + right + " ":
                right, condition = re.split(r"\bwhen\b", right, maxsplit=1)
                condition = condition.strip()
                if condition not in ("before-vowel", "unstressed-final", "stressed"):
                    fail(f"{path}:{n}: unknown condition {condition!r}")
            seq = tuple(left.split())
            out = right.split()
            if not seq:
                fail(f"{path}:{n}: no espeak phoneme")
            for p in out:
                if p not in vowels and not re.fullmatch(r"[a-z]+", p):
                    fail(f"{path}:{n}: {p!r} is not a phone name")
            rules[seq].append((condition, out))
            longest = max(longest, len(seq))
    for seq in rules:
        rules[seq].sort(key=lambda r: r[0] is None)
    return rules, longest


class PeerMapper:
    """Turns one line of espeak -x output into our phones with stress flags."""

    def __init__(self, rules, longest, vowels):
        self.rules, self.longest, self.vowels = rules, longest, vowels
        self.peer_vowels = {seq[0] for seq, rs in rules.items() if len(seq) == 1
                            and any(p in vowels for _, out in rs for p in out)}
        self.unknown = collections.Counter()

    def choose(self, names, primary, i, size, pending):
        """Our phones for espeak names[i:i+size], or None when no rule of that
        sequence applies here."""
        rules = self.rules.get(tuple(names[i:i + size]))
        if rules is None:
            return None
        nxt = names[i + size] if i + size < len(names) else None
        last_vowel = not any(n in self.peer_vowels for n in names[i + size:])
        marked = pending or any(primary[i:i + size])
        for condition, out in rules:
            if (condition is None
                    or (condition == "before-vowel" and nxt in self.peer_vowels)
                    or (condition == "unstressed-final" and last_vowel and not marked)
                    or (condition == "stressed" and marked)):
                return out
        return None

    def map(self, line):
        """Returns (phones, stressed flags, espeak source of each phone,
        switched language?)."""
        switched = "(" in line  # "(en)" ... "(cy)": espeak changed language
        line = re.sub(r"\([a-z-]+\)", " ", line)
        names, primary, carry = [], [], False
        for tok in line.split():
            mark = re.match(r"^[',]*", tok).group(0)
            name = tok[len(mark):]
            if name:
                names.append(name)
                primary.append("'" in mark or carry)
                carry = False
            else:
                carry = carry or "'" in mark  # a lone mark belongs to the next name
        phones, stress, source, pending = [], [], [], False
        i = 0
        while i < len(names):
            for size in range(min(self.longest, len(names) - i), 0, -1):
                out = self.choose(names, primary, i, size, pending)
                if out is not None:
                    break
            else:
                self.unknown[names[i]] += 1
                phones.append("?" + names[i])
                stress.append(False)
                source.append(names[i])
                pending = pending or primary[i]
                i += 1
                continue
            pending = pending or any(primary[i:i + size])
            for p in out:
                phones.append(p)
                source.append(" ".join(names[i:i + size]))
                is_vowel = p in self.vowels
                stress.append(is_vowel and pending)
                if is_vowel:
                    pending = False
            i += size
        return phones, stress, source, switched


def collapse_doubles(phones, stress, vowels, source=None):
    """Writes a doubled consonant once (both notations are compared this way)."""
    source = source if source is not None else [""] * len(phones)
    out_p, out_s, out_src = [], [], []
    for p, s, src in zip(phones, stress, source):
        if out_p and p == out_p[-1] and p not in vowels:
            continue
        out_p.append(p)
        out_s.append(s)
        out_src.append(src)
    return out_p, out_s, out_src


def parse_ours(token_text, vowels):
    phones, stress = [], []
    for tok in token_text.split():
        if tok == "-":
            continue
        s = tok.endswith("1")
        p = tok[:-1] if s else tok
        phones.append(p)
        stress.append(s and p in vowels)
    return phones, stress


def sub_cost(a, b, vowels):
    if a == b:
        return 0.0
    if (a, b) in LENGTH_PAIRS:
        return 0.5
    if (a, b) in GLIDE_PAIRS:
        return 1.0
    if (a in vowels) == (b in vowels):
        return 1.0
    return 2.5  # a vowel against a consonant: rather two one-sided steps


def align(ours, peer, vowels):
    """Weighted edit distance; returns [(our index or None, peer index or None)]."""
    n, m = len(ours), len(peer)
    cost = [[0.0] * (m + 1) for _ in range(n + 1)]
    for i in range(1, n + 1):
        cost[i][0] = float(i)
    for j in range(1, m + 1):
        cost[0][j] = float(j)
    for i in range(1, n + 1):
        for j in range(1, m + 1):
            cost[i][j] = min(cost[i - 1][j - 1] + sub_cost(ours[i - 1], peer[j - 1], vowels),
                             cost[i - 1][j] + 1.0, cost[i][j - 1] + 1.0)
    pairs, i, j = [], n, m
    while i > 0 or j > 0:
        if i > 0 and j > 0 and cost[i][j] == cost[i - 1][j - 1] + sub_cost(ours[i - 1], peer[j - 1], vowels):
            pairs.append((i - 1, j - 1))
            i, j = i - 1, j - 1
        elif i > 0 and cost[i][j] == cost[i - 1][j] + 1.0:
            pairs.append((i - 1, None))
            i -= 1
        else:
            pairs.append((None, j - 1))
            j -= 1
    pairs.reverse()
    return pairs


def show(phones, stress):
    return " ".join(p + ("1" if s else "") for p, s in zip(phones, stress))


def position_name(from_end):
    return POSITION.get(from_end, f"{from_end}th-last")


def stress_label(stress, phones, vowels):
    """Names the stressed syllables counted from the end: "penult", "final+penult"..."""
    vowel_flags = [s for p, s in zip(phones, stress) if p in vowels]
    total = len(vowel_flags)
    names = [position_name(total - k) for k, s in enumerate(vowel_flags) if s]
    return "+".join(names) if names else "none"


def stress_agrees(op, os_, pp, ps, pairs, vowels):
    """Whether the two put stress on the same syllables. With as many
    syllables on each side, syllable k is syllable k; otherwise each stressed
    vowel of ours is followed through the alignment to the peer vowel it
    faces (or the nearest peer vowel, when it faces a consonant or nothing)."""
    ours_v = [k for k, p in enumerate(op) if p in vowels]
    peer_v = [k for k, p in enumerate(pp) if p in vowels]
    if len(ours_v) == len(peer_v):
        return [os_[k] for k in ours_v] == [ps[k] for k in peer_v]
    if not peer_v:
        return False
    facing = {}
    last_j = -1
    for i, j in pairs:
        if j is not None:
            last_j = j
        if i is not None:
            facing[i] = j if j is not None else last_j + 0.5
    ours_at = set()
    for k in ours_v:
        if os_[k]:
            j = facing[k]
            ours_at.add(j if j in peer_v else min(peer_v, key=lambda v: (abs(v - j), v)))
    return ours_at == {k for k in peer_v if ps[k]}


# ---- word lists ----------------------------------------------------------------

def read_list(spec, root, sample, seed, stats):
    """The words of one list, lower-cased, unique, in list order (or sampled)."""
    if spec == "aspell":
        name = "aspell"
        text = subprocess.run("aspell -l cy dump master | aspell -l cy expand", shell=True,
                              check=True, capture_output=True, text=True, encoding="utf-8").stdout
        raw = text.replace("\r", "").split()
        raw = sorted(set(raw))
    else:
        path = os.path.join(root, "data/frequency/cy_frequency.txt") if spec == "freq" else spec
        name = "freq" if spec == "freq" else os.path.splitext(os.path.basename(spec))[0]
        raw = []
        if not os.path.isfile(path):
            fail(f"no word list {path} (lists: aspell, freq or a file)")
        with open(path, encoding="utf-8") as f:
            for line in f:
                if line.startswith("#") or not line.strip():
                    continue
                raw.append(line.split()[0])
    seen, words = set(), []
    skipped = collections.Counter()
    for w in raw:
        lw = w.lower()
        if not WORD_RE.match(lw):
            skipped["not a word (symbols, digits, clitic or suffix)"] += 1
            continue
        try:
            lw.encode("iso8859_14")
        except UnicodeEncodeError:
            skipped["outside ISO-8859-14"] += 1
            continue
        if lw in seen:
            skipped["duplicate after lower-casing"] += 1
            continue
        seen.add(lw)
        words.append(lw)
    stats["read"] = len(raw)
    if spec == "aspell" and sample > 0 and len(words) > sample:
        words = random.Random(seed).sample(words, sample)
        stats["sampled"] = f"{sample} of {len(seen)} (seed {seed})"
    stats["skipped"] = skipped
    return name, words


def run_ours(rules_bin, words, batch=1000):
    """{word: (pronunciation tokens, source)} from caradel-rules pron."""
    out = {}
    for k in range(0, len(words), batch):
        chunk = words[k:k + batch]
        res = subprocess.run([rules_bin, "pron"] + chunk, capture_output=True, text=True, encoding="utf-8")
        if res.returncode != 0:
            fail(f"caradel-rules pron failed: {res.stderr.strip()}")
        lines = res.stdout.splitlines()
        if len(lines) != len(chunk):
            fail(f"caradel-rules pron gave {len(lines)} lines for {len(chunk)} words")
        for w, line in zip(chunk, lines):
            # "(rules)", "(lexicon)" or "(lexicon: FILE)"
            m = re.match(r"^(\S+)\s+(.*?)\s+\((rules|lexicon(?:: [a-z]+)?)\)$", line)
            if m is None or m.group(1) != w:
                fail(f"caradel-rules pron: cannot read {line!r} (word {w!r})")
            pron = m.group(2)
            out[w] = ("" if pron == "(nothing)" else pron, m.group(3).replace(": ", ":"))
    return out


def espeak_lines(words):
    text = "".join(w + ".\n" for w in words)
    res = subprocess.run(["espeak-ng", "-v", "cy", "-q", "-x", "--sep= ", "--stdin"], input=text,
                         capture_output=True, text=True, encoding="utf-8")
    if res.returncode != 0:
        fail(f"espeak-ng failed: {res.stderr.strip()}")
    return res.stdout.splitlines()


def run_peer_chunk(words):
    """espeak's line for each word; a chunk whose line count is off is split
    until each word stands alone (then its lines are joined)."""
    lines = espeak_lines(words)
    if len(lines) == len(words):
        return lines
    if len(words) == 1:
        return [" ".join(lines)]
    half = len(words) // 2
    return run_peer_chunk(words[:half]) + run_peer_chunk(words[half:])


def run_peer(words, jobs, chunk=1000):
    chunks = [words[k:k + chunk] for k in range(0, len(words), chunk)]
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        results = list(pool.map(run_peer_chunk, chunks))
    return {w: line.strip() for c, r in zip(chunks, results) for w, line in zip(c, r)}


# ---- comparison ----------------------------------------------------------------

class Tally:
    """Counts and examples of one family of classes."""

    def __init__(self):
        self.count = collections.Counter()
        self.examples = collections.defaultdict(list)

    def add(self, key, example):
        self.count[key] += 1
        if len(self.examples[key]) < EXAMPLES_CLASSES:
            self.examples[key].append(example)


def compare_list(name, words, ours_all, peer_all, mapper, vowels, out_dir):
    res = {"words": 0, "phones same": 0, "phones same but length": 0, "stress same": 0,
           "unstressed (not compared)": 0, "syllables same": 0, "all same": 0, "english": 0}
    by_source = collections.defaultdict(collections.Counter)
    stress = Tally()
    sylls = Tally()
    conf = Tally()
    conf.sources = collections.defaultdict(collections.Counter)  # espeak names behind each confusion
    english_sink = (Tally(), Tally(), Tally())
    english_sink[2].sources = collections.defaultdict(collections.Counter)
    switched, letters = [], []
    rows = []
    for w in words:
        pron, source = ours_all[w]
        raw = peer_all[w]
        op, os_, _ = collapse_doubles(*parse_ours(pron, vowels), vowels)
        pp, ps, psrc, sw = mapper.map(raw)
        pp, ps, psrc = collapse_doubles(pp, ps, vowels, psrc)
        if sw:
            switched.append(w)
        example = f"{w}: ours {show(op, os_)} | peer {show(pp, ps)} | espeak {raw}"
        ov = sum(p in vowels for p in op)
        if ov == 0:
            # Letters and acronyms (pdf, d): the rules give no vowel, espeak
            # spells the letter names; nothing to compare phone by phone.
            letters.append(example)
            continue
        res["words"] += 1
        bs = by_source[source]
        bs["words"] += 1
        pairs = align(op, pp, vowels)
        phones_same = op == pp
        length_only = not phones_same and all(
            i is not None and j is not None and (op[i] == pp[j] or (op[i], pp[j]) in LENGTH_PAIRS)
            for i, j in pairs)
        pv = sum(p in vowels for p in pp)
        unstressed = not any(os_)  # a lexicon entry under "stress none"
        stress_same = stress_agrees(op, os_, pp, ps, pairs, vowels)
        olabel, plabel = stress_label(os_, op, vowels), stress_label(ps, pp, vowels)
        english = source in ENGLISH_SOURCES
        res["english"] += english
        st, sy, cf = english_sink if english else (stress, sylls, conf)
        if unstressed:
            res["unstressed (not compared)"] += 1
            bs["unstressed (not compared)"] += 1
        elif stress_same:
            res["stress same"] += 1
            bs["stress same"] += 1
        else:
            key = f"ours {olabel} / peer {plabel}" + ("" if ov == pv else " (syllable counts differ)")
            st.add(key, example)
        if ov == pv:
            res["syllables same"] += 1
            bs["syllables same"] += 1
        else:
            sy.add(f"ours {ov} / peer {pv}", example)
        if phones_same:
            res["phones same"] += 1
            bs["phones same"] += 1
        elif length_only:
            res["phones same but length"] += 1
            bs["phones same but length"] += 1
        if phones_same and (stress_same or unstressed):
            res["all same"] += 1
            bs["all same"] += 1
        diffs = []
        for i, j in pairs:
            a = op[i] if i is not None else "-"
            b = pp[j] if j is not None else "-"
            if a != b:
                cf.add((a, b), example)
                cf.sources[(a, b)][psrc[j] if j is not None else "-"] += 1
                diffs.append(f"{a}>{b}")
        rows.append("\t".join([w, source, show(op, os_), show(pp, ps), raw,
                               "unstressed" if unstressed else "same" if stress_same else f"{olabel}/{plabel}",
                               f"{ov}/{pv}", " ".join(diffs)]))
    with open(os.path.join(out_dir, f"words-{name}.tsv"), "w", encoding="utf-8") as f:
        f.write("# word\tsource\tours\tpeer (mapped)\tespeak -x\tstress (ours/peer)\t"
                "syllables (ours/peer)\tconfusions (ours>peer, - = none)\n")
        f.write("\n".join(rows) + "\n")
    res["letters"] = letters
    return res, by_source, stress, sylls, conf, switched


def pct(a, b):
    return f"{100.0 * a / b:5.1f}%" if b else "  n/a"


def write_reports(out_dir, runs, mapper, header):
    summary, classes = [header], [header]
    for name, info in runs:
        res, by_source, stress, sylls, conf, switched, stats = info
        n = res["words"]
        summary.append(f"\n=== list: {name} ===")
        summary.append(f"read {stats['read']} entries; compared {n} words"
                       + (f"; sampled {stats['sampled']}" if "sampled" in stats else ""))
        for reason, k in sorted(stats["skipped"].items()):
            summary.append(f"  skipped {k}: {reason}")
        if res["letters"]:
            summary.append(f"  not compared {len(res['letters'])}: ours gives no vowel (letters, "
                           "acronyms; espeak spells them): "
                           + " ".join(e.split(":")[0] for e in res["letters"][:12]))
            classes.append(f"\n=== list: {name} -- ours gives no vowel: {len(res['letters'])} ===")
            classes.extend("    " + e for e in res["letters"][:EXAMPLES_CLASSES])
        if switched:
            summary.append(f"  espeak switched language in {len(switched)}: {' '.join(switched[:10])}")
        summary.append("")
        summary.append(f"{'':28}{'all':>18}" + "".join(f"{s:>18}" for s in sorted(by_source)))
        cols = [("phones same (stress aside)", "phones same"),
                ("  + differ in length only", "phones same but length"),
                ("stress same", "stress same"),
                ("  unstressed in the lexicon", "unstressed (not compared)"),
                ("syllable count same", "syllables same"),
                ("phones and stress same", "all same")]
        summary.append(f"{'words':28}{n:>18}" + "".join(f"{by_source[s]['words']:>18}" for s in sorted(by_source)))
        for label, key in cols:
            line = f"{label:28}{res[key]:>11} {pct(res[key], n)}"
            for s in sorted(by_source):
                bs = by_source[s]
                line += f"{bs[key]:>11} {pct(bs[key], bs['words'])}"
            summary.append(line)
        welsh = n - res["english"]
        if res["english"]:
            summary.append(f"\nThe classes below leave out the {res['english']} English words of the lexicon "
                           f"({', '.join(sorted(ENGLISH_SOURCES))}; espeak reads them as Welsh); "
                           f"percentages are of the other {welsh}.")
        for title, tally, top in (("stress place differs", stress, 25),
                                  ("syllable count differs", sylls, 12),
                                  ("phone confusions (ours > peer; - = none; after alignment)", conf, 40)):
            total = sum(tally.count.values())
            summary.append(f"\n-- {title}: {total} --")
            classes.append(f"\n=== list: {name} -- {title}: {total} ===")
            for key, k in tally.count.most_common():
                label = f"{key[0]} > {key[1]}" if isinstance(key, tuple) else key
                if isinstance(key, tuple) and key in LENGTH_PAIRS:
                    label += "  (length)"
                line = f"{k:7} {pct(k, welsh)}  {label}"
                if isinstance(key, tuple):
                    line += "   espeak: " + ", ".join(f"{src} {c}" for src, c in tally.sources[key].most_common(4))
                if len(summary) and top > 0:
                    summary.append(line)
                    for e in tally.examples[key][:EXAMPLES_SUMMARY]:
                        summary.append(f"            {e}")
                    top -= 1
                classes.append(f"\n{line}")
                for e in tally.examples[key]:
                    classes.append(f"    {e}")
    if mapper.unknown:
        summary.append("\nespeak phonemes not in the mapping: "
                       + " ".join(f"{k}:{v}" for k, v in mapper.unknown.most_common()))
    with open(os.path.join(out_dir, "summary.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(summary) + "\n")
    with open(os.path.join(out_dir, "classes.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(classes) + "\n")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--root", required=True, help="the project's source directory")
    ap.add_argument("--rules", required=True, help="the caradel-rules program")
    ap.add_argument("--out", required=True, help="directory for the reports")
    ap.add_argument("--sample", type=int, default=0, help="aspell words sampled (0: all)")
    ap.add_argument("--seed", type=int, default=20261225)
    ap.add_argument("--jobs", type=int, default=4, help="espeak-ng processes at once")
    ap.add_argument("lists", nargs="*", default=["aspell", "freq"],
                    help="aspell, freq, or a file whose lines start with a word")
    a = ap.parse_args()
    vowels = read_vowels(os.path.join(a.root, "data/phoneset.txt"))
    rules, longest = read_mapping(os.path.join(a.root, "data/peer/espeak_cy_phones.txt"), vowels)
    mapper = PeerMapper(rules, longest, vowels)
    os.makedirs(a.out, exist_ok=True)
    version = subprocess.run(["espeak-ng", "--version"], capture_output=True, text=True).stdout.strip()
    runs = []
    for spec in a.lists or ["aspell", "freq"]:
        stats = {}
        name, words = read_list(spec, a.root, a.sample, a.seed, stats)
        ours = run_ours(a.rules, words)
        peer = run_peer(words, a.jobs)
        info = compare_list(name, words, ours, peer, mapper, vowels, a.out)
        runs.append((name, info + (stats,)))
        sys.stderr.write(f"peer_compare: {name}: {len(words)} words compared\n")
    header = ("Pronunciation of the voice (caradel-rules pron) against espeak-ng -v cy\n"
              f"peer: {version}\nmapping: data/peer/espeak_cy_phones.txt; doubled consonants "
              "written once; espeak's secondary stress dropped\n"
              "lists: " + " ".join(a.lists) + "\n"
              "percentages are of the words compared in the list; a confusion line names\n"
              "the espeak phonemes behind the peer's phone (see data/peer/README.md)")
    write_reports(a.out, runs, mapper, header)


if __name__ == "__main__":
    main()
