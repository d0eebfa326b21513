#pragma once

// The units of one representation context as the reader takes them: the
// length and plane-angle units, and the length uncertainty kept within the
// largest the user allows.
struct ContextUnits {
  double length_mm = 1.0;                   // mm per length unit of the context
  double angle_rad = 0.017453292519943295;  // rad per plane-angle unit (a degree by default)
  double uncertainty = 0.001;               // in the context's length unit, as kept
  // The file's own uncertainty (mm) where it was above the largest allowed
  // and reset to that; 0 where it stands as the file gives it (or was raised
  // to the smallest the reader keeps).
  double reset_from_mm = 0.0;

  bool UncertaintyReset() const { return reset_from_mm > 0.0; }
  double UncertaintyMm() const { return length_mm * uncertainty; }
};
