#!/usr/bin/env python3
"""Include cycles between units that lie in different folders. Run it in the project's root.

A unit is a header with the source file of the same name beside it (either alone is a unit too).
Unit A depends on unit B when a file of A includes a file of B by a quoted include that resolves
to a project file. A unit's folder is the subsystem folder of the source layout that holds it
(the longest listed prefix: game/state/scorecards belongs to game/state); with --subfolders every
directory counts as a folder of its own. Every strongly connected set of units that spans more
than one folder is printed with one shortest cycle through it that leaves a folder, and the
include lines that close that cycle; -v also lists the set's units. Tests, benchmarks, fuzz
targets, app/ and host/ are not scanned. Exit status 1 when there is any such set.
"""
import collections
import os
import re
import sys

TOPS = ['script', 'objects', 'records', 'platform', 'game', 'render', 'anim', 'effects', 'scene', 'vector',
        'geometry', 'ui', 'online', 'startup']
EXTS = ('.h', '.hpp', '.cpp', '.cc', '.inl')
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
# The subsystem folders of the source layout.
LAYOUT = ['script/binding', 'objects', 'records', 'platform', 'game/data', 'game/state', 'game/sim', 'game/types',
          'game/ai', 'game/records', 'script/hosting', 'game/bindings', 'script/modules', 'render', 'anim', 'effects',
          'scene', 'vector', 'geometry', 'ui/core', 'ui/viewmodels', 'ui/controls', 'ui/elements', 'ui/widgets',
          'online', 'startup']
SUBFOLDERS = '--subfolders' in sys.argv


def folder_of(unit):
    d = os.path.dirname(unit)
    if SUBFOLDERS:
        return d
    best = max((k for k in LAYOUT if d == k or d.startswith(k + '/')), key=len, default=None)
    return best or d


def unit_of(path):
    return os.path.splitext(path)[0]


def scan():
    files = []
    for top in TOPS:
        for dp, _, fn in os.walk(top):
            files += [os.path.normpath(os.path.join(dp, f)) for f in fn if f.endswith(EXTS)]
    edges = collections.defaultdict(dict)  # unit -> {unit: 'file:line -> target'}
    units = set()
    for src in sorted(files):
        a = unit_of(src)
        units.add(a)
        with open(src, errors='replace') as f:
            for ln, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                p = m.group(1)
                tgt = next((c for c in (os.path.normpath(p), os.path.normpath(os.path.join(os.path.dirname(src), p)))
                            if os.path.isfile(c)), None)
                if not tgt or not tgt.startswith(tuple(t + '/' for t in TOPS)):
                    continue
                b = unit_of(tgt)
                if b != a and b not in edges[a]:
                    edges[a][b] = f'{src}:{ln} -> {tgt}'
    return units, edges


def components(units, edges):
    """Tarjan's strongly connected components, iterative."""
    index, low, on, stack, out, counter = {}, {}, set(), [], [], [0]
    for root in sorted(units):
        if root in index:
            continue
        work = [(root, iter(sorted(edges.get(root, {}))))]
        index[root] = low[root] = counter[0]; counter[0] += 1; stack.append(root); on.add(root)
        while work:
            v, it = work[-1]
            w = next(it, None)
            if w is not None:
                if w not in index:
                    index[w] = low[w] = counter[0]; counter[0] += 1; stack.append(w); on.add(w)
                    work.append((w, iter(sorted(edges.get(w, {})))))
                elif w in on:
                    low[v] = min(low[v], index[w])
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[v])
            if low[v] == index[v]:
                comp = []
                while True:
                    w = stack.pop(); on.discard(w); comp.append(w)
                    if w == v:
                        break
                out.append(sorted(comp))
    return out


def shortest_cycle(comp, edges):
    """A shortest cycle inside comp that leaves the folder of its first unit."""
    members = set(comp)
    best = None
    for start in comp:
        prev = {start: None}
        queue = collections.deque([start])
        while queue:
            v = queue.popleft()
            for w in sorted(edges.get(v, {})):
                if w not in members:
                    continue
                if w == start:
                    path = [v]
                    while prev[path[-1]] is not None:
                        path.append(prev[path[-1]])
                    path.reverse()
                    if len({folder_of(u) for u in path}) > 1 and (best is None or len(path) < len(best)):
                        best = path
                    queue.clear()
                    break
                if w not in prev:
                    prev[w] = v
                    queue.append(w)
    return best


def main():
    units, edges = scan()
    found = [c for c in components(units, edges) if len({folder_of(u) for u in c}) > 1]
    print(f'unit cycles across folders: {len(found)}')
    for c in found:
        folders = sorted({folder_of(u) for u in c})
        print(f'  {len(c)} units in {", ".join(folders)}')
        cycle = shortest_cycle(c, edges) or c
        print('    cycle: ' + ' -> '.join(cycle + [cycle[0]]))
        for a, b in zip(cycle, cycle[1:] + cycle[:1]):
            print('      ' + edges[a][b])
        if '-v' in sys.argv:
            for u in c:
                print('    unit ' + u)
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main())
