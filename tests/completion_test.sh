#!/usr/bin/env bash
# The bash completion as bash runs it: words in, offered words out.
#   tests/completion_test.sh COMPLETION_FILE
# Run by ctest on packaging/quillet.bash-completion, and by
# scripts/check-install on the installed copies (one for each command). The
# command is the first word, as bash gives it. Exits non-zero on a mismatch.
set -euo pipefail
comp=$(realpath "$1")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
mkdir srcdir ./-dir
touch srcfile.c ./-weird.c

# Completes as bash would at the end of the given words; prints the offered
# words sorted, on one line.
complete_words() {
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1));
           _quillet; printf "%s\n" "${COMPREPLY[@]}"' _ "$comp" "$@" | LC_ALL=C sort | paste -sd' '
}

failed=0
# words to complete (the last one is completed) | expected offer
while IFS='|' read -r words expected; do
  eval "args=($words)"
  got=$(complete_words "${args[@]}")
  if [ "$got" = "$expected" ]; then
    printf 'ok    %-32s -> %s\n' "$words" "$got"
  else
    printf 'FAIL  %-32s -> %s (expected: %s)\n' "$words" "$got" "$expected"
    failed=1
  fi
done <<'CASES'
quillet --|--config= --file= --help --recursive= --verbose
quillet -|--config= --file= --help --recursive= --verbose -c -f -h -r -v
quillet -r src|srcdir
quillet -f src|srcdir srcfile.c
quillet -c ''|./-dir ./-weird.c srcdir srcfile.c
quillet -f -w|./-weird.c
quillet -r ''|./-dir srcdir
quillet -r -|./-dir
quillet --file=-w|--file=./-weird.c
quillet --file = -w|./-weird.c
quillet --recursive = ''|./-dir srcdir
quillet -v src|
quillet --n|
quillet-diff --|--config= --file= --help --name-only --recursive= --verbose --version
quillet-diff -|--config= --file= --help --name-only --recursive= --verbose --version -c -f -h -r -v
build/quillet-diff --ver|--verbose --version
quillet-diff --name-only -r ''|./-dir srcdir
quillet-diff -f -w|./-weird.c
quillet-diff --file=-w|--file=./-weird.c
CASES

# bash-completion loads the file by the name of the command being completed;
# whichever name loaded it, both commands must then be registered.
for cmd in quillet quillet-diff; do
  if got=$(bash -c 'source "$1"; complete -p "$2"' _ "$comp" "$cmd" 2>&1) &&
    [ "$got" = "complete -F _quillet $cmd" ]; then
    printf 'ok    registered for %s\n' "$cmd"
  else
    printf 'FAIL  not registered for %s: %s\n' "$cmd" "$got"
    failed=1
  fi
done
exit $failed
