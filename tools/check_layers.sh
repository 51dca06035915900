#!/usr/bin/env bash
# Fails when a file includes a header of a folder it may not use. The
# libraries are linked one way,
#   console <- state <- userfile <- output <- verify <- shell <- app
#                                 \<- export <-------------------/
# and a folder may include its own headers and those of the folders below it.
# (The build's include paths enforce the same for the libraries; this check
# also covers the tools and a header that is only ever included, never built.)
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A below=(
  [console]=""
  [state]="console"
  [userfile]="state console"
  [output]="userfile state console"
  [export]="userfile state console"
  [verify]="output userfile state console"
  [shell]="verify output userfile state console"
  [app]="shell export verify output userfile state console"
  [tools]="userfile state console"
)

status=0
check() {  # check FOLDER FILE...
  local folder=$1
  shift
  local allowed=" $folder ${below[$folder]} "
  local file line target
  for file in "$@"; do
    while IFS= read -r line; do
      target=${line#*\"}
      target=${target%%/*}
      [ "$target" = "${line#*\"}" ] && continue  # a header of the same folder, without a folder name
      if [ -n "${below[$target]+known}" ] && [[ "$allowed" != *" $target "* ]]; then
        echo "$file: includes $target/ (a higher layer): ${line}" >&2
        status=1
      fi
    done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
  done
}

for dir in src/*/; do
  folder=$(basename "$dir")
  if [ -z "${below[$folder]+known}" ]; then
    echo "$dir: a folder the layer list in $0 does not know; add it there" >&2
    status=1
    continue
  fi
  check "$folder" "$dir"*.h "$dir"*.cpp
done
check app app/*.h app/*.cpp
check tools tools/*.h tools/*.cpp

[ "$status" = 0 ] && echo "layers: every include runs one way"
exit "$status"
