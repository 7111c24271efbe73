#!/usr/bin/env python3
"""Rewrites value-class descriptions that spell out the shared value initialisers into the
binding core's helpers:

    const LuaClassSpec kSpec{.name = "X", .bound = &g_x, .storage = kLuaStorageValue, .alignment = 4,
                             .size_of = lua_size_of<X>, .to_native = lua_value_to_native<X>,
                             .push = lua_value_push<X>, .construct = lua_construct_default<X>,
                             .trivial = true, .members = x_members};
 -> const LuaClassSpec kSpec = lua_constructible_value_class<X>({.name = "X", .bound = &g_x, .alignment = 4,
                                                                  .members = x_members});

Only descriptions with all four of storage = kLuaStorageValue, size_of, to_native and push for one
type T are rewritten; `.construct = lua_construct_default<T>` picks the constructible helper and
`.trivial = true` goes (the helper sets it; a destructor still clears it at registration).

    value_classes.py [paths]
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

HEAD = re.compile(r'(?P<lead>(?:static )?(?:constinit )?(?:const|constexpr) LuaClassSpec (?P<var>\w+))\s*\{')


def source_files(paths):
    for top in paths or [ROOT]:
        if os.path.isfile(top):
            yield top
            continue
        for root, dirs, files in os.walk(top):
            dirs[:] = [d for d in dirs if d not in ('.git', 'tools') and not d.startswith('build')]
            for f in sorted(files):
                if f.endswith(('.cpp', '.h')):
                    yield os.path.join(root, f)


def split_items(body):
    """Top-level comma-separated items of an initialiser body, as (start, end) spans."""
    items, depth, angle, start, i = [], 0, 0, 0, 0
    while i < len(body):
        c = body[i]
        if c in '"\'':
            j = i + 1
            while body[j] != c:
                j += 2 if body[j] == '\\' else 1
            i = j + 1
            continue
        if body.startswith('//', i):
            i = body.index('\n', i)
            continue
        if c in '([{':
            depth += 1
        elif c in ')]}':
            depth -= 1
        elif c == '<' and depth == 0 and i > 0 and (body[i - 1].isalnum() or body[i - 1] == '_'):
            angle += 1
        elif c == '>' and depth == 0 and angle > 0:
            angle -= 1
        elif c == ',' and depth == 0 and angle == 0:
            items.append((start, i))
            start = i + 1
        i += 1
    if body[start:].strip():
        items.append((start, len(body)))
    return items


def matching_brace(text, open_at):
    depth, i = 0, open_at
    while i < len(text):
        c = text[i]
        if c in '"\'':
            j = i + 1
            while text[j] != c:
                j += 2 if text[j] == '\\' else 1
            i = j + 1
            continue
        if text.startswith('//', i):
            i = text.index('\n', i)
            continue
        if c == '{':
            depth += 1
        elif c == '}':
            depth -= 1
            if depth == 0:
                return i
        i += 1
    return -1


def rewrite(text):
    out, last, count = [], 0, 0
    for m in HEAD.finditer(text):
        if m.start() < last:
            continue
        open_at = m.end() - 1
        close = matching_brace(text, open_at)
        if close < 0:
            continue
        body = text[open_at + 1:close]
        spans = split_items(body)
        items = [body[a:b].strip() for a, b in spans]
        fields = {}
        for k, it in enumerate(items):
            d = re.match(r'\.(\w+)\s*=\s*(.*)$', it, re.S)
            if d:
                fields[d.group(1)] = (k, d.group(2).strip())
        try:
            if fields['storage'][1] != 'kLuaStorageValue':
                continue
            t = re.fullmatch(r'lua_size_of<(.+)>', fields['size_of'][1]).group(1)
        except (KeyError, AttributeError):
            continue
        if fields.get('to_native', (0, ''))[1] != f'lua_value_to_native<{t}>' or \
                fields.get('push', (0, ''))[1] != f'lua_value_push<{t}>':
            continue
        drop = {fields[f][0] for f in ('storage', 'size_of', 'to_native', 'push')}
        helper = 'lua_value_class'
        if fields.get('construct', (0, ''))[1] == f'lua_construct_default<{t}>':
            drop.add(fields['construct'][0])
            helper = 'lua_constructible_value_class'
        if fields.get('trivial', (0, ''))[1] == 'true':
            drop.add(fields['trivial'][0])
        line_start = text.rfind('\n', 0, m.start()) + 1
        lead = f'{m.group("lead")} = {helper}<{t}>({{'
        indent = ' ' * (m.start() - line_start + len(lead))
        if len(indent) > 56:
            # Too far right: the description opens on a line of its own.
            lead = f'{m.group("lead")} = {helper}<{t}>(\n{" " * (m.start() - line_start + 4)}{{'
            indent = ' ' * (m.start() - line_start + 5)
        kept = []
        for k, it in enumerate(items):
            if k in drop:
                continue
            if '\n' in it:
                # Lines inside an item (a lambda) move with the item.
                a = open_at + 1 + spans[k][0] + (len(body[spans[k][0]:spans[k][1]]) - len(body[spans[k][0]:spans[k][1]].lstrip()))
                shift = len(indent) - (a - (text.rfind('\n', 0, a) + 1))
                moved = []
                for ln in it.split('\n')[1:]:
                    if shift >= 0:
                        moved.append(' ' * shift + ln)
                    else:
                        cut = min(-shift, len(ln) - len(ln.lstrip(' ')))
                        moved.append(ln[cut:])
                it = '\n'.join([it.split('\n')[0]] + moved)
            kept.append(it)
        # Items one a line when the description spanned lines, else on one line as before.
        if '\n' not in body:
            joined = ', '.join(kept)
        elif body.count('\n') + 1 >= len(items):
            joined = (',\n' + indent).join(kept)
        else:
            # Packed lines stay packed, wrapped at 120 columns.
            lines, line = [], ''
            for k, it in enumerate(kept):
                piece = it + (',' if k + 1 < len(kept) else '})')
                width = len(indent) + len(line) + len(piece) + (1 if line else 0)
                if line and (width > 120 or (not lines and False)):
                    lines.append(line)
                    line = piece
                else:
                    line = f'{line} {piece}' if line else piece
            lines.append(line)
            joined = ('\n' + indent).join(lines)[:-2]
        out.append(text[last:m.start()])
        out.append(f'{lead}{joined}}})')
        last = close + 1
        count += 1
    out.append(text[last:])
    return ''.join(out), count


def main(paths):
    total = 0
    for path in source_files(paths):
        text = open(path).read()
        new, n = rewrite(text)
        if n:
            open(path, 'w').write(new)
            total += n
    print(f'{total} value-class descriptions rewritten')


if __name__ == '__main__':
    main(sys.argv[1:])
