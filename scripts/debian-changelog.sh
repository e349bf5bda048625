#!/usr/bin/env bash
# Writes the Debian changelog of the package from the project's git history:
# one entry for the package's version, one line per commit (oldest first,
# merges left out), dated with the last commit. Outside a git checkout the
# entry says so instead of listing commits.
# Usage: debian-changelog.sh SOURCE-DIR VERSION MAINTAINER OUTPUT
set -euo pipefail
source_dir=${1:?usage: debian-changelog.sh SOURCE-DIR VERSION MAINTAINER OUTPUT}
version=${2:?}
maintainer=${3:?}
output=${4:?}

if subjects=$(git -C "$source_dir" log --no-merges --reverse --format='%s' 2> /dev/null) \
    && date=$(git -C "$source_dir" log -1 --format='%aD' 2> /dev/null); then
  # Long subjects are wrapped to the changelog's width under their bullet.
  changes=$(while IFS= read -r subject; do
    fold -s -w 72 <<< "$subject" | sed '1s/^/  * /; 2,$s/^/    /; s/[[:space:]]*$//'
  done <<< "$subjects")
else
  date=$(date -R -u -d @"${SOURCE_DATE_EPOCH:-0}")
  changes="  * Built outside a git checkout: the history of this version is not known."
fi

{
  echo "velmora ($version) unstable; urgency=medium"
  echo
  echo "$changes"
  echo
  echo " -- $maintainer  $date"
} > "$output.new"
if cmp -s "$output.new" "$output"; then
  rm "$output.new"
else
  mv "$output.new" "$output"
fi
