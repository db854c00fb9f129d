#!/usr/bin/env bash
# A staged install of a build tree: every file in place, the manual pages
# render, the completions load and complete, and the installed zel finds its
# example profiles from an empty folder while writing only where it runs.
#   install_tree_test.sh BUILD_DIR VERSION [CMAKE]
set -euo pipefail
build=$1
version=$2
cmake=${3:-cmake}
for tool in man groff; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: no $tool (scripts/setup.sh installs man-db and groff-base)"
    exit 77
  fi
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# What differs, indented on the lines below the message.
differs() { echo; diff <(echo "$1") <(echo "$2") | sed 's/^/  /'; }
shown() { echo; sed 's/^/  /' "$1"; }

"$cmake" --install "$build" --prefix "$prefix" >/dev/null

# Every file, and nothing else.
expected="bin/zel
bin/zel-sim
share/bash-completion/completions/zel
share/bash-completion/completions/zel-sim
share/doc/zel/README.md
share/man/man1/zel-sim.1
share/man/man1/zel.1
share/zel/lead7000.bap
share/zel/nicd1000.bap
share/zel/nimh2000.bap
share/zel/nimhpeak.bap"
found=$(cd "$prefix" && find . -type f -printf '%P\n' | LC_ALL=C sort)
[ "$found" = "$expected" ] || fail "installed files differ:$(differs "$expected" "$found")"
for p in zel zel-sim; do
  [ -x "$prefix/bin/$p" ] || fail "bin/$p is not executable"
done

# The manual pages: no warnings from groff, and man shows their sections.
for page in zel zel-sim; do
  file=$prefix/share/man/man1/$page.1
  warnings=$(groff -man -ww -z "$file" 2>&1) || true
  [ -z "$warnings" ] || fail "$page.1: $warnings"
  text=$(MANWIDTH=80 man -l "$file" 2>&1) || fail "man -l $page.1 failed"
  for want in "$page - " SYNOPSIS OPTIONS "EXIT STATUS"; do
    grep -qF -- "$want" <<<"$text" || fail "man -l $page.1 has no '$want'"
  done
done

# The completions, in a bash without bash-completion: a word, then what it completes to.
mkdir "$tmp/files" "$tmp/files/runs"
touch "$tmp/files/TEST1.ZEL" "$tmp/files/old.zel" "$tmp/files/notes.txt" "$tmp/files/g.png"
completions=$(cd "$tmp/files" && bash --norc --noprofile -c '
  source "$1/zel" && source "$1/zel-sim" || exit 1
  complete -p zel zel-sim >/dev/null || exit 1
  t() {
    COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMPREPLY=()
    if [ "$1" = zel ]; then _zel; else _zel_sim; fi
    local words
    words=$(printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd " ")
    echo "$*:${words:+ $words}"
  }
  t zel --sp
  t zel --channel ""
  t zel --subcycle = ""
  t zel ""
  t zel --plot ""
  t zel -- --
  t zel-sim d
  t zel-sim cv --l
  t zel-sim discharge --capacity 1 --c
' bash "$prefix/share/bash-completion/completions") || fail "the completions do not load"
expected_completions="zel --sp: --speed
zel --channel : 1 2 both
zel --subcycle = : A B C D E
zel : TEST1.ZEL old.zel runs
zel --plot : g.png runs
zel -- --:
zel-sim d: discharge
zel-sim cv --l: --limit
zel-sim discharge --capacity 1 --c: --cells --chem --current --cutoff"
[ "$completions" = "$expected_completions" ] ||
  fail "completions differ:$(differs "$expected_completions" "$completions")"
# Every option of zel --help completes, and no other.
help_options=$("$prefix/bin/zel" --help | grep -oE '^  --[a-z-]+' | tr -d ' ' | LC_ALL=C sort)
completed_options=$(bash --norc --noprofile -c '
  source "$1"; COMP_WORDS=(zel --); COMP_CWORD=1; _zel; printf "%s\n" "${COMPREPLY[@]}"' \
  bash "$prefix/share/bash-completion/completions/zel" | grep -vx -- -- | LC_ALL=C sort)
[ "$help_options" = "$completed_options" ] ||
  fail "completed options differ from --help:$(differs "$help_options" "$completed_options")"

# The installed program.
out=$("$prefix/bin/zel" --version) || fail "zel --version failed"
[ "$out" = "zel $version" ] || fail "zel --version says '$out'"

# A ZEL.INI beside the example profiles gives the defaults; the installed
# folder is never written, whatever the program saves.
printf 'ZEL Initialization File\n\n[general options]\ncolour=1\n' >"$prefix/share/zel/ZEL.INI"
tree_before=$(cd "$prefix" && find . -printf '%P %s %T@ %m\n' | LC_ALL=C sort)
run() {  # a key script, from an empty folder
  rm -rf "$tmp/work" && mkdir "$tmp/work"
  echo "$1" >"$tmp/keys"
  local status=0
  (cd "$tmp/work" && "$prefix/bin/zel" --device sim --speed max --keys "$tmp/keys" \
    --dump-screen "$tmp/screen" </dev/null >/dev/null 2>&1) || status=$?
  [ "$status" = 4 ] || fail "zel ended with status $status for '$1'"
}
# "**" lists the example profiles.
run 'c @+1s <F3> @+1s ** <Enter> @+1s'
grep -qF "Directory for path: $prefix/share/zel/**.bap" "$tmp/screen" ||
  fail "'**' lists no program directory:$(shown "$tmp/screen")"
grep -qE 'lead7000\.bap +nicd1000\.bap +nimh2000\.bap +nimhpeak\.bap' "$tmp/screen" ||
  fail "'**' does not list the example profiles:$(shown "$tmp/screen")"
# An example read and saved again lands in the working folder.
run 'c @+1s <F3> @+1s nicd1000 <Enter> @+1s <F4> @+1s y @+1s <Enter> @+1s'
cmp -s "$tmp/work/nicd1000.bap" "$prefix/share/zel/nicd1000.bap" ||
  fail "nicd1000.bap was not saved in the working folder"
# A setting changed and saved goes to the working folder's ZEL.INI.
run 's @+1s a @+1s 2 @+1s <F4> @+1s'
{ [ "$(head -1 "$tmp/work/ZEL.INI")" = "ZEL Initialization File" ] &&
  grep -qx 'colour=1' "$tmp/work/ZEL.INI"; } 2>/dev/null ||
  fail "the settings were not saved in the working folder"
tree_after=$(cd "$prefix" && find . -printf '%P %s %T@ %m\n' | LC_ALL=C sort)
[ "$tree_before" = "$tree_after" ] ||
  fail "the installed tree changed:$(differs "$tree_before" "$tree_after")"

[ "$failures" = 0 ] && echo "install tree: all checks passed"
exit $((failures > 0))
