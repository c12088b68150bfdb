#!/bin/sh
# acmx decodes every reference stream to its expected PCM, and fails with a
# message and a non-zero exit on a file that is not compressed audio.
# Usage: acmx_test.sh ACMX FIXTURE_DIR (run from a scratch directory)
set -u
acmx=$1
dir=$2
for f in "$dir"/*.acm; do
  name=$(basename "$f")
  cp "$f" "$name"
  "$acmx" "$name" > out.pcm || { echo "acmx failed on $name"; exit 1; }
  cmp out.pcm "$dir/${name%.acm}.pcm" || exit 1
done
printf 'SFAD\000\000\000\002ab' > pre.acm
cat l1_mono.acm >> pre.acm
"$acmx" pre.acm > out.pcm || { echo "acmx failed on the prefixed file"; exit 1; }
printf 'ab' > want.pcm
tail -c +3 "$dir/l1_mono.pcm" >> want.pcm
cmp out.pcm want.pcm || exit 1
printf 'not audio' > bad.acm
if "$acmx" bad.acm > out.pcm 2> err.txt; then echo "acmx accepted a bad file"; exit 1; fi
grep -q 'acmx: bad.acm' err.txt || { echo "no message for a bad file"; exit 1; }
exit 0
