#!/usr/bin/env python3
# The files under engine/ cli/ app/ (.cpp, .h) whose string literals name at
# least three different object kinds by one of their non-SQL names (report
# word, dump folder, --objects name), comments left out: the files that hold
# a list of kinds. Usage: tools/kind-lists.py [CHECKOUT]
import os, re, sys
root = sys.argv[1] if len(sys.argv) > 1 else "."
kinds = {
 'domain': ['domain','domains'], 'table': ['table','tables'], 'view': ['view','views'],
 'procedure': ['procedure','procedures','procedure-stubs'], 'package': ['package','packages'],
 'trigger': ['trigger','triggers'], 'index': ['index','indices'], 'generator': ['generator','generators'],
 'exception': ['exception','exceptions'], 'function': ['function','functions','function-stubs'],
 'role': ['role','roles'], 'grant': ['grant','grants'], 'pk': ['primary key','primary-keys'],
 'fk': ['foreign key','foreign-keys'], 'unique': ['unique','unique key','uniques'],
 'check': ['check','checks'], 'constraint': ['constraint','constraints'], 'column': ['column'],
 'database': ['database'],
}
word = {w: k for k, ws in kinds.items() for w in ws}
lit = re.compile(r'"((?:[^"\\]|\\.)*)"')
total = 0
for d in ('engine', 'cli', 'app'):
    for dp, _, fs in os.walk(os.path.join(root, d)):
        for f in sorted(fs):
            if not f.endswith(('.cpp', '.h')): continue
            p = os.path.join(dp, f)
            named = set()
            for line in open(p, encoding='utf-8', errors='replace'):
                code, q = '', False  # the line without its comment
                for i, ch in enumerate(line):
                    if ch == '"' and (i == 0 or line[i - 1] != '\\'): q = not q
                    if not q and line.startswith('//', i): break
                    code += ch
                line = code
                for m in lit.finditer(line):
                    if m.group(1) in word: named.add(word[m.group(1)])
            if len(named) >= 3:
                total += 1
                print(os.path.relpath(p, root), len(named), ' '.join(sorted(named)))
print('files:', total)
