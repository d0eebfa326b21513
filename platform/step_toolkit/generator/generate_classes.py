#!/usr/bin/env python3
"""Generates the stp_* classes and the schema tables from the compact schema.

Usage: generate_classes.py <schema .exs> <output dir>
Writes stp_schema.h, stp_schema_tables.cpp and stp_schema_classes.cpp. Class
bodies hold declarations only; every accessor is one out-of-line call into the
generic attribute code, which keeps the generated code quick to compile.
"""
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "schema"))
import express_subset as ex

CPP_KEYWORDS = {
    "and", "auto", "bool", "break", "case", "catch", "char", "class", "const", "continue", "default",
    "delete", "do", "double", "else", "enum", "explicit", "export", "extern", "false", "float", "for",
    "friend", "goto", "if", "inline", "int", "long", "mutable", "namespace", "new", "not", "operator",
    "or", "private", "protected", "public", "register", "return", "short", "signed", "sizeof", "static",
    "struct", "switch", "template", "this", "throw", "true", "try", "typedef", "typename", "union",
    "unsigned", "using", "virtual", "void", "volatile", "while", "xor", "type", "create", "domain",
    "values", "value", "slot", "isa", "design",
}


def ident(name):
    return name + "_" if name in CPP_KEYWORDS else name


class Gen:
    def __init__(self, schema):
        self.s = schema
        self.entity_names = sorted(schema.entities)
        self.entity_index = {n: i for i, n in enumerate(self.entity_names)}
        self.type_names = sorted(schema.types)
        self.type_index = {n: i for i, n in enumerate(self.type_names)}
        self.complex_names = sorted(schema.complex)
        self.aliases = {}

    # ---- type resolution -------------------------------------------------
    def resolve(self, text, depth=0):
        """Returns a dict: kind in (int, real, string, bool, logical, binary, enum, entity, select, agg, other)."""
        text = text.strip()
        if text.startswith("OPTIONAL "):
            text = text[9:]
        m = re.match(r"(LIST|SET|BAG|ARRAY)\s*(\[[^\]]*\])?\s*OF\s+(?:OPTIONAL\s+)?(?:UNIQUE\s+)?(.*)", text)
        if m:
            return {"kind": "agg", "agg": m.group(1), "elem": self.resolve(m.group(3), depth + 1)}
        base = text.split("(")[0].strip()
        simple = {"INTEGER": "int", "REAL": "real", "NUMBER": "real", "STRING": "string",
                  "BOOLEAN": "bool", "LOGICAL": "logical", "BINARY": "binary"}
        if base in simple or base.split(" ")[0] in simple:
            return {"kind": simple[base.split(" ")[0]]}
        if base in self.s.entities:
            return {"kind": "entity", "name": base}
        t = self.s.types.get(base)
        if t is None:
            return {"kind": "entity", "name": None, "ename": base}
        if t.kind == "select":
            return {"kind": "select", "name": base}
        if t.kind == "enum":
            return {"kind": "enum", "name": base}
        if depth > 20:
            return {"kind": "other"}
        r = dict(self.resolve(t.body, depth + 1))
        r.setdefault("defined", base)
        return r

    def cpp_type(self, r):
        k = r["kind"]
        if k == "int":
            return "long"
        if k == "real":
            return "double"
        if k in ("string", "binary"):
            return "const char*"
        if k == "bool":
            return "bool"
        if k == "logical":
            return "RoseLogical"
        if k == "enum":
            return f"stp_{r['name']}"
        if k == "entity":
            return f"stp_{r['name']}*" if r["name"] else "RoseObject*"
        if k == "select":
            return f"stp_{r['name']}"
        if k == "agg":
            return self.agg_class(r) + "*"
        return "RoseValue"

    def agg_class(self, r):
        prefix = {"LIST": "ListOf", "SET": "SetOf", "BAG": "BagOf", "ARRAY": "ArrayOf"}[r["agg"]]
        e = r["elem"]
        k = e["kind"]
        if k == "real":
            return "ListOfDouble"
        if k == "int":
            return "ListOfInteger"
        if k == "string":
            return "ListOfString"
        if k == "entity":
            inner = f"stp_{e['name']}" if e["name"] else "RoseObject"
            if inner == "RoseObject":
                return "RosePtrSet" if r["agg"] == "SET" else "RosePtrList"
            name = prefix + inner
            self.aliases[name] = f"RoseObjectList<{inner}>"
            return name
        if k == "select":
            name = prefix + f"stp_{e['name']}"
            self.aliases[name] = f"RoseSelectList<stp_{e['name']}>"
            return name
        if k == "agg":
            inner = self.agg_class(e)
            name = prefix + inner
            self.aliases[name] = f"RoseNestedList<{inner}>"
            return name
        return "RoseAggregate"

    # ---- attribute closure ---------------------------------------------
    def closure(self, name, seen=None):
        """Entities in internal-mapping order (supertypes first, each once)."""
        seen = [] if seen is None else seen
        e = self.s.entities[name]
        for st in e.supertypes:
            if st in self.s.entities:
                self.closure(st, seen)
        if name not in seen:
            seen.append(name)
        return seen

    def accessors_for(self, names, inherited):
        """(owner, attr index, attr name, type text, method name) for attributes of `names` not in `inherited`."""
        out, used = [], {}
        for owner in inherited:
            for a, _ in self.s.entities[owner].attributes:
                used[ident(a)] = owner
        for owner in names:
            if owner in inherited:
                continue
            for i, (a, t) in enumerate(self.s.entities[owner].attributes):
                method = ident(a)
                if method in used and used[method] != owner:
                    method = f"{owner}_{a}"
                used[method] = owner
                out.append((owner, i, a, t, method))
        return out

    # ---- emitters -------------------------------------------------------
    def accessor_decls(self, acc):
        lines = []
        for owner, i, a, t, method in acc:
            ct = self.cpp_type(self.resolve(t))
            lines.append(f"    {ct} {method}() const;")
            param = f"const {ct}&" if ct.startswith("stp_") and not ct.endswith("*") and self.resolve(t)["kind"] == "select" else ct
            lines.append(f"    void {method}({param} v);")
        return lines

    def accessor_defs(self, cls, acc):
        out = []
        for owner, i, a, t, method in acc:
            r = self.resolve(t)
            ct = self.cpp_type(r)
            e = self.entity_index[owner]
            k = r["kind"]
            sig_get = f"{ct} {cls}::{method}() const"
            if k == "int":
                g, s = f"return rose_gen::getInteger(this, {e}, {i});", f"rose_gen::setInteger(this, {e}, {i}, v);"
            elif k == "real":
                g, s = f"return rose_gen::getReal(this, {e}, {i});", f"rose_gen::setReal(this, {e}, {i}, v);"
            elif k in ("string", "binary"):
                g, s = f"return rose_gen::getString(this, {e}, {i});", f"rose_gen::setString(this, {e}, {i}, v);"
            elif k == "bool":
                g, s = f"return rose_gen::getLogical(this, {e}, {i}) == RoseLogical::True;", f"rose_gen::setLogical(this, {e}, {i}, v ? RoseLogical::True : RoseLogical::False);"
            elif k == "logical":
                g, s = f"return rose_gen::getLogical(this, {e}, {i});", f"rose_gen::setLogical(this, {e}, {i}, v);"
            elif k == "enum":
                ti = self.type_index[r["name"]]
                g = f"return static_cast<{ct}>(rose_gen::getEnum(this, {e}, {i}, {ti}));"
                s = f"rose_gen::setEnum(this, {e}, {i}, {ti}, static_cast<int>(v));"
            elif k == "entity":
                base = "RoseObject" if not r["name"] else f"stp_{r['name']}"
                g = f"return rose_cast<{base}>(rose_gen::getObject(this, {e}, {i}));" if r["name"] else f"return rose_gen::getObject(this, {e}, {i});"
                s = f"rose_gen::setObject(this, {e}, {i}, v);"
            elif k == "select":
                g, s = f"return {ct}(rose_gen::getValue(this, {e}, {i}));", f"rose_gen::setValue(this, {e}, {i}, v.value());"
            elif k == "agg":
                g = f"return static_cast<{ct}>(rose_gen::getAggregate(this, {e}, {i}));"
                s = f"rose_gen::setAggregate(this, {e}, {i}, v);"
            else:
                g, s = f"return rose_gen::getValue(this, {e}, {i});", f"rose_gen::setValue(this, {e}, {i}, v);"
            param = f"const {ct}&" if k == "select" else ct
            out.append(f"{sig_get} {{ {g} }}")
            out.append(f"void {cls}::{method}({param} v) {{ {s} }}")
        return out

    def select_member_code(self, sel):
        decls, defs = [], []
        cls = f"stp_{sel}"
        for m in self.s.types[sel].body:
            if m in self.s.entities:
                decls += [f"    bool is_{m}() const;", f"    stp_{m}* _{m}() const;", f"    void _{m}(stp_{m}* v);"]
                defs += [f"bool {cls}::is_{m}() const {{ return holdsObject(stp_{m}::type()); }}",
                         f"stp_{m}* {cls}::_{m}() const {{ return rose_cast<stp_{m}>(object()); }}",
                         f"void {cls}::_{m}(stp_{m}* v) {{ setValue(RoseValue::ref(v)); }}"]
                continue
            t = self.s.types.get(m)
            if t is None:  # entity outside our schema: late-bound
                decls += [f"    bool is_{m}() const;", f"    RoseObject* _{m}() const;", f"    void _{m}(RoseObject* v);"]
                defs += [f"bool {cls}::is_{m}() const {{ return object() && object()->isa(\"{m}\"); }}",
                         f"RoseObject* {cls}::_{m}() const {{ return is_{m}() ? object() : nullptr; }}",
                         f"void {cls}::_{m}(RoseObject* v) {{ setValue(RoseValue::ref(v)); }}"]
                continue
            ti = self.type_index[m]
            if t.kind == "select":
                decls += [f"    bool is_{m}() const;", f"    stp_{m} _{m}() const;", f"    void _{m}(const stp_{m}& v);"]
                defs += [f"bool {cls}::is_{m}() const {{ return holdsSelect({ti}); }}",
                         f"stp_{m} {cls}::_{m}() const {{ return stp_{m}(m_value); }}",
                         f"void {cls}::_{m}(const stp_{m}& v) {{ setValue(v.value()); }}"]
                continue
            decls.append(f"    bool is_{m}() const;")
            defs.append(f"bool {cls}::is_{m}() const {{ return holdsTyped({ti}); }}")
            r = self.resolve(m)
            k = r["kind"]
            conv = {"real": ("double", "double x = 0; m_value.payload().asReal(x); return x;", "RoseValue::real(v)"),
                    "int": ("long", "int64_t x = 0; m_value.payload().asInteger(x); return long(x);", "RoseValue::integer(v)"),
                    "string": ("const char*", "return m_value.payload().asString();", "RoseValue::string(v)"),
                    "bool": ("bool", "return m_value.payload().kind == RoseValueKind::Logical && m_value.payload().i == 1;", "RoseValue::boolean(v)"),
                    "logical": ("RoseLogical", "return m_value.payload().kind == RoseValueKind::Logical ? RoseLogical(m_value.payload().i) : RoseLogical::Unset;", "RoseValue::logical(v)")}
            if k in conv:
                ct, g, s = conv[k]
                decls += [f"    {ct} _{m}() const;", f"    void _{m}({ct} v);"]
                defs += [f"{ct} {cls}::_{m}() const {{ if (!is_{m}()) return {{}}; {g} }}",
                         f"void {cls}::_{m}({ct} v) {{ setTyped({ti}, {s}); }}"]
            elif k == "agg":
                decls += [f"    RoseAggregate* _{m}() const;", f"    void _{m}(RoseAggregate* v);"]
                defs += [f"RoseAggregate* {cls}::_{m}() const {{ return is_{m}() && m_value.payload().kind == RoseValueKind::Aggregate ? m_value.payload().agg : nullptr; }}",
                         f"void {cls}::_{m}(RoseAggregate* v) {{ setTyped({ti}, RoseValue::aggregate(v)); }}"]
        return decls, defs

    def emit(self, outdir):
        h, c, t = [], [], []
        h += ["// Generated from step_merged_cad_schema.exs by generate_classes.py. Do not edit.",
              "#pragma once", "#include \"step_toolkit/RoseAggregate.h\"", "#include \"step_toolkit/RoseObject.h\"",
              "#include \"step_toolkit/RoseSelect.h\"", "", "class RoseDesign;", ""]
        for n in self.entity_names:
            h.append(f"class stp_{n};")
        for n in self.complex_names:
            h.append(f"class stp_{n};")
        for n in self.type_names:
            if self.s.types[n].kind == "select":
                h.append(f"class stp_{n};")
        h.append("")
        for n in self.type_names:
            ty = self.s.types[n]
            if ty.kind != "enum":
                continue
            items = ", ".join(f"{ident(i)} = {k}" for k, i in enumerate(ty.body))
            h.append(f"enum class stp_{n} : int {{ {items}, _unset = -1 }};")
        h.append("")
        # Aggregate aliases need the element classes declared only.
        body_h = []
        for n in self.type_names:
            if self.s.types[n].kind != "select":
                continue
            decls, defs = self.select_member_code(n)
            body_h += [f"class stp_{n} : public RoseSelect {{", "public:", "    using RoseSelect::RoseSelect;",
                       "    static const RoseTypeInfo* type();"] + decls + ["};", ""]
            c.append(f"const RoseTypeInfo* stp_{n}::type() {{ return RoseSchema::merged().typeInfo({self.type_index[n]}); }}")
            c += defs
        # entity classes in supertype order
        done = set()
        order = []

        def visit(n):
            if n in done:
                return
            done.add(n)
            for st in self.s.entities[n].supertypes:
                if st in self.s.entities:
                    visit(st)
            order.append(n)
        for n in self.entity_names:
            visit(n)
        for n in order:
            e = self.s.entities[n]
            first = next((s for s in e.supertypes if s in self.s.entities), None)
            base = f"stp_{first}" if first else "RoseObject"
            inherited = self.closure(first) if first else []
            acc = self.accessors_for(self.closure(n), inherited)
            idx = self.entity_index[n]
            body_h += [f"class stp_{n} : public {base} {{", "public:",
                       "    static const RoseEntityType* type();",
                       f"    static stp_{n}* create(RoseDesign* design = nullptr);"] + self.accessor_decls(acc) + [
                       "protected:", f"    stp_{n}() = default;", "};", ""]
            c.append(f"const RoseEntityType* stp_{n}::type() {{ return RoseSchema::merged().entity({idx}); }}")
            c.append(f"stp_{n}* stp_{n}::create(RoseDesign* d) {{ return static_cast<stp_{n}*>(rose_gen::create(type(), d)); }}")
            c += self.accessor_defs(f"stp_{n}", acc)
        for k, n in enumerate(self.complex_names):
            names = []
            for p in self.s.complex[n]:
                for q in self.closure(p):
                    if q not in names:
                        names.append(q)
            acc = self.accessors_for(sorted(names), [])
            body_h += [f"class stp_{n} : public RoseObject {{", "public:",
                       "    static const RoseEntityType* type();",
                       f"    static stp_{n}* create(RoseDesign* design = nullptr);"] + self.accessor_decls(acc) + [
                       "protected:", f"    stp_{n}() = default;", "};", ""]
            c.append(f"const RoseEntityType* stp_{n}::type() {{ return RoseSchema::merged().complexType({k}); }}")
            c.append(f"stp_{n}* stp_{n}::create(RoseDesign* d) {{ return static_cast<stp_{n}*>(rose_gen::create(type(), d)); }}")
            c += self.accessor_defs(f"stp_{n}", acc)
        for name, target in self.aliases.items():  # inner aggregates were registered first
            if name not in ("ListOfListOfDouble", "ListOfListOfInteger"):
                h.append(f"using {name} = {target};")
        h.append("")
        h += body_h
        open(os.path.join(outdir, "stp_schema.h"), "w").write("\n".join(h) + "\n")
        c = ["// Generated by generate_classes.py. Do not edit.", "#include \"step_toolkit/stp_schema.h\"",
             "#include \"step_toolkit/RoseDesign.h\"", "#include \"RoseGenerated.h\"", ""] + c
        open(os.path.join(outdir, "stp_schema_classes.cpp"), "w").write("\n".join(c) + "\n")
        # tables
        t += ["// Generated by generate_classes.py. Do not edit.", "#include \"step_toolkit/RoseSchema.h\"", "",
              "namespace {", "const RoseSchemaTables::Attr kAttrs[] = {"]
        ents, pos = [], 0
        for n in self.entity_names:
            e = self.s.entities[n]
            for a, ty in e.attributes:
                t.append(f"    {{\"{a}\", \"{ty}\"}},")
            redeclared = "; ".join(f"{a} : {ty} @ {' '.join(p)}" for a, ty, p in e.redeclared)
            bounds = "; ".join(f"{a} : " + ", ".join(f"{p} {k}" for p, k in b) for a, b in e.bounds)
            required = "; ".join(f"{a} : {' '.join(p)}" for a, p in e.required)
            ents.append(f"    {{\"{n}\", {'true' if e.abstract else 'false'}, \"{','.join(e.supertypes)}\", {pos}, {len(e.attributes)}, \"{','.join(e.derived)}\", \"{redeclared}\", \"{bounds}\", \"{required}\"}},")
            pos += len(e.attributes)
        t.append("    {nullptr, nullptr}};")
        t.append("const RoseSchemaTables::Entity kEntities[] = {")
        t += ents
        t.append("};")
        t.append("const RoseSchemaTables::Type kTypes[] = {")
        for n in self.type_names:
            ty = self.s.types[n]
            kind = {"defined": "D", "select": "S", "enum": "E"}[ty.kind]
            body = ty.body if ty.kind == "defined" else ",".join(ty.body)
            t.append(f"    {{\"{n}\", '{kind}', \"{body}\"}},")
        t.append("};")
        t.append("const RoseSchemaTables::Complex kComplex[] = {")
        for n in self.complex_names:
            t.append(f"    {{\"{n}\", \"{','.join(self.s.complex[n])}\"}},")
        t.append("};")
        t.append("const char* const kProtocolEntities[] = {")
        for n in self.protocol_entities:
            t.append(f"    \"{n}\",")
        t.append("};")
        t.append("const char* const kProtocolSupertypes[] = {")
        for n in self.protocol_entities:
            t.append(f"    \"{' '.join(self.protocol_supertypes.get(n, []))}\",")
        t.append("};")
        t.append("}  // namespace")
        t.append("")
        t.append("const RoseSchemaTables& rose_merged_schema_tables() {")
        t.append(f"    static const RoseSchemaTables tables{{kEntities, {len(self.entity_names)}, kAttrs, kTypes, {len(self.type_names)}, kComplex, {len(self.complex_names)}, kProtocolEntities, kProtocolSupertypes, {len(self.protocol_entities)}}};")
        t.append("    return tables;")
        t.append("}")
        open(os.path.join(outdir, "stp_schema_tables.cpp"), "w").write("\n".join(t) + "\n")


def main(schema_path, outdir):
    os.makedirs(outdir, exist_ok=True)
    gen = Gen(ex.parse_exs(schema_path))
    # Sorted, so the toolkit finds a name by binary search.
    names = os.path.join(os.path.dirname(schema_path), "protocol_entities.txt")
    gen.protocol_entities = sorted(l.strip() for l in open(names) if l.strip() and not l.startswith("#"))
    supers = os.path.join(os.path.dirname(schema_path), "protocol_supertypes.txt")
    gen.protocol_supertypes = {l.split()[0]: l.split()[1:] for l in open(supers) if l.strip() and not l.startswith("#")}
    gen.emit(outdir)


if __name__ == "__main__":
    main(*sys.argv[1:3])
