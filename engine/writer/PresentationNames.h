#pragma once

// The name and value tables of the writer's presentation styles.

// "red", "green", "blue", "yellow", "magenta", "cyan", "black", "white" for
// classes 1..8; "" otherwise.
const char* GetPreDefinedColourName(int colour_class);
// "asterisk", "circle", "dot", "plus", "square", "triangle", "x" for 0..6; "dot" otherwise.
const char* GetMarkerName(int marker);
// The marker written for an index outside the symbol table.
inline constexpr int kFallbackMarker = 2;  // "dot"

// Colour class 1..8 of a colour: each component counts as high from 0.5.
int ColourClass(const double rgb[3]);
// The pre-defined colour of a class's boundary and parameter lines. Class 0
// (colourless) is drawn "black": a pre-defined colour needs one of the names.
const char* ClassColourName(int colour_class);

// Curve width in mm of a neutral line-width class 0..6 (0.2 otherwise).
double CurveStyleWidth(int line_width);
