#!/usr/bin/env bash
# app/ is the composition root: nothing in core or features includes it.
# The core serves features and never includes one: where it must hear of a
# feature it offers an interface or signal that the feature connects.
# Features stand on each other one way only: the graph of includes between
# them has no circle. The graph checked is printed.
#   scripts/check_layers.sh [app source folder, src/app by default]
set -euo pipefail
cd "$(dirname "$0")/.."
app="${1:-src/app}"
echo "check_layers: app/ -> core, features; features -> core; core -> -"
if hits=$(grep -rnE '^\s*#\s*include\s+"app/' "$app/core" "$app/features"); then
  echo "check_layers: core/ or a feature includes app/, the composition root:" >&2
  printf '%s\n' "$hits" >&2
  exit 1
fi
if hits=$(grep -rnE '^\s*#\s*include\s+"features/' "$app/core"); then
  echo "check_layers: core/ includes a feature:" >&2
  printf '%s\n' "$hits" >&2
  exit 1
fi

python3 - "$app/features" <<'EOF'
import os, re, sys

root = sys.argv[1]
include = re.compile(r'^\s*#\s*include\s+"features/([^/"]+)/')
features = sorted(d for d in os.listdir(root) if os.path.isdir(os.path.join(root, d)))
# edges[a][b]: the include lines by which feature a reaches feature b.
edges = {f: {} for f in features}
for f in features:
    for folder, folders, files in os.walk(os.path.join(root, f)):
        folders.sort()
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8", errors="replace") as source:
                for number, line in enumerate(source, 1):
                    m = include.match(line)
                    if m and m.group(1) != f:
                        edges[f].setdefault(m.group(1), []).append(f"{path}:{number}: {line.strip()}")

width = max(len(f) for f in features)
print("check_layers: features and the features they include")
for f in features:
    print(f"  {f:<{width}} -> {', '.join(sorted(edges[f])) or '-'}")

# Strongly connected components (Tarjan): any with more than one feature
# holds a circle.
index, low, on_stack, stack, circles = {}, {}, set(), [], []
def visit(v):
    index[v] = low[v] = len(index)
    stack.append(v)
    on_stack.add(v)
    for w in sorted(edges[v]):
        if w not in edges:
            continue
        if w not in index:
            visit(w)
            low[v] = min(low[v], low[w])
        elif w in on_stack:
            low[v] = min(low[v], index[w])
    if low[v] == index[v]:
        component = []
        while True:
            w = stack.pop()
            on_stack.discard(w)
            component.append(w)
            if w == v:
                break
        if len(component) > 1:
            circles.append(sorted(component))
for f in features:
    if f not in index:
        visit(f)

if circles:
    for component in circles:
        members = set(component)
        print(f"check_layers: features include each other in a circle: {', '.join(component)}", file=sys.stderr)
        for a in component:
            for b in sorted(edges[a]):
                if b in members:
                    for line in edges[a][b]:
                        print(f"  {a} -> {b}  {line}", file=sys.stderr)
    sys.exit(1)
EOF
