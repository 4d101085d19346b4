#!/usr/bin/env bash
# scripts/check-layers: the source tree passes; includes planted in a copy of
# it fail naming their file and line; and a table of small trees built here
# holds each layer's rule. Usage: check_layers_test.sh SOURCE_DIR.
set -uo pipefail
src="${1:?usage: check_layers_test.sh SOURCE_DIR}"
check="$src/scripts/check-layers"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0

fail() {
  echo "FAIL $1"
  [[ $# -gt 1 ]] && printf '%s\n' "$2" | sed 's/^/    /'
  failures=$((failures + 1))
}

# --- the tree itself ---

out="$("$check" "$src" 2>&1)"
rc=$?
if [[ $rc -ne 0 || "$(printf '%s\n' "$out" | wc -l)" -ne 1 || "$out" != check-layers:* ]]; then
  fail "tree-1 the source tree passes with one line (exit $rc)" "$out"
fi

# --- two includes planted in a copy of the tree ---

copy="$scratch/copy"
mkdir -p "$copy/tools"
for d in core text lang voxdb plugin engine cli include; do cp -r "$src/$d" "$copy/"; done
cp -r "$src/tools/gen" "$copy/tools/"
# After line 3 of each file: the planted include is line 4.
sed -i '3a #include "lang/lexicon.h"' "$copy/core/val.cpp"
sed -i '3a #include "voxdb/voxdb.h"' "$copy/engine/pipeline.cpp"
out="$("$check" "$copy" 2>&1)"
rc=$?
got="$(printf '%s\n' "$out" | grep -o '^[^ ]*:[0-9]*: #include "[^"]*"' | sort)"
want="$(printf '%s\n' 'core/val.cpp:4: #include "lang/lexicon.h"' 'engine/pipeline.cpp:4: #include "voxdb/voxdb.h"' | sort)"
[[ $rc -eq 1 ]] || fail "tree-2 planted includes fail the check (exit $rc)" "$out"
[[ "$got" == "$want" ]] || fail "tree-3 the failures name exactly the planted files and lines" "$out"

# --- one include in a small tree, case by case ---

# NAME FILE INCLUDE WANT: FILE holds "#include INCLUDE" as its second line
# (INCLUDE "-": none); WANT is pass, or fail when the check must name
# FILE:2. Every tree has the folders and the public header.
cases=(
  "core-1 own layer|core/a.cpp|core/val.h|pass"
  "core-2 the public header by path|core/a.cpp|include/voice_cy_caradel.h|pass"
  "core-3 the public header by name|core/a.cpp|voice_cy_caradel.h|pass"
  "core-4 a header outside the tree|core/a.cpp|pugixml.hpp|pass"
  "core-5 a sibling by its name|core/a.cpp|b.h|pass"
  "core-6 text|core/a.h|text/numbers.h|fail"
  "core-7 lang|core/a.h|lang/lexicon.h|fail"
  "core-8 engine|core/a.cpp|engine/engine.h|fail"
  "text-1 core|text/a.cpp|core/val.h|pass"
  "text-2 lang|text/a.cpp|lang/lexicon.h|fail"
  "text-3 voxdb|text/a.cpp|voxdb/voxdb.h|fail"
  "text-4 tools|text/a.cpp|tools/gen/gen_support.h|fail"
  "lang-1 text|lang/a.cpp|text/numbers.h|pass"
  "lang-2 plugin|lang/a.cpp|plugin/voice.h|fail"
  "lang-3 voxdb by a relative path|lang/a.cpp|../voxdb/voxdb.h|fail"
  "lang-4 cli|lang/a.cpp|cli/commands.h|fail"
  "voxdb-1 core|voxdb/a.cpp|core/val.h|pass"
  "voxdb-2 text|voxdb/a.cpp|text/numbers.h|fail"
  "voxdb-3 lang|voxdb/a.h|lang/lexicon.h|fail"
  "plugin-1 voxdb|plugin/a.cpp|voxdb/voxdb.h|pass"
  "plugin-2 engine|plugin/a.cpp|engine/pipeline.h|fail"
  "engine-1 the format constants|engine/a.cpp|voxdb/format.h|pass"
  "engine-2 the database reader|engine/a.cpp|voxdb/voxdb.h|fail"
  "engine-3 text|engine/a.cpp|text/numbers.h|fail"
  "engine-4 lang|engine/a.h|lang/lexicon.h|fail"
  "engine-5 plugin|engine/a.cpp|plugin/voice.h|fail"
  "cli-1 the engine's interface|cli/a.cpp|engine/engine.h|pass"
  "cli-2 its own header|cli/a.cpp|cli/commands.h|pass"
  "cli-3 an engine internal|cli/a.cpp|engine/pipeline.h|fail"
  "cli-4 core|cli/a.cpp|core/val.h|fail"
  "cli-5 lang|cli/a.cpp|lang/lexicon.h|fail"
  "include-1 the public header uses nothing|include/voice_cy_caradel.h|core/val.h|fail"
  "free-1 tests may use anything|tests/a.cpp|lang/lexicon.h|pass"
  "free-2 tools may use anything|tools/a.cpp|voxdb/voxdb.h|pass"
)
n=0
for c in "${cases[@]}"; do
  IFS='|' read -r name file include want <<<"$c"
  n=$((n + 1))
  t="$scratch/case$n"
  mkdir -p "$t"/{core,text,lang,voxdb,plugin,engine,cli,include,tests,tools/gen}
  printf '/* the ABI */\n' >"$t/include/voice_cy_caradel.h"
  printf '/* a header */\n' >"$t/core/b.h"
  printf '/* %s */\n#include "%s"\n' "$name" "$include" >"$t/$file"
  out="$("$check" "$t" 2>&1)"
  rc=$?
  if [[ "$want" == pass ]]; then
    [[ $rc -eq 0 ]] || fail "$name: $file may include $include (exit $rc)" "$out"
  elif [[ $rc -ne 1 || "$out" != *"$file:2: #include \"$include\""* ]]; then
    fail "$name: $file may not include $include (exit $rc)" "$out"
  fi
done

# --- the includes a generator writes are its layer's ---

for c in "gen-1 engine/gpos.h|pass" "gen-2 lang/lexicon.h|fail"; do
  IFS='|' read -r name want <<<"$c"
  include="${name#* }"
  name="${name%% *}"
  t="$scratch/$name"
  mkdir -p "$t"/{core,lang,engine,include,tools/gen}
  printf '/* the ABI */\n' >"$t/include/voice_cy_caradel.h"
  printf 'caradel_table(gen_x x.txt x_table.cpp "the x table")\n' >"$t/engine/CMakeLists.txt"
  printf 'int main() {\n  std::puts("#include \\"%s\\"\\n");\n}\n' "$include" >"$t/tools/gen/gen_x.cpp"
  out="$("$check" "$t" 2>&1)"
  rc=$?
  if [[ "$want" == pass ]]; then
    [[ $rc -eq 0 ]] || fail "$name: the engine's generator may write #include \"$include\" (exit $rc)" "$out"
  elif [[ $rc -ne 1 || "$out" != *"tools/gen/gen_x.cpp:2: #include \"$include\" (written into engine/)"* ]]; then
    fail "$name: the engine's generator may not write #include \"$include\" (exit $rc)" "$out"
  fi
done

# --- the root argument ---

out="$("$check" "$scratch/no-such-tree" 2>&1)"
rc=$?
[[ $rc -eq 2 && "$out" == *"no-such-tree: no such directory"* ]] || fail "root-1 a missing root is an error (exit $rc)" "$out"

if [[ $failures -ne 0 ]]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "check-layers: all cases hold"
