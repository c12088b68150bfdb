#!/bin/sh
# A fuzz build turns away bad inputs without a word: the string-table
# target refuses a table too short for its header (magic 2003, version 2,
# then nothing) and says nothing of it.
fuzzer="$1"
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
printf '\323\007\000\000\002\000\000\000' > "$dir/short.str"
out=$("$fuzzer" "$dir/short.str" 2>&1) || { printf '%s\n' "$out"; exit 1; }
if printf '%s\n' "$out" | grep -q 'Bad Resource'; then
  printf '%s\n' "$out"
  exit 1
fi
