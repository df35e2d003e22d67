#!/bin/sh
# Build-time tool: a program's manual page from its --help, through help2man.
#   man_page.sh HELP2MAN PROGRAM NAME VERSION SUMMARY INCLUDE OUT.1.gz
# INCLUDE holds the hand-written sections (keys, standard input, exit status); they take
# the place of the plain-text ones at the foot of --help, which help2man makes into
# subsections of OPTIONS, so that each is in the page once. VERSION is the project's,
# without the commit --version adds, so that a page changes only with what it says.
set -eu
help2man=$1 program=$2 name=$3 version=$4 summary=$5 include=$6 out=$7
# help2man runs the program through the shell unquoted: it is named from its own folder,
# so that a checkout whose path has spaces builds its pages too.
(cd "$(dirname "$program")" && "$help2man" --no-info --section=1 "--name=$summary" "--include=$include" \
  "--version-string=$name $version" "--output=$out.roff" "./$(basename "$program")")
# An option's argument may be a long list (a{b,c,...}): the line may break after its
# commas, and lines are set ragged-right, where groff would otherwise warn that it
# cannot fit or adjust the line.
sed -e '/^\.SS /,/^\.SH /{/^\.SH /!d;}' -e '/^\\fB/s/,/,\\:/g' -e '/^\.TH /a .ad l' "$out.roff" >"$out.tmp"
# -n: no name or time stamp in the archive, so the same page gives the same bytes.
gzip -9n <"$out.tmp" >"$out"
rm -f "$out.roff" "$out.tmp"
