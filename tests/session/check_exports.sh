#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The shared library exports exactly the functions the public header declares.
set -euo pipefail
lib=$1 header=$2
exported=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TWDBRV]$/ {print $3}' | sed 's/@.*//' | sort -u)
declared=$(grep -oE 'ZEMRO_EXPORT[^(]*[[:space:]]\*?(ZEMRO_[A-Za-z0-9_]+)\(' "$header" |
           grep -oE 'ZEMRO_[A-Za-z0-9_]+\($' | tr -d '(' | sort -u)
status=0
if [ "$exported" != "$declared" ]; then
  echo "exported but not declared:"; comm -23 <(echo "$exported") <(echo "$declared")
  echo "declared but not exported:"; comm -13 <(echo "$exported") <(echo "$declared")
  status=1
fi
echo "$(echo "$declared" | grep -c .) functions declared and exported"
exit $status
