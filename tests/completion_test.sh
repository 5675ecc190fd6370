#!/usr/bin/env bash
# The bash completion as bash runs it: words in, offered words out.
#   tests/completion_test.sh COMPLETION_FILE
# Run by ctest on packaging/quillet.bash-completion, and by
# scripts/check-install on the installed copy. Exits non-zero on a mismatch.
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
    printf 'ok    %-26s -> %s\n' "$words" "$got"
  else
    printf 'FAIL  %-26s -> %s (expected: %s)\n' "$words" "$got" "$expected"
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
CASES
exit $failed
