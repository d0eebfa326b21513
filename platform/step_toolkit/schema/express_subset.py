"""Reading long-form EXPRESS and our compact schema description (.exs).

The compact form keeps one declaration per line:
  TYPE <name> = <underlying type>;
  TYPE <name> = SELECT (<member>, ...);
  TYPE <name> = ENUMERATION (<item>, ...);
  ENTITY <name> [: <supertype>, ...] [ABSTRACT] (<attr> : <type>; ...) [DERIVED (<entity>.<attr>, ...)]
         [REDECLARED (<entity>.<attr> : <type> @ <protocol> ...; ...)]
         [BOUNDS (<attr> : <protocol> <lower>, ...; ...)]
         [REQUIRED (<attr> : <protocol> ...; ...)];
  COMPLEX <name> = (<partial entity>, ...);
Blank lines and lines starting with '#' are ignored. REDECLARED: inherited
attributes whose type this entity narrows, and the protocols narrowing it so
(an attribute may be narrowed differently by others). BOUNDS: an own
aggregate attribute whose lower bound differs between the protocols that
declare it, with the bound each of them gives. REQUIRED: an own attribute
that some of the protocols declaring it make OPTIONAL and others do not, with
the protocols requiring it. A protocol is named by its
long form's file name up to the first '_', as ap214e3.
"""
import re

_COMMENT_LINE = re.compile(r"--[^\n]*")
_COMMENT_BLOCK = re.compile(r"\(\*.*?\*\)", re.S)


def _strip_comments(text):
    return _COMMENT_LINE.sub("", _COMMENT_BLOCK.sub("", text))


_KEYWORDS = re.compile(r"\b(list|set|bag|array|of|optional|unique|real|integer|string|boolean|logical|number|binary|fixed)\b")


def _norm(text):
    text = re.sub(r"\s+", " ", text).strip().lower()
    text = _KEYWORDS.sub(lambda m: m.group(1).upper(), text)
    text = re.sub(r"\s*:\s*", ":", text)
    text = re.sub(r"\[\s*", "[", text)
    text = re.sub(r"\s*\]", "]", text)
    return text


class Entity:
    def __init__(self, name):
        self.name = name
        self.supertypes = []
        self.abstract = False
        self.attributes = []   # (name, type text)
        self.derived = []      # "entity.attr" of inherited attributes redeclared as DERIVE
        # ("entity.attr", type text[, protocols]) of inherited attributes given a narrower type
        self.redeclared = []
        self.bounds = []       # (attr, [(protocol, lower bound)])
        self.required = []     # (attr, [protocol]): where protocols differ on OPTIONAL


class Type:
    def __init__(self, name, kind, body):
        self.name = name
        self.kind = kind       # "select", "enum" or "defined"
        self.body = body       # list of names, or the underlying type text


class Schema:
    def __init__(self):
        self.entities = {}
        self.types = {}
        self.complex = {}      # name -> [partial entity names]


def parse_express(path):
    text = _strip_comments(open(path, encoding="latin-1").read())
    schema = Schema()
    for m in re.finditer(r"\bTYPE\s+(\w+)\s*=\s*(.*?)END_TYPE\s*;", text, re.S | re.I):
        name, body = m.group(1).lower(), m.group(2)
        body = re.split(r"\bWHERE\b", body, flags=re.I)[0]
        sel = re.match(r"\s*(?:EXTENSIBLE\s+)?(?:GENERIC_ENTITY\s+)?SELECT\b(.*)", body, re.S | re.I)
        enum = re.match(r"\s*(?:EXTENSIBLE\s+)?ENUMERATION\b(.*)", body, re.S | re.I)
        if sel or enum:
            rest = (sel or enum).group(1)
            inner = re.search(r"\((.*?)\)", rest, re.S)
            items = [w.strip().lower() for w in inner.group(1).split(",")] if inner else []
            based = re.search(r"BASED_ON\s+(\w+)", rest, re.I)
            t = Type(name, "select" if sel else "enum", [i for i in items if i])
            t.based_on = based.group(1).lower() if based else None
            schema.types[name] = t
        else:
            schema.types[name] = Type(name, "defined", _norm(body.rstrip().rstrip(";")))
    for m in re.finditer(r"\bENTITY\s+(\w+)(.*?)END_ENTITY\s*;", text, re.S | re.I):
        e = Entity(m.group(1).lower())
        body = m.group(2)
        head, _, rest = body.partition(";")
        e.abstract = bool(re.search(r"\bABSTRACT\b", head, re.I)) and not re.search(r"ABSTRACT\s+SUPERTYPE\s+OF", head, re.I) \
            or bool(re.search(r"\bABSTRACT\s+SUPERTYPE\b", head, re.I))
        sub = re.search(r"SUBTYPE\s+OF\s*\(([^)]*)\)", head, re.I)
        if sub:
            e.supertypes = [s.strip().lower() for s in sub.group(1).split(",")]
        # A section keyword starts a statement; UNIQUE also qualifies a list's elements.
        sections = re.split(r"(?:^|;)\s*\b(DERIVE|INVERSE|UNIQUE|WHERE)\b", rest, flags=re.I)
        explicit = sections[0]
        for stmt in explicit.split(";"):
            stmt = stmt.strip()
            if not stmt:
                continue
            redeclared = re.match(r"SELF\\(\w+)\.(\w+)\s*:\s*(.*)$", stmt, re.S | re.I)
            if redeclared:
                e.redeclared.append((f"{redeclared.group(1).lower()}.{redeclared.group(2).lower()}",
                                     _norm(redeclared.group(3))))
                continue
            if stmt.upper().startswith("SELF\\"):
                continue  # renamed
            names, _, typ = stmt.partition(":")
            for n in names.split(","):
                e.attributes.append((n.strip().lower(), _norm(typ)))
        for i in range(1, len(sections) - 1, 2):
            if sections[i].upper() == "DERIVE":
                for dm in re.finditer(r"SELF\\(\w+)\.(\w+)", sections[i + 1], re.I):
                    e.derived.append(f"{dm.group(1).lower()}.{dm.group(2).lower()}")
        schema.entities[e.name] = e
    return schema


def parse_exs(path):
    schema = Schema()
    for line in open(path, encoding="utf-8"):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        m = re.match(r"TYPE (\w+) = SELECT \((.*)\);$", line)
        if m:
            schema.types[m.group(1)] = Type(m.group(1), "select", [s.strip() for s in m.group(2).split(",")])
            continue
        m = re.match(r"TYPE (\w+) = ENUMERATION \((.*)\);$", line)
        if m:
            schema.types[m.group(1)] = Type(m.group(1), "enum", [s.strip() for s in m.group(2).split(",")])
            continue
        m = re.match(r"TYPE (\w+) = (.*);$", line)
        if m:
            schema.types[m.group(1)] = Type(m.group(1), "defined", m.group(2))
            continue
        m = re.match(r"COMPLEX (\w+) = \((.*)\);$", line)
        if m:
            schema.complex[m.group(1)] = [s.strip() for s in m.group(2).split(",")]
            continue
        m = re.match(r"ENTITY (\w+)(?: : ([\w, ]+?))?( ABSTRACT)? \((.*?)\)(?: DERIVED \(([^)]*)\))?"
                     r"(?: REDECLARED \(([^)]*)\))?(?: BOUNDS \(([^)]*)\))?(?: REQUIRED \(([^)]*)\))?;$", line)
        if not m:
            raise ValueError(f"{path}: cannot read line: {line}")
        e = Entity(m.group(1))
        e.supertypes = [s.strip() for s in m.group(2).split(",")] if m.group(2) else []
        e.abstract = bool(m.group(3))
        for a in filter(None, (s.strip() for s in m.group(4).split(";"))):
            n, _, t = a.partition(" : ")
            e.attributes.append((n, t))
        e.derived = [s.strip() for s in m.group(5).split(",")] if m.group(5) else []
        for r in filter(None, (s.strip() for s in (m.group(6) or "").split(";"))):
            n, _, t = r.partition(" : ")
            t, _, protocols = t.partition(" @ ")
            e.redeclared.append((n, t, protocols.split()))
        for b in filter(None, (s.strip() for s in (m.group(7) or "").split(";"))):
            n, _, rest = b.partition(" : ")
            e.bounds.append((n, [(p, int(k)) for p, k in (x.split() for x in rest.split(", "))]))
        for r in filter(None, (s.strip() for s in (m.group(8) or "").split(";"))):
            n, _, protocols = r.partition(" : ")
            e.required.append((n, protocols.split()))
        schema.entities[e.name] = e
    return schema


def lower_bound(text):
    """The lower bound of a LIST, SET or BAG type text; None for other types."""
    m = re.match(r"(?:OPTIONAL )?(?:LIST|SET|BAG) \[(\d+):", text)
    return int(m.group(1)) if m else None


def format_entity(e):
    line = f"ENTITY {e.name}"
    if e.supertypes:
        line += " : " + ", ".join(e.supertypes)
    if e.abstract:
        line += " ABSTRACT"
    line += " (" + "; ".join(f"{n} : {t}" for n, t in e.attributes) + ")"
    if e.derived:
        line += " DERIVED (" + ", ".join(e.derived) + ")"
    if e.redeclared:
        line += " REDECLARED (" + "; ".join(f"{n} : {t} @ {' '.join(p)}" for n, t, p in e.redeclared) + ")"
    if e.bounds:
        line += " BOUNDS (" + "; ".join(f"{n} : " + ", ".join(f"{p} {k}" for p, k in b) for n, b in e.bounds) + ")"
    if e.required:
        line += " REQUIRED (" + "; ".join(f"{n} : {' '.join(p)}" for n, p in e.required) + ")"
    return line + ";"


def format_type(t):
    if t.kind == "select":
        return f"TYPE {t.name} = SELECT ({', '.join(t.body)});"
    if t.kind == "enum":
        return f"TYPE {t.name} = ENUMERATION ({', '.join(t.body)});"
    return f"TYPE {t.name} = {t.body};"
