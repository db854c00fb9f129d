#!/usr/bin/env bash
# Fails when a folder includes one above it. The layers, from the bottom:
#   platform < sim < link < measure < ui < subsystems < shell
# Subsystems sit side by side; one may use another only along the edges
# listed below, where one calls the other (never back again).
set -euo pipefail
top=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$top"

declare -A rank=(
  [platform]=0 [sim]=1 [link]=2 [measure]=3 [ui]=4
  [settings]=5 [profile]=5 [battery_run]=5 [display]=5 [analysis]=5 [output]=5 [tools]=5
  [shell]=6
)
# Sideways uses between subsystems, from:to.
declare -A sideways=()
for edge in profile:settings tools:settings battery_run:settings battery_run:profile \
            display:settings display:battery_run display:profile \
            analysis:settings analysis:output output:settings; do
  sideways[$edge]=1
done

status=0
for folder in "${!rank[@]}"; do
  [ -d "$folder" ] || continue
  while IFS= read -r hit; do
    file=${hit%%:*}
    target=$(sed -E 's/.*#include "([a-z_]+)\/.*/\1/' <<<"$hit")
    [ "$target" = "$folder" ] && continue
    if [ -z "${rank[$target]+x}" ]; then
      echo "$file includes $target/, which is no layer" >&2
      status=1
    elif (( rank[$target] > rank[$folder] )); then
      echo "$file ($folder) includes $target/, a layer above it" >&2
      status=1
    elif (( rank[$target] == rank[$folder] )) && [ -z "${sideways[$folder:$target]+x}" ]; then
      echo "$file ($folder) includes $target/, a subsystem it may not call" >&2
      status=1
    fi
  done < <(grep -rHoE '^#include "[a-z_]+/' "$folder" --include='*.h' --include='*.cpp' || true)
done
if [ $status -eq 0 ]; then echo "layers hold"; fi
exit $status
