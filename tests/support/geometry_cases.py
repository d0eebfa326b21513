"""Geometry cases: small STEP parts over the space the geometry rules meet, each
with figures computed here from the geometry itself (closed forms or a fine
Simpson integral), so that no reader's code judges its own reading.

A case is a dict of parameters (its dimensions); `write_case` writes its STEP
file and returns the exact figures; `judge` runs the translator over it and
sorts it as matched (every output reads as the exact figures within the
file's uncertainty), named (it does not, but a WARNING in both the text and
the XML log of a program says what was not kept) or silent.

Solids are bands on a surface turned about the z axis (or extruded along it)
between two heights, capped by planes: the solid is the region between the
axis and the band, so its volume is |integral of pi x^2 dz| over the band's
profile and its area the band's plus the caps'. Curves are single curves in
a GEOMETRIC_CURVE_SET, judged by their length and by points on them.
Lengths are in mm here; the files hold them in their own unit.
"""
import itertools
import math
import os
import random
import re
import subprocess
import tempfile

UNITS = {  # name: (mm per unit, entities of the length unit; #9 is the unit)
    "mm": (1.0, ["#9=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.));"]),
    "metre": (1000.0, ["#9=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT($,.METRE.));"]),
    "inch": (25.4, ["#90=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.));",
                    "#91=DIMENSIONAL_EXPONENTS(1.,0.,0.,0.,0.,0.,0.);",
                    "#92=LENGTH_MEASURE_WITH_UNIT(LENGTH_MEASURE(25.4),#90);",
                    "#9=(CONVERSION_BASED_UNIT('INCH',#92)LENGTH_UNIT()NAMED_UNIT(#91));"]),
}
PLACEMENTS_MM = [0.0, 1e3, 1e6]
UNCERTAINTIES = [1e-9, 1e-6, 1e-3, 0.1]  # of the file's unit
FORMS = ["203", "214", "242"]
OFFSETS = [0.0, 1.0, -1.0]  # of the offset distance D_MM
D_MM = 3.0
CURVE_LENGTHS_MM = [0.0, 1e-6, 1e-4, 1e-2, 1.0]
SAGITTAS = [0.5, 2.0, 8.0]  # of the file's uncertainty


def number(x):
    s = "%.17G" % x
    if float("%.15G" % x) == x:
        s = "%.15G" % x
    if "E" in s:
        mantissa, exponent = s.split("E")
        if "." not in mantissa:
            mantissa += "."
        return mantissa + "E" + exponent
    return s if "." in s else s + "."


# --- profiles in the (x, z) plane: point, derivative and the surface's normal ------------------------------


class Profile:
    """A band's basis: P(t), P'(t), the normal (x, z) of the surface at P(t),
    the entities of the basis surface, and the curve through the band's seam."""

    def point(self, t):
        raise NotImplementedError

    def derivative(self, t):
        h = 1e-6 * max(1.0, abs(t))
        a, b = self.point(t - h), self.point(t + h)
        return ((b[0] - a[0]) / (2 * h), (b[1] - a[1]) / (2 * h))

    def normal(self, t):
        # Of a surface of revolution about +z: d/du x d/dv at u = 0 is
        # x (z', -x'), so the normal turns with the side of the axis.
        x, _ = self.point(t)
        dx, dz = self.derivative(t)
        length = math.hypot(dx, dz)
        s = 1.0 if x > 0 else -1.0
        return (s * dz / length, -s * dx / length)

    def offset_point(self, t, d):
        x, z = self.point(t)
        nx, nz = self.normal(t)
        return (x + d * nx, z + d * nz)


class Revolved(Profile):
    """A curve turned about the axis by SURFACE_OF_REVOLUTION."""

    def surface(self, w):
        curve = self.curve(w, 0.0)
        return w.add("SURFACE_OF_REVOLUTION('',%s,%s)" % (curve, w.axis1()))


class LineProfile(Revolved):
    def __init__(self, x0, slope):
        n = math.hypot(slope, 1.0)
        self.x0, self.ux, self.uz = x0, slope / n, 1.0 / n

    def point(self, t):
        return (self.x0 + self.ux * t, self.uz * t)

    def derivative(self, t):
        return (self.ux, self.uz)

    def curve(self, w, d, t1=0.0):
        # The offset of a line (off the axis) is the parallel line.
        nx, nz = self.normal(t1)
        x, z = self.point(t1)
        return w.add("LINE('',%s,%s)" % (w.point(x + d * nx, 0, z + d * nz), w.vector(self.ux, 0, self.uz)))


class CircleProfile(Revolved):
    def __init__(self, x0, radius, x_semi=None):
        self.x0, self.a, self.b = x0, radius if x_semi is None else x_semi, radius

    def point(self, t):
        return (self.x0 + self.a * math.cos(t), self.b * math.sin(t))

    def derivative(self, t):
        return (-self.a * math.sin(t), self.b * math.cos(t))

    def curve(self, w, d, t1=0.0):
        # Offsets of a circle are concentric circles, on the band's side of the axis.
        side = 1.0 if self.point(t1)[0] > 0 else -1.0
        frame = w.placement(self.x0, 0, 0, (0, -1, 0), (1, 0, 0))
        if self.a == self.b:
            return w.add("CIRCLE('',%s,%s)" % (frame, w.length(self.a + d * side)))
        assert d == 0.0
        return w.add("ELLIPSE('',%s,%s,%s)" % (frame, w.length(self.a), w.length(self.b)))


class BSplineProfile(Revolved):
    """A cubic with clamped uniform knots in the plane y = 0."""

    def __init__(self, points):
        self.points = points
        n = len(points)
        self.knots = [0.0] * 4 + [float(i) for i in range(1, n - 3)] + [float(n - 3)] * 4
        self.end = float(n - 3)

    def point(self, t):
        # Just outside its range the end polynomial goes on, for the derivatives there.
        k, p = self.knots, 3
        span = max([i for i in range(p, len(self.points)) if k[i] <= t] or [p])
        d = [list(self.points[j + span - p]) for j in range(p + 1)]
        for r in range(1, p + 1):
            for j in range(p, r - 1, -1):
                i = j + span - p
                alpha = (t - k[i]) / (k[i + p - r + 1] - k[i])
                d[j] = [(1 - alpha) * d[j - 1][c] + alpha * d[j][c] for c in range(2)]
        return tuple(d[p])

    def curve(self, w, d, t1=0.0):
        assert d == 0.0
        points = ",".join(w.point(x, 0, z) for x, z in self.points)
        knots, mults = [], []
        for k in self.knots:
            if knots and knots[-1] == k:
                mults[-1] += 1
            else:
                knots.append(k)
                mults.append(1)
        return w.add("B_SPLINE_CURVE_WITH_KNOTS('',3,(%s),.UNSPECIFIED.,.F.,.F.,(%s),(%s),.UNSPECIFIED.)" %
                     (points, ",".join(str(m) for m in mults), ",".join(number(k) for k in knots)))


class Analytic(Profile):
    """Elementary surfaces, whose normal points away from the axis (or the
    torus's tube centre) whatever their parameters run."""


class Cylinder(Analytic):
    def __init__(self, radius):
        self.r = radius

    def point(self, t):
        return (self.r, t)

    def normal(self, t):
        return (1.0, 0.0)

    def surface(self, w):
        return w.add("CYLINDRICAL_SURFACE('',%s,%s)" % (w.placement(0, 0, 0), w.length(self.r)))

    def curve(self, w, d, t1=0.0):
        return w.add("LINE('',%s,%s)" % (w.point(self.r + d, 0, 0), w.vector(0, 0, 1)))


class Cone(Analytic):
    def __init__(self, radius, angle):
        self.r, self.angle = radius, angle

    def point(self, t):
        return (self.r + t * math.tan(self.angle), t)

    def normal(self, t):
        return (math.cos(self.angle), -math.sin(self.angle))

    def apex(self):
        return -self.r / math.tan(self.angle)

    def surface(self, w):
        return w.add("CONICAL_SURFACE('',%s,%s,%s)" % (w.placement(0, 0, 0), w.length(self.r), number(self.angle)))

    def curve(self, w, d, t1=0.0):
        x, z = self.offset_point(t1, d)
        return w.add("LINE('',%s,%s)" % (w.point(x, 0, z), w.vector(math.sin(self.angle), 0, math.cos(self.angle))))


class Sphere(Analytic):
    def __init__(self, radius):
        self.r = radius

    def point(self, t):
        return (self.r * math.cos(t), self.r * math.sin(t))

    def normal(self, t):
        return (math.cos(t), math.sin(t))

    def surface(self, w):
        return w.add("SPHERICAL_SURFACE('',%s,%s)" % (w.placement(0, 0, 0), w.length(self.r)))

    def curve(self, w, d, t1=0.0):
        frame = w.placement(0, 0, 0, (0, -1, 0), (1, 0, 0))
        return w.add("CIRCLE('',%s,%s)" % (frame, w.length(self.r + d)))


class Torus(Analytic):
    def __init__(self, major, minor):
        self.major, self.minor = major, minor

    def point(self, t):
        return (self.major + self.minor * math.cos(t), self.minor * math.sin(t))

    def normal(self, t):
        return (math.cos(t), math.sin(t))

    def surface(self, w):
        return w.add("TOROIDAL_SURFACE('',%s,%s,%s)" %
                     (w.placement(0, 0, 0), w.length(self.major), w.length(self.minor)))

    def curve(self, w, d, t1=0.0):
        frame = w.placement(self.major, 0, 0, (0, -1, 0), (1, 0, 0))
        return w.add("CIRCLE('',%s,%s)" % (frame, w.length(self.minor + d)))


class BSplineCylinder(Cylinder):
    """The exact cylinder as a rational B-spline surface: u the turn
    (degree 2, nine points), v the height from z = -H to H."""

    H = 30.0

    def surface(self, w):
        r, h = self.r, self.H
        s = math.sqrt(0.5)
        ring = [(1, 0, 1), (1, 1, s), (0, 1, 1), (-1, 1, s), (-1, 0, 1), (-1, -1, s), (0, -1, 1), (1, -1, s),
                (1, 0, 1)]
        rows = ",".join("(%s,%s)" % (w.point(r * a, r * b, -h), w.point(r * a, r * b, h)) for a, b, _ in ring)
        weights = ",".join("(%s,%s)" % (number(wt), number(wt)) for _, _, wt in ring)
        return w.add("(BOUNDED_SURFACE()B_SPLINE_SURFACE(2,1,(%s),.UNSPECIFIED.,.F.,.F.,.F.)"
                     "B_SPLINE_SURFACE_WITH_KNOTS((3,2,2,2,3),(2,2),(0.,0.25,0.5,0.75,1.),(0.,1.),.UNSPECIFIED.)"
                     "GEOMETRIC_REPRESENTATION_ITEM()RATIONAL_B_SPLINE_SURFACE((%s))"
                     "REPRESENTATION_ITEM('')SURFACE())" % (rows, weights))


# kind: (profile, bands); a band is (t1, t2, sheet, bounds it takes). Ends on the
# axis take a vertex loop there; offsets are taken where the seam stays exact.
SEAM, TWO_CIRCLES, APEX = "seam", "two_circles", "apex"


def _deg(a, b):
    return math.radians(a), math.radians(b)


SURFACES = {
    "plane": (Cylinder(20.0), [(-15.0, 15.0, "outer", (TWO_CIRCLES,))]),
    "cylinder": (Cylinder(20.0), [(-15.0, 15.0, "outer", (SEAM, TWO_CIRCLES))]),
    "cone": (Cone(20.0, math.radians(20)), [(-15.0, 15.0, "outer", (SEAM, TWO_CIRCLES)),
                                            (Cone(20.0, math.radians(20)).apex(), 15.0, "outer", (APEX,))]),
    "sphere": (Sphere(25.0), [(*_deg(-50, 40), "outer", (SEAM, TWO_CIRCLES)), (*_deg(-50, 90), "outer", (APEX,))]),
    "torus": (Torus(40.0, 12.0), [(*_deg(-70, 60), "outer", (SEAM, TWO_CIRCLES))]),
    "revolved_line_clear": (LineProfile(20.0, 0.3), [(-15.0, 15.0, "outer", (SEAM, TWO_CIRCLES))]),
    "revolved_line_touching": (LineProfile(0.0, 0.5), [(0.0, 30.0, "outer", (APEX,))]),
    "revolved_line_crossing": (LineProfile(10.0, 1.0), [(-40.0, -20.0, "inner", (SEAM, TWO_CIRCLES)),
                                                        (10.0, 30.0, "outer", (SEAM, TWO_CIRCLES))]),
    "revolved_circle_clear": (CircleProfile(40.0, 15.0), [(*_deg(-60, 60), "outer", (SEAM, TWO_CIRCLES))]),
    "revolved_circle_touching": (CircleProfile(20.0, 20.0), [(*_deg(-60, 60), "outer", (SEAM, TWO_CIRCLES)),
                                                             (*_deg(100, 180), "outer", (APEX,))]),
    "revolved_circle_crossing": (CircleProfile(20.0, 46.0), [(*_deg(-60, 60), "outer", (SEAM, TWO_CIRCLES)),
                                                             (*_deg(153, 207), "inner", (SEAM, TWO_CIRCLES))]),
    "revolved_ellipse": (CircleProfile(40.0, 20.0, 12.0), [(*_deg(-60, 60), "outer", (TWO_CIRCLES,))]),
    "revolved_bspline": (BSplineProfile([(30, -20), (38, -10), (25, 0), (35, 10), (28, 20)]),
                         [(0.0, 2.0, "outer", (TWO_CIRCLES,))]),
    "extruded_circle": (Cylinder(20.0), [(-15.0, 15.0, "outer", (TWO_CIRCLES,))]),
    "bspline_surface": (BSplineCylinder(20.0), [(-15.0, 15.0, "outer", (TWO_CIRCLES,))]),
}
# Kinds whose offset is not written as an offset of their own band (their
# caps carry the offset, or their seam would not stay a conic).
NO_OFFSET_SEAM = {"revolved_ellipse", "revolved_bspline"}


# --- the file ---------------------------------------------------------------------------------------------


class Writer:
    """Entities of one file: lengths given in mm, written in the file's unit,
    points moved by the placement."""

    def __init__(self, mm_per_unit, origin_mm):
        self.k, self.origin = mm_per_unit, origin_mm
        self.lines, self.next = [], 100

    def add(self, text):
        self.next += 1
        self.lines.append("#%d=%s;" % (self.next, text))
        return "#%d" % self.next

    def length(self, mm):
        return number(mm / self.k)

    def point(self, x, y, z):
        o = self.origin
        return self.add("CARTESIAN_POINT('',(%s,%s,%s))" % tuple(number((c + o) / self.k) for c in (x, y, z)))

    def direction(self, x, y, z):
        return self.add("DIRECTION('',(%s,%s,%s))" % (number(x), number(y), number(z)))

    def vector(self, x, y, z):
        return self.add("VECTOR('',%s,1.)" % self.direction(x, y, z))

    def placement(self, x, y, z, axis=(0, 0, 1), ref=(1, 0, 0)):
        return self.add("AXIS2_PLACEMENT_3D('',%s,%s,%s)" % (self.point(x, y, z), self.direction(*axis),
                                                            self.direction(*ref)))

    def axis1(self):
        return self.add("AXIS1_PLACEMENT('',%s,%s)" % (self.point(0, 0, 0), self.direction(0, 0, 1)))

    def text(self, unit, uncertainty, item_refs, representation):
        head = ["ISO-10303-21;", "HEADER;", "FILE_DESCRIPTION(('geometry case'),'2;1');",
                "FILE_NAME('case.stp','2026-01-01T00:00:00',(''),(''),'geometry cases','','');",
                "FILE_SCHEMA(('AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }'));", "ENDSEC;", "DATA;",
                "#1=APPLICATION_CONTEXT('automotive design');",
                "#2=APPLICATION_PROTOCOL_DEFINITION('international standard','automotive_design',2001,#1);",
                "#3=PRODUCT_CONTEXT('',#1,'mechanical');", "#4=PRODUCT('case','case','',(#3));",
                "#5=PRODUCT_DEFINITION_FORMATION('1','',#4);",
                "#6=PRODUCT_DEFINITION_CONTEXT('part definition',#1,'design');",
                "#7=PRODUCT_DEFINITION('design','',#5,#6);", "#8=PRODUCT_DEFINITION_SHAPE('','',#7);"]
        head += UNITS[unit][1]
        head += ["#10=(NAMED_UNIT(*)PLANE_ANGLE_UNIT()SI_UNIT($,.RADIAN.));",
                 "#11=(NAMED_UNIT(*)SI_UNIT($,.STERADIAN.)SOLID_ANGLE_UNIT());",
                 "#12=UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(%s),#9,'distance_accuracy_value','');" %
                 number(uncertainty),
                 "#13=(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((#12))"
                 "GLOBAL_UNIT_ASSIGNED_CONTEXT((#9,#10,#11))REPRESENTATION_CONTEXT('',''));",
                 "#14=PRODUCT_RELATED_PRODUCT_CATEGORY('part','',(#4));"]
        shape = self.add("%s('case',(%s),#13)" % (representation, ",".join(item_refs)))
        self.add("SHAPE_DEFINITION_REPRESENTATION(#8,%s)" % shape)
        return "\n".join(head + self.lines + ["ENDSEC;", "END-ISO-10303-21;", ""])


def simpson(f, a, b, steps=4000):
    h = (b - a) / steps
    total = f(a) + f(b)
    for i in range(1, steps):
        total += (4 if i % 2 else 2) * f(a + i * h)
    return total * h / 3


def _band_figures(profile, t1, t2, d):
    def o(t):
        return profile.offset_point(t, d)

    def do(t):
        h = 1e-5 * max(abs(t2 - t1), 1e-9)
        a, b = o(t - h), o(t + h)
        return ((b[0] - a[0]) / (2 * h), (b[1] - a[1]) / (2 * h))

    volume = abs(simpson(lambda t: math.pi * o(t)[0] ** 2 * do(t)[1], t1, t2))
    band = simpson(lambda t: 2 * math.pi * abs(o(t)[0]) * math.hypot(*do(t)), t1, t2)
    return volume, band


def write_solid(case):
    """The STEP text of a solid case and its exact {volume, area} in mm."""
    profile, bands = SURFACES[case["surface"]]
    t1, t2, _, _ = bands[case["band"]]
    bound, d = case["bound"], case["offset"] * D_MM
    k = UNITS[case["unit"]][0]
    w = Writer(k, case["placement"])
    offset_band = d != 0.0 and case["surface"] != "plane"
    dd = d if offset_band else 0.0
    o1, o2 = profile.offset_point(t1, dd), profile.offset_point(t2, dd)
    if case["surface"] == "extruded_circle":
        section = w.add("CIRCLE('',%s,%s)" % (w.placement(0, 0, o1[1]), w.length(profile.r)))
        surface = w.add("SURFACE_OF_LINEAR_EXTRUSION('',%s,%s)" %
                        (section, w.add("VECTOR('',%s,%s)" % (w.direction(0, 0, 1), w.length(o2[1] - o1[1])))))
    else:
        surface = profile.surface(w)
    if offset_band:
        surface = w.add("OFFSET_SURFACE('',%s,%s,.F.)" % (surface, w.length(d)))
    volume, band_area = _band_figures(profile, t1, t2, dd)

    # The band's normal leaves the solid where it points away from the axis.
    tm = (t1 + t2) / 2
    xm = profile.offset_point(tm, dd)[0]
    nx = profile.normal(tm)[0]
    band_sense = ".T." if nx * xm > 0 else ".F."

    ends = []  # (z, radius, x of the vertex, t)
    for (x, z), t in ((o1, t1), (o2, t2)):
        ends.append((z, abs(x), x, t))
    ends.sort()
    area = band_area
    edges, vertices = [], []
    for z, radius, x, t in ends:
        vertex = w.add("VERTEX_POINT('',%s)" % w.point(x, 0, z))
        vertices.append(vertex)
        if radius <= 1e-9:
            edges.append(None)
            continue
        area += math.pi * radius ** 2
        frame = w.placement(0, 0, z)
        edges.append((w.add("EDGE_CURVE('',%s,%s,%s,.T.)" % (vertex, vertex, w.add("CIRCLE('',%s,%s)" %
                                                                                   (frame, w.length(radius))))),
                      frame, z))
    bottom, top = edges
    faces = []

    def oriented(edge, sense):
        return w.add("ORIENTED_EDGE('',*,*,%s,%s)" % (edge, sense))

    def loop_bound(entity, refs, outer=False):
        return w.add("%s('',%s,.T.)" % ("FACE_OUTER_BOUND" if outer else "FACE_BOUND",
                                        w.add("%s('',(%s))" % (entity, ",".join(refs)) if entity == "EDGE_LOOP"
                                              else "VERTEX_LOOP('',%s)" % refs[0])))

    if bound == TWO_CIRCLES:
        bounds = [loop_bound("EDGE_LOOP", [oriented(bottom[0], ".T.")]),
                  loop_bound("EDGE_LOOP", [oriented(top[0], ".F.")])]
    elif bound == APEX:
        apex = 0 if bottom is None else 1
        circle = top if apex == 0 else bottom
        bounds = [loop_bound("EDGE_LOOP", [oriented(circle[0], ".F." if apex == 0 else ".T.")], outer=True),
                  w.add("FACE_BOUND('',%s,.T.)" % w.add("VERTEX_LOOP('',%s)" % vertices[apex]))]
    else:
        # The seam runs from the lower end's vertex to the upper's.
        lower_t = ends[0][3]
        seam_curve = profile.curve(w, dd, t1)
        along = (ends[1][3] - lower_t) > 0
        seam = w.add("EDGE_CURVE('',%s,%s,%s,%s)" % (vertices[0], vertices[1], seam_curve, ".T." if along else ".F."))
        bounds = [loop_bound("EDGE_LOOP", [oriented(bottom[0], ".T."), oriented(seam, ".T."),
                                           oriented(top[0], ".F."), oriented(seam, ".F.")], outer=True)]
    faces.append(w.add("ADVANCED_FACE('band',(%s),%s,%s)" % (",".join(bounds), surface, band_sense)))
    for index, edge in enumerate(edges):
        if edge is None:
            continue
        ref, frame, z = edge
        is_top = index == 1
        plane = w.add("PLANE('',%s)" % frame)
        if case["surface"] == "plane" and d != 0.0:
            # The cap on an offset plane: its basis lies d below (inside) it.
            basis = w.add("PLANE('',%s)" % w.placement(0, 0, z - d if is_top else z + d))
            plane = w.add("OFFSET_SURFACE('',%s,%s,.F.)" % (basis, w.length(d if is_top else -d)))
        cap_bound = loop_bound("EDGE_LOOP", [oriented(ref, ".T." if is_top else ".F.")], outer=True)
        faces.append(w.add("ADVANCED_FACE('%s',(%s),%s,%s)" % ("top" if is_top else "bottom", cap_bound, plane,
                                                              ".T." if is_top else ".F.")))
    shell = w.add("CLOSED_SHELL('',(%s))" % ",".join(faces))
    solid = w.add("MANIFOLD_SOLID_BREP('case',%s)" % shell)
    text = w.text(case["unit"], case["uncertainty"], [solid],
                  "ADVANCED_BREP_SHAPE_REPRESENTATION")
    return text, {"volume": volume, "area": area}


# --- curves -----------------------------------------------------------------------------------------------

CURVES = ["line", "line_by_points", "polyline", "arc", "circle", "ellipse", "bspline", "composite", "shallow_arc"]


def write_curve(case):
    """The STEP text of a curve case and its exact {length, points}: points
    each output curve must pass within the uncertainty, in mm."""
    k = UNITS[case["unit"]][0]
    w = Writer(k, case["placement"])
    kind, length = case["curve"], case["length"]
    points = []
    if kind in ("line", "line_by_points"):
        line = w.add("LINE('',%s,%s)" % (w.point(0, 0, 0), w.vector(1, 0, 0)))
        if kind == "line":
            trims = ("PARAMETER_VALUE(0.)", "PARAMETER_VALUE(%s)" % w.length(length), ".PARAMETER.")
        else:
            trims = (w.point(0, 0, 0), w.point(length, 0, 0), ".CARTESIAN.")
        curve = w.add("TRIMMED_CURVE('',%s,(%s),(%s),.T.,%s)" % (line, trims[0], trims[1], trims[2]))
        points = [(0, 0, 0), (length / 2, 0, 0), (length, 0, 0)]
    elif kind == "polyline":
        a = length / 2
        corners = [(0, 0, 0), (a, 0, 0), (a, a, 0)]
        curve = w.add("POLYLINE('',(%s))" % ",".join(w.point(*p) for p in corners))
        points = corners + [(a / 2, 0, 0), (a, a / 2, 0)]
    elif kind in ("arc", "shallow_arc"):
        if kind == "arc":
            radius, half = length / 2, 1.0  # radians each side
        else:
            chord = 1.0
            s = case["sagitta"] * case["uncertainty"] * k
            radius = (chord * chord / 4 + s * s) / (2 * s)
            half = math.asin(min(1.0, chord / 2 / radius))
        centre_y = -radius
        circle = w.add("CIRCLE('',%s,%s)" % (w.placement(0, centre_y, 0, (0, 0, 1), (0, 1, 0)), w.length(radius)))
        curve = w.add("TRIMMED_CURVE('',%s,(PARAMETER_VALUE(%s)),(PARAMETER_VALUE(%s)),.T.,.PARAMETER.)" %
                      (circle, number(-half), number(half)))
        points = [(radius * math.sin(a), centre_y + radius * math.cos(a), 0) for a in (-half, 0.0, half)]
        length = 2 * half * radius
    elif kind == "circle":
        radius = length / (2 * math.pi)
        curve = w.add("CIRCLE('',%s,%s)" % (w.placement(0, 0, 0), w.length(radius)))
        points = [(radius * math.cos(a), radius * math.sin(a), 0) for a in (0, math.pi / 2, math.pi)]
    elif kind == "ellipse":
        a, b = length / 5.0, length / 10.0  # perimeter a little under the length: measured below
        curve = w.add("ELLIPSE('',%s,%s,%s)" % (w.placement(0, 0, 0), w.length(a), w.length(b)))
        points = [(a, 0, 0), (0, b, 0), (-a, 0, 0)]
        length = simpson(lambda t: math.hypot(a * math.sin(t), b * math.cos(t)), 0, 2 * math.pi)
    elif kind == "bspline":
        s = length / 3.0
        control = [(0, 0, 0), (s, s, 0), (2 * s, -s, 0), (3 * s, 0, 0)]
        curve = w.add("B_SPLINE_CURVE_WITH_KNOTS('',3,(%s),.UNSPECIFIED.,.F.,.F.,(4,4),(0.,1.),.UNSPECIFIED.)" %
                      ",".join(w.point(*p) for p in control))

        def at(t, derivative=False):
            if derivative:
                coef = [-3 * (1 - t) ** 2, 3 * (1 - t) ** 2 - 6 * t * (1 - t), 6 * t * (1 - t) - 3 * t * t, 3 * t * t]
            else:
                coef = [(1 - t) ** 3, 3 * t * (1 - t) ** 2, 3 * t * t * (1 - t), t ** 3]
            return [sum(c * p[i] for c, p in zip(coef, control)) for i in range(3)]

        length = simpson(lambda t: math.hypot(*at(t, True)), 0.0, 1.0)
        points = [tuple(at(t)) for t in (0.0, 0.5, 1.0)]
    elif kind == "composite":
        a = length / 2
        line = w.add("LINE('',%s,%s)" % (w.point(0, 0, 0), w.vector(1, 0, 0)))
        first = w.add("TRIMMED_CURVE('',%s,(PARAMETER_VALUE(0.)),(PARAMETER_VALUE(%s)),.T.,.PARAMETER.)" %
                      (line, w.length(a)))
        radius = a / (math.pi / 2)
        circle = w.add("CIRCLE('',%s,%s)" % (w.placement(a, radius, 0), w.length(radius)))
        second = w.add("TRIMMED_CURVE('',%s,(PARAMETER_VALUE(%s)),(PARAMETER_VALUE(0.)),.T.,.PARAMETER.)" %
                       (circle, number(-math.pi / 2)))
        segments = [w.add("COMPOSITE_CURVE_SEGMENT(.CONTINUOUS.,.T.,%s)" % c) for c in (first, second)]
        curve = w.add("COMPOSITE_CURVE('',(%s),.F.)" % ",".join(segments))
        m = math.radians(-45)
        points = [(0, 0, 0), (a / 2, 0, 0), (a, 0, 0), (a + radius * math.cos(m), radius + radius * math.sin(m), 0),
                  (a + radius, radius, 0)]
    else:
        raise ValueError(kind)
    curve_set = w.add("GEOMETRIC_CURVE_SET('',(%s))" % curve)
    text = w.text(case["unit"], case["uncertainty"], [curve_set], "GEOMETRICALLY_BOUNDED_WIREFRAME_SHAPE_REPRESENTATION")
    o = case["placement"]
    return text, {"length": length, "points": [tuple(c + o for c in p) for p in points]}


# --- the space --------------------------------------------------------------------------------------------


def _sensible(unit, uncertainty):
    # An uncertainty of a millimetre or more swallows the parts' details.
    return uncertainty * UNITS[unit][0] < 1.0


def solid_cases():
    for surface, (_, bands) in SURFACES.items():
        for band, (_, _, sheet, bounds) in enumerate(bands):
            for bound in bounds:
                for offset in OFFSETS:
                    if offset and (bound == APEX or (bound == SEAM and surface in NO_OFFSET_SEAM)):
                        continue
                    for placement, unit, uncertainty in itertools.product(PLACEMENTS_MM, UNITS, UNCERTAINTIES):
                        if _sensible(unit, uncertainty):
                            yield {"family": "solid", "surface": surface, "band": band, "sheet": sheet, "bound": bound,
                                   "offset": offset, "placement": placement, "unit": unit, "uncertainty": uncertainty}


def curve_cases():
    for curve in CURVES:
        lengths = [1.0] if curve == "shallow_arc" else CURVE_LENGTHS_MM
        sagittas = SAGITTAS if curve == "shallow_arc" else [None]
        for length, sagitta in itertools.product(lengths, sagittas):
            for placement, unit, uncertainty in itertools.product(PLACEMENTS_MM, UNITS, UNCERTAINTIES):
                if not _sensible(unit, uncertainty):
                    continue
                if sagitta is not None:
                    depth = sagitta * uncertainty * UNITS[unit][0]
                    if depth > 0.2:
                        continue  # deeper than a fifth of the chord: no longer shallow
                    if 1e-15 * (0.25 / depth) > 0.1 * depth:
                        continue  # a radius whose doubles cannot place the arc to its sagitta
                case = {"family": "curve", "curve": curve, "length": length, "placement": placement, "unit": unit,
                        "uncertainty": uncertainty}
                if sagitta is not None:
                    case["sagitta"] = sagitta
                yield case


def all_cases():
    return list(solid_cases()) + list(curve_cases())


def slice_of(cases, count, seed):
    """A fixed-seed sample that keeps every surface and curve kind."""
    rng = random.Random(seed)
    by_kind = {}
    for case in cases:
        by_kind.setdefault(case.get("surface", case.get("curve")), []).append(case)
    chosen = []
    per_kind = max(1, count // len(by_kind))
    for kind in sorted(by_kind):
        chosen += rng.sample(by_kind[kind], min(per_kind, len(by_kind[kind])))
    return chosen


def read_open_faults(path):
    """Lines "key=value ... # why" of a file: silent cases each names as a
    fault known and not yet mended."""
    faults = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            text, _, why = line.partition("#")
            if text.strip():
                faults.append((dict(kv.split("=", 1) for kv in text.split()), why.strip()))
    return faults


def open_fault(case, faults):
    for keys, why in faults:
        if all(str(case.get(k)) == v for k, v in keys.items()):
            return why
    return None


def describe(case):
    keys = [k for k in ("surface", "band", "sheet", "bound", "offset", "curve", "length", "sagitta", "placement", "unit",
                        "uncertainty") if k in case]
    return " ".join("%s=%s" % (k, case[k]) for k in keys)


def dimensions(case):
    """The dimensions a table is printed for, with the case's value in each."""
    if case["family"] == "solid":
        kind = case["surface"]
        shape = "%s/%s" % (case["sheet"], case["bound"])
        extra = ("offset", {0.0: "none", 1.0: "+d", -1.0: "-d"}[case["offset"]])
    else:
        kind = case["curve"]
        shape = "sagitta %gu" % case["sagitta"] if "sagitta" in case else "length %g mm" % case["length"]
        extra = ("offset", "none")
    return [("kind", kind), ("band or length", shape), extra, ("placement mm", "%g" % case["placement"]),
            ("unit", case["unit"]), ("uncertainty", "%g" % case["uncertainty"])]


# --- judging ----------------------------------------------------------------------------------------------

READING = re.compile(r"solids=(\d+) shells=(\d+) faces=(\d+) valid=(\d) volume=(\S+) area=(\S+)")
EDGE = re.compile(r"edge length=(\S+)(?: first=(\S+) mid=(\S+) last=(\S+))?")


def measure(reader, path, points=(), timeout=120):
    """Open CASCADE's reading of a file, with the distance of each of
    `points` to its edges."""
    args = ["%.17g,%.17g,%.17g" % p for p in points]
    run = subprocess.run([reader, path] + args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=timeout)
    lines = run.stdout.decode("utf-8", "replace").splitlines()
    if run.returncode != 0 or not lines or not READING.match(lines[0]):
        return None
    m = READING.match(lines[0])
    reading = {"solids": int(m.group(1)), "faces": int(m.group(3)), "valid": m.group(4) == "1",
               "volume": float(m.group(5)), "area": float(m.group(6)), "edges": [], "distances": []}
    for line in lines[1:]:
        if line.startswith("point distance="):
            reading["distances"].append(float(line.split("=")[1]))
        e = EDGE.match(line)
        if e:
            pts = [tuple(float(v) for v in g.split(",")) for g in e.groups()[1:] if g]
            reading["edges"].append((float(e.group(1)), pts))
    return reading


def matches(case, exact, reading):
    """Whether a reading is the exact figures within the file's uncertainty."""
    if reading is None:
        return False
    tol = case["uncertainty"] * UNITS[case["unit"]][0]
    if case["family"] == "solid":
        if reading["solids"] != 1 or not reading["valid"]:
            return False
        # Every point of the boundary may move by the uncertainty; the
        # peer's integration of curved faces is good to a few parts in 1e6.
        volume_tol = exact["area"] * tol + 1e-5 * exact["volume"]
        # Faces curved to a radius of 5 mm or more gain or lose at most area/5
        # per mm their boundary moves.
        area_tol = exact["area"] * (1e-5 + tol / 5)
        return abs(reading["volume"] - exact["volume"]) <= volume_tol and abs(reading["area"] - exact["area"]) <= area_tol
    # Coordinates are written to 15 digits.
    tol = max(tol, 1e-14 * (1.0 + abs(case["placement"])))
    edges = reading["edges"]
    total = sum(length for length, _ in edges)
    if abs(total - exact["length"]) > 4 * tol + 1e-7 * exact["length"]:
        return False
    sampled = [p for _, pts in edges for p in pts]
    if exact["length"] > 2 * tol:
        distances = reading["distances"]
        if len(distances) != len(exact["points"]) or any(d > 1.5 * tol for d in distances):
            return False
    # Nothing read lies off the curve's box: a line read without its ends does.
    box_lo = [min(p[i] for p in exact["points"]) - 2 * tol for i in range(3)]
    box_hi = [max(p[i] for p in exact["points"]) + 2 * tol for i in range(3)]
    return all(box_lo[i] <= q[i] <= box_hi[i] for q in sampled for i in range(3))


def same_reading(case, exact, peer, reading):
    """Where the peer misreads the source: whether ours reads as the peer does,
    within what matches() allows against the exact figures."""
    if peer is None or reading is None:
        return peer is None and reading is None
    if case["family"] == "curve":
        return not peer["edges"] and not reading["edges"]
    tol = case["uncertainty"] * UNITS[case["unit"]][0]
    return peer["solids"] == reading["solids"] and peer["valid"] == reading["valid"] and \
        math.isclose(peer["volume"], reading["volume"], rel_tol=1e-5, abs_tol=exact["area"] * tol)


TEXT_NOTICE = re.compile(r"^(WARNING|ERROR)\s*:", re.M)
XML_NOTICE = re.compile(r'severity="(warning|error)"')


def _warned(text_log, xml_log):
    """Whether both logs of a run name a loss: a warning, or an error the run went on after."""
    def has(path, pattern):
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                return pattern.search(f.read()) is not None
        except OSError:
            return False
    return has(text_log, TEXT_NOTICE) and has(xml_log, XML_NOTICE)


def judge(case, programs, reader, work):
    """Runs one case in folder `work`: {'verdict': matched|named|silent, 'forms': {form: verdict}, ...}."""
    writer = write_solid if case["family"] == "solid" else write_curve
    text, exact = writer(case)
    source = os.path.join(work, "case.stp")
    with open(source, "w") as f:
        f.write(text)
    gav = os.path.join(work, "case.gav")
    run = subprocess.run([os.path.join(programs, "STEP2gav"), "-i" + source, "-o" + gav,
                          "-l" + os.path.join(work, "read.log"), "-x" + os.path.join(work, "read.xml")],
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
    read_named = _warned(os.path.join(work, "read.log"), os.path.join(work, "read.xml"))
    points = exact.get("points", ())
    peer = measure(reader, source, points)
    result = {"exact": exact, "peer_matches": matches(case, exact, peer), "forms": {}, "read_exit": run.returncode}
    for form in FORMS:
        out = os.path.join(work, "out%s.stp" % form)
        reading = None
        write_named = False
        if run.returncode == 0:
            logs = (os.path.join(work, "write%s.log" % form), os.path.join(work, "write%s.xml" % form))
            wrote = subprocess.run([os.path.join(programs, "gav2STEP"), "-i" + gav, "-o" + out, "-f" + form,
                                    "-l" + logs[0], "-x" + logs[1]],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
            write_named = _warned(*logs)
            if wrote.returncode == 0:
                reading = measure(reader, out, points)
        # Matched against the exact figures, or against the peer's own
        # reading where the peer misreads the source and ours reads as it.
        ok = matches(case, exact, reading) or (not result["peer_matches"] and same_reading(case, exact, peer, reading))
        if ok:
            verdict = "matched"
        elif read_named or write_named:
            verdict = "named"
        else:
            verdict = "silent"
        result["forms"][form] = (verdict, reading)
    verdicts = [v for v, _ in result["forms"].values()]
    result["verdict"] = "silent" if "silent" in verdicts else ("named" if "named" in verdicts else "matched")
    return result


def run_cases(cases, programs, reader, jobs=3, progress=None):
    """Judges every case, `jobs` at once; yields (case, result)."""
    from concurrent.futures import ThreadPoolExecutor

    def one(case):
        with tempfile.TemporaryDirectory(prefix="geometry-case-") as work:
            try:
                return case, judge(case, programs, reader, work)
            except (OSError, ValueError, ArithmeticError, subprocess.SubprocessError) as error:
                return case, {"verdict": "silent", "error": repr(error), "exact": None, "peer_matches": False,
                              "forms": {}}

    with ThreadPoolExecutor(max_workers=jobs) as pool:
        for done, item in enumerate(pool.map(one, cases), 1):
            if progress:
                progress(done, len(cases))
            yield item


def tables(results):
    """Text of one table per dimension: value, cases, matched, named, silent."""
    out = []
    names = [name for name, _ in dimensions(results[0][0])]
    for index, name in enumerate(names):
        rows = {}
        for case, result in results:
            value = dimensions(case)[index][1]
            row = rows.setdefault(value, {"cases": 0, "matched": 0, "named": 0, "silent": 0})
            row["cases"] += 1
            row[result["verdict"]] += 1
        out.append("| %s | cases | matched | named | silent |" % name)
        out.append("|---|---:|---:|---:|---:|")
        for value in sorted(rows, key=str):
            r = rows[value]
            out.append("| %s | %d | %d | %d | %d |" % (value, r["cases"], r["matched"], r["named"], r["silent"]))
        out.append("")
    return "\n".join(out)


def summary(figures):
    """A reading or exact figures, short."""
    if figures is None:
        return "unread"
    parts = []
    for key in ("solids", "valid", "volume", "area", "length"):
        if key in figures:
            parts.append("%s=%.9g" % (key, figures[key]))
    if "edges" in figures:
        parts.append("edges=%d length=%.9g" % (len(figures["edges"]), sum(l for l, _ in figures["edges"])))
        far = max((max(abs(c) for c in p) for _, pts in figures["edges"] for p in pts), default=0.0)
        parts.append("farthest=%.6g" % far)
    return " ".join(parts)
