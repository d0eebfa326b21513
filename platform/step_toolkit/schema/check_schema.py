#!/usr/bin/env python3
"""Checks step_merged_cad_schema.exs against the long-form EXPRESS schemas.

Usage: check_schema.py <schema .exs> <seed list> <express dir>
Every entity must match one protocol exactly (supertypes in order, explicit
attribute names and types in order, derived redeclarations); each narrowed
attribute and each lower bound per protocol must be what that protocol
declares, none left out; SELECT members
and ENUMERATION items must come from the protocols, items in their order;
every seed name must be in the schema; protocol_entities.txt beside the
schema names every entity type of the protocols, no other, and
protocol_supertypes.txt gives each the supertypes the protocols declare. Exits 77 (skipped) without the EXPRESS folder,
1 instead when PELLAM_REQUIRE_SHARED is set (as in CI);
$PELLAM_SHARED_DIR/express, when that variable is set, replaces the folder given.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
import express_subset as ex


def absent(what):
    if os.environ.get("PELLAM_REQUIRE_SHARED", "") not in ("", "0"):
        print(f"failed: {what}, and PELLAM_REQUIRE_SHARED is set")
        return 1
    print(f"skipped: {what}")
    return 77


def main(exs_path, seed_path, express_dir):
    ours = ex.parse_exs(exs_path)
    problems = []
    for line in open(seed_path):
        line = line.split("#")[0].strip()
        if not line:
            continue
        name = line.split("=")[0].strip()
        if name not in ours.entities and name not in ours.types and name not in ours.complex:
            problems.append(f"{name}: required but not in the schema")
    if not os.path.isdir(express_dir):
        return absent(f"no EXPRESS folder at {express_dir}") if not problems else report(problems)
    files = [f for f in sorted(os.listdir(express_dir)) if f.endswith(".exp")]
    refs = [ex.parse_express(os.path.join(express_dir, f)) for f in files]
    if not refs:
        return absent(f"no .exp files in {express_dir}")
    protocols = {f.split("_")[0]: r for f, r in zip(files, refs)}
    for name, e in ours.entities.items():
        candidates = [r.entities[name] for r in refs if name in r.entities]
        if not candidates:
            problems.append(f"{name}: entity in no protocol")
            continue
        if not any(c.supertypes == e.supertypes and c.attributes == e.attributes and sorted(c.derived) == sorted(e.derived)
                   for c in candidates):
            problems.append(f"{name}: supertypes or attributes differ from every protocol: {ex.format_entity(e)}")
        given = sorted((a, t, p) for a, t, ps in e.redeclared for p in ps)
        declared = sorted((a, t, p) for p, r in protocols.items() if name in r.entities
                          for a, t in r.entities[name].redeclared)
        if given != declared:
            problems.append(f"{name}: narrowed attributes differ from the protocols': {sorted(set(given) ^ set(declared))[:3]}")
        for attr, text in e.attributes:
            lows = {p: ex.lower_bound(dict(r.entities[name].attributes).get(attr, ""))
                    for p, r in protocols.items() if name in r.entities}
            lows = {p: b for p, b in lows.items() if b is not None}
            want = sorted(lows.items()) if len(set(lows.values())) > 1 else []
            if sorted(dict(e.bounds).get(attr, [])) != want:
                problems.append(f"{name}.{attr}: lower bounds per protocol should be {want}")
    for name, t in ours.types.items():
        candidates = [r.types[name] for r in refs if name in r.types and r.types[name].kind == t.kind]
        if not candidates:
            problems.append(f"{name}: type in no protocol")
            continue
        if t.kind == "select":
            known = set(m for c in candidates for m in c.body)
            extra = [m for m in t.body if m not in known]
            if extra:
                problems.append(f"{name}: SELECT members in no protocol: {extra}")
        elif t.kind == "enum":
            if not any(t.body[:len(c.body)] == c.body for c in candidates):
                problems.append(f"{name}: ENUMERATION items out of declaration order")
        elif not any(c.body == t.body for c in candidates):
            problems.append(f"{name}: underlying type differs")
    listed = [l.strip() for l in open(os.path.join(os.path.dirname(exs_path), "protocol_entities.txt"))
              if l.strip() and not l.startswith("#")]
    declared = sorted(set(n for r in refs for n in r.entities))
    if listed != declared:
        problems.append("protocol_entities.txt: not the sorted entity names of the protocols: "
                        f"{sorted(set(declared) - set(listed))[:5]} missing, {sorted(set(listed) - set(declared))[:5]} extra")
    supers = {}
    for r in refs:
        for n, e in r.entities.items():
            supers.setdefault(n, set()).update(e.supertypes)
    want = [" ".join([n] + sorted(supers[n])) for n in declared if supers[n]]
    given = [l.strip() for l in open(os.path.join(os.path.dirname(exs_path), "protocol_supertypes.txt"))
             if l.strip() and not l.startswith("#")]
    if given != want:
        problems.append("protocol_supertypes.txt: not each protocol entity's supertypes: "
                        f"{sorted(set(want) - set(given))[:3]} missing, {sorted(set(given) - set(want))[:3]} extra")
    for name, parts in ours.complex.items():
        for p in parts:
            if p not in ours.entities:
                problems.append(f"{name}: partial type {p} not in the schema")
        if name != "_and_".join(sorted(parts)):
            problems.append(f"{name}: name is not its sorted partial types joined by _and_")
    return report(problems)


def report(problems):
    for p in problems:
        print(p)
    print(f"{len(problems)} problem(s)")
    return 1 if problems else 0


if __name__ == "__main__":
    args = sys.argv[1:4]
    # The shared folder named when the tests run wins over the one configured.
    shared = os.environ.get("PELLAM_SHARED_DIR")
    if shared and len(args) == 3:
        args[2] = os.path.join(shared, "express")
    sys.exit(main(*args))
