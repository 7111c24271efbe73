#!/usr/bin/env python3
"""Rewrites member declarations that name their kind and offset by hand into the member-pointer
forms of the class builder:

    .add_float_field("x", offsetof(T, x))            ->  .field("x", &T::x)
    .add_bool_field_readonly("x", offsetof(T, x))    ->  .field_readonly("x", &T::x)
    .add_member("x", offsetof(T, x), set, push)      ->  .add_member("x", &T::x, set, push)

A declaration becomes `field` only when the member's C++ type gives exactly the kind the named
adder gave; every other one keeps its named adder. Which ones qualify is learnt by a checking
build (mode `verify`): each candidate registers as before and logs whether the member pointer
gives the same offset and the type's kind the same callbacks. The log is folded into
decisions.tsv (mode `learn`), and mode `apply` rewrites the declarations the table accepts.
The check is at compile time: a member of a base class (its pointer counts from the base) is
kept; a member type without a kind, or whose kind differs from the adder's, is kept.
Declarations that are not plain data members of the named class (nested members, indexed or
computed offsets, template arguments with commas) are left alone.

    rewrite.py verify [paths]
    rewrite.py check build /tmp/log    # syntax-only compile of the marked files (compile_commands.json)
    rewrite.py learn /tmp/log          # then `git checkout` the verify edits
    rewrite.py apply [paths]
"""
import json
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
DECISIONS = os.path.join(HERE, 'decisions.tsv')
IDS = '/tmp/member_rewrite_ids.json'

# Adders whose kind a member type can carry: adder -> read-only form.
FIELD_ADDERS = {
    'add_int32_field': False, 'add_int32_field_readonly': True,
    'add_uint32_field': False, 'add_uint32_field_readonly': True,
    'add_float_field': False, 'add_float_field_readonly': True,
    'add_double_field_readonly': True,
    'add_uint8_field': False, 'add_uint8_field_readonly': True,
    'add_uint16_field': False, 'add_uint16_field_readonly': True,
    'add_bool_field': False, 'add_bool_field_readonly': True,
    'add_name_field': False, 'add_name_field_readonly': True,
    'add_name_arg_field_readonly': True,
}
CALLBACK_ADDERS = ('add_member', 'add_plain_member')

IDENT = r'[A-Za-z_]\w*'
QUAL = rf'{IDENT}(?:::{IDENT})*'
OFFSET = rf'(?P<cast>static_cast<int32_t>\()?offsetof\(\s*(?P<cls>{QUAL})\s*,\s*(?P<mem>{IDENT})\s*\)(?(cast)\))'
CALL = re.compile(rf'\.(?P<adder>add_[a-z0-9_]+)\(\s*(?P<name>"[^"\\]*")\s*,\s*{OFFSET}\s*(?P<after>[,)])')


def source_files(paths):
    for top in paths or [ROOT]:
        if os.path.isfile(top):
            yield top
            continue
        for root, dirs, files in os.walk(top):
            dirs[:] = [d for d in dirs if d not in ('.git', 'build') and not d.startswith('build')
                       and not (root == ROOT and d == 'tools')]
            for f in sorted(files):
                if f.endswith(('.cpp', '.h')):
                    yield os.path.join(root, f)


def candidates(text):
    for m in CALL.finditer(text):
        adder = m.group('adder')
        if adder in FIELD_ADDERS and m.group('after') == ')':
            yield m, 'field'
        elif adder in CALLBACK_ADDERS and m.group('after') == ',':
            yield m, 'callbacks'


def key(m):
    return f"{m.group('cls')}\t{m.group('mem')}\t{m.group('adder')}"


def verify(paths):
    ids = {}
    n = 0
    for path in source_files(paths):
        text = open(path).read()
        out, last = [], 0
        for m, kind in candidates(text):
            n += 1
            ids[n] = key(m)
            cls, mem, name, adder = m.group('cls'), m.group('mem'), m.group('name'), m.group('adder')
            off = f'offsetof({cls}, {mem})'
            if kind == 'field':
                ro = 'true' if FIELD_ADDERS[adder] else 'false'
                new = f'.template verify_field<{n}, &LuaClassBuilder::{adder}, {ro}, {cls}>({name}, &{cls}::{mem}, {off})'
            else:
                new = f'.{adder}({name}, lua_verify_offset<{n}, {cls}>(&{cls}::{mem}, {off}),'
            out.append(text[last:m.start()])
            out.append(new)
            last = m.end()
        if out:
            out.append(text[last:])
            open(path, 'w').write(''.join(out))
    json.dump(ids, open(IDS, 'w'))
    core = os.path.join(ROOT, 'script/binding/lua_class.h')
    s = open(core).read()
    if 'verify_fields.h' not in s:
        s += '\n#include "tools/member_rewrite/verify_fields.h"\n'
        s = s.replace('    LuaClassBuilder& add_fixed_text(const char* name, int32_t offset);\n',
                      '    LuaClassBuilder& add_fixed_text(const char* name, int32_t offset);\n'
                      '    template <int Id, auto Adder, bool ReadOnly, typename T, typename C, typename M>\n'
                      '    LuaClassBuilder& verify_field(const char* name, M C::*member, size_t offset);\n', 1)
        open(core, 'w').write(s)
    print(f'{n} candidates marked')


def learn(log):
    """Folds the verdicts a syntax-only compile printed (member_verdict<Id, V>) into the table."""
    ids = json.load(open(IDS))
    names = {1: 'ok', 2: 'base-member', 3: 'no-kind', 4: 'other-kind', 5: 'const-member'}
    seen = {}
    for m in re.finditer(r'with int Id = (\d+); int V = (\d+)', open(log, errors='replace').read()):
        k = ids.get(m.group(1))
        if k is None:
            continue
        verdict = names[int(m.group(2))]
        # One failing sighting of a declaration rules it out.
        if seen.get(k, 'ok') != 'ok':
            continue
        seen[k] = verdict
    table = load_decisions()
    for k, verdict in seen.items():
        table[k] = (verdict, '')
    for k in set(ids.values()) - set(seen):
        table.setdefault(k, ('unseen', ''))
    with open(DECISIONS, 'w') as f:
        f.write('# class\tmember\tadder\tverdict\n')
        for k in sorted(table):
            f.write(f'{k}\t{table[k][0]}\n')
    counts = {}
    for v, _ in table.values():
        counts[v] = counts.get(v, 0) + 1
    print(counts)


def load_decisions():
    table = {}
    if os.path.exists(DECISIONS):
        for line in open(DECISIONS):
            if line.startswith('#'):
                continue
            p = line.rstrip('\n').split('\t')
            if len(p) >= 4:
                table['\t'.join(p[:3])] = (p[3], p[4] if len(p) > 4 else '')
    return table


def apply(paths):
    table = load_decisions()
    done = kept = 0
    for path in source_files(paths):
        text = open(path).read()
        out, last = [], 0
        for m, kind in candidates(text):
            if table.get(key(m), ('',))[0] != 'ok':
                kept += 1
                continue
            cls, mem, name, adder = m.group('cls'), m.group('mem'), m.group('name'), m.group('adder')
            if kind == 'field':
                new = f'.{"field_readonly" if FIELD_ADDERS[adder] else "field"}({name}, &{cls}::{mem})'
            else:
                new = f'.{adder}({name}, &{cls}::{mem},'
            out.append(text[last:m.start()])
            out.append(new)
            last = m.end()
            done += 1
        if out:
            out.append(text[last:])
            open(path, 'w').write(''.join(out))
    print(f'{done} rewritten, {kept} kept')


def check(build, log):
    """Compiles every marked translation unit with -fsyntax-only (7 at a time), output into log."""
    import shlex
    import subprocess
    changed = subprocess.run(['git', 'diff', '--name-only'], capture_output=True, text=True, cwd=ROOT).stdout.split()
    db = json.load(open(os.path.join(build, 'compile_commands.json')))
    by_file = {os.path.relpath(e['file'], ROOT): e for e in db}
    units = {c for c in changed if c in by_file}
    for h in (c for c in changed if c.endswith('.h') and c != 'script/binding/lua_class.h'):
        users = subprocess.run(['grep', '-rl', '--include=*.cpp', f'#include "{h}"', '.'], capture_output=True,
                               text=True, cwd=ROOT).stdout.split()
        units.update(u for u in (os.path.relpath(x, '.') for x in users[:2]) if u in by_file)
    commands = []
    for unit in sorted(units):
        e = by_file[unit]
        args = shlex.split(e['command'])
        while args and (args[0] == 'env' or '=' in args[0] or args[0].endswith('ccache')):
            args.pop(0)
        kept, skip = [], False
        for a in args:
            if skip:
                skip = False
            elif a in ('-o', '-MF', '-MT'):
                skip = True
            elif a not in ('-MD', '-c'):
                kept.append(a)
        commands.append('cd ' + shlex.quote(e['directory']) + ' && ' + ' '.join(map(shlex.quote, kept)) + ' -fsyntax-only')
    with open(log, 'w') as out:
        subprocess.run(['xargs', '-P', '7', '-d', '\\n', '-I{}', 'sh', '-c', '{}'], input='\n'.join(commands), text=True,
                       stdout=out, stderr=subprocess.STDOUT)
    print(f'{len(commands)} units compiled')


if __name__ == '__main__':
    mode = sys.argv[1]
    if mode == 'verify':
        verify(sys.argv[2:])
    elif mode == 'check':
        check(sys.argv[2], sys.argv[3])
    elif mode == 'learn':
        learn(sys.argv[2])
    elif mode == 'apply':
        apply(sys.argv[2:])
    else:
        sys.exit(__doc__)
