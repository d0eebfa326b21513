#!/usr/bin/env python3
"""Regenerates step_merged_cad_schema.exs from the long-form EXPRESS files.

Usage: extract_schema.py <express dir> <seed list> <output .exs>
The seed list names the entity and defined types the system reads, tests or
creates; their supertypes and the defined, SELECT and ENUMERATION types their
attributes use are added. Newer protocols win when a name is declared twice;
SELECT members are the union over all protocols. Beside the output go
protocol_entities.txt: every entity type the protocols declare, by name; and
protocol_supertypes.txt: each of them with the supertypes the protocols give it.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(__file__))
import express_subset as ex

PREFERENCE = [
    "ap242e3_mim_lf_n10962.exp", "ap242e2_mim_lf_n10517.exp", "ap242e1_mim_lf_n8324.exp",
    "ap214e3_automotive_design.exp", "ap203e2_mim_lf.exp", "ap203e1_config_control_design.exp",
]


def type_names(text):
    return re.findall(r"\b[a-z_][a-z0-9_]*\b", text)


def main(express_dir, seed_path, out_path):
    schemas = []
    for f in PREFERENCE:
        if os.path.exists(os.path.join(express_dir, f)):
            schemas.append(ex.parse_express(os.path.join(express_dir, f)))
            schemas[-1].protocol = f.split("_")[0]
    seeds, complexes = [], {}
    for line in open(seed_path):
        line = line.split("#")[0].strip()
        if not line:
            continue
        if "=" in line:
            name, parts = line.split("=")
            complexes[name.strip()] = [p.strip() for p in parts.split("+")]
            seeds += complexes[name.strip()]
        else:
            seeds.append(line)

    def find_entity(name):
        return next((s.entities[name] for s in schemas if name in s.entities), None)

    def find_type(name):
        return next((s.types[name] for s in schemas if name in s.types), None)

    entities, types, pending = {}, {}, list(seeds)
    while pending:
        name = pending.pop()
        if name in entities or name in types:
            continue
        e = find_entity(name)
        if e:
            entities[name] = e
            pending += e.supertypes
            for _, t in e.attributes + [(r[0], r[1]) for s in schemas if name in s.entities
                                        for r in s.entities[name].redeclared]:
                pending += [n for n in type_names(t) if find_type(n)]
            continue
        t = find_type(name)
        if not t:
            if name not in ("",):
                print(f"warning: {name} is in no schema", file=sys.stderr)
            continue
        if t.kind == "select":
            members = []
            for s in schemas:
                st = s.types.get(name)
                if st and st.kind == "select":
                    members += [m for m in st.body if m not in members]
            t = ex.Type(name, "select", members)
            pending += [m for m in members if find_type(m)]
        elif t.kind == "enum":
            items = list(t.body)
            for s in schemas:
                st = s.types.get(name)
                if st and st.kind == "enum":
                    items += [i for i in st.body if i not in items]
            t = ex.Type(name, "enum", items)
        else:
            pending += [n for n in type_names(t.body) if find_type(n) or find_entity(n)]
        types[name] = t

    for name, e in entities.items():
        e.bounds = protocol_bounds(schemas, name, e)
        e.redeclared = protocol_redeclarations(schemas, name)
        e.required = protocol_required(schemas, name, e)

    with open(out_path, "w") as out:
        out.write("# step_merged_cad_schema: the entity, SELECT and ENUMERATION types this system\n"
                  "# reads, tests or creates, with supertypes and explicit attributes in ISO order.\n"
                  "# Regenerate with extract_schema.py; format described in express_subset.py.\n\n")
        for name in sorted(types):
            out.write(ex.format_type(types[name]) + "\n")
        out.write("\n")
        for name in sorted(entities):
            out.write(ex.format_entity(entities[name]) + "\n")
        out.write("\n")
        for name in sorted(complexes):
            out.write(f"COMPLEX {name} = ({', '.join(sorted(complexes[name]))});\n")
    write_entity_names(schemas, os.path.join(os.path.dirname(out_path), "protocol_entities.txt"))
    write_supertypes(schemas, os.path.join(os.path.dirname(out_path), "protocol_supertypes.txt"))


def protocol_bounds(schemas, name, merged):
    """Per own aggregate attribute whose lower bound differs between the
    protocols declaring it: [(attr, [(protocol, bound)])]."""
    out = []
    for attr, text in merged.attributes:
        if ex.lower_bound(text) is None:
            continue
        bounds = []
        for s in schemas:
            e = s.entities.get(name)
            declared = dict(e.attributes) if e else {}
            if attr in declared and ex.lower_bound(declared[attr]) is not None:
                bounds.append((s.protocol, ex.lower_bound(declared[attr])))
        if len(set(b for _, b in bounds)) > 1:
            out.append((attr, sorted(bounds)))
    return out


def protocol_required(schemas, name, merged):
    """Per own attribute that some protocols declaring it make OPTIONAL and
    others do not: [(attr, [protocols requiring it])]."""
    out = []
    for attr, _ in merged.attributes:
        required, optional = [], False
        for s in schemas:
            e = s.entities.get(name)
            declared = dict(e.attributes) if e else {}
            if attr not in declared:
                continue
            if declared[attr].startswith("OPTIONAL "):
                optional = True
            else:
                required.append(s.protocol)
        if optional and required:
            out.append((attr, sorted(required)))
    return out


def protocol_redeclarations(schemas, name):
    """[(entity.attr, type text, [protocols])]: each narrowing with the protocols giving it."""
    out = []
    for s in schemas:
        e = s.entities.get(name)
        for attr, text in e.redeclared if e else []:
            same = next((r for r in out if r[0] == attr and r[1] == text), None)
            if same:
                same[2].append(s.protocol)
            else:
                out.append((attr, text, [s.protocol]))
    return [(a, t, sorted(p)) for a, t, p in out]


def entity_names(schemas):
    return sorted(set(n for s in schemas for n in s.entities))


def write_entity_names(schemas, path):
    with open(path, "w") as out:
        out.write("# Every entity type the protocols declare: an instance of a type not\n"
                  "# listed here is of no schema the reader knows. Written by extract_schema.py.\n")
        for name in entity_names(schemas):
            out.write(name + "\n")


def supertype_lines(schemas):
    """'<entity> <supertype> ...' per entity type of the protocols having
    supertypes: the union of what each protocol declaring it gives, sorted."""
    lines = []
    for name in entity_names(schemas):
        supers = sorted(set(t for s in schemas if name in s.entities for t in s.entities[name].supertypes))
        if supers:
            lines.append(" ".join([name] + supers))
    return lines


def write_supertypes(schemas, path):
    with open(path, "w") as out:
        out.write("# Each entity type of the protocols having supertypes, then the supertypes the\n"
                  "# protocols give it: an instance of a type the schema does not describe fits a\n"
                  "# slot by these. Written by extract_schema.py.\n")
        for line in supertype_lines(schemas):
            out.write(line + "\n")


if __name__ == "__main__":
    main(*sys.argv[1:4])
