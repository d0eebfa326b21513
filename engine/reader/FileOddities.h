#pragma once

class RoseDesign;

// Names, one warning per kind, the values of a design read that no reader
// can take as written (a point of 0, 1 or 4 and more coordinates, a BOOLEAN
// given as another enumeration, text holding a NUL), with how each is read.
void ReportFileOddities(RoseDesign* design);
