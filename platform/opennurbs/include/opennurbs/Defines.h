#pragma once
// Constants and the ON namespace: unit systems, coordinate systems,
// projections and archive modes.

namespace ON {

// Length units by their stored number (documents keep the number).
enum class LengthUnitSystem : unsigned char {
  None = 0,
  Microns = 1,
  Millimeters = 2,
  Centimeters = 3,
  Meters = 4,
  Kilometers = 5,
  Microinches = 6,
  Mils = 7,
  Inches = 8,
  Feet = 9,
  Miles = 10,
  CustomUnits = 11,
  Angstroms = 12,
  Nanometers = 13,
  Decimeters = 14,
  Dekameters = 15,
  Hectometers = 16,
  Megameters = 17,
  Gigameters = 18,
  Yards = 19,
  PrinterPoints = 20,
  PrinterPicas = 21,
  NauticalMiles = 22,
  AstronomicalUnits = 23,
  LightYears = 24,
  Parsecs = 25,
};

// The unit system of a stored number; an unknown number gives None.
LengthUnitSystem LengthUnitSystemFromUnsigned(unsigned int value);

// Lengths in `from` units multiplied by this are lengths in `to` units
// (UnitScale(Millimeters, Meters) is 0.001). None, CustomUnits and unknown
// values count as one metre, so a conversion that involves them is 1 when both
// sides are such units.
double UnitScale(LengthUnitSystem from, LengthUnitSystem to);

// Metres per unit (1 for None, CustomUnits and unknown values).
double MetersPerUnit(LengthUnitSystem unit_system);

// The spaces of a viewport's transformations: world, camera (right-handed,
// looking down -z), clip (-1..1 cube) and screen (pixels of the screen port).
enum coordinate_system { world_cs = 0, camera_cs = 1, clip_cs = 2, screen_cs = 3 };

enum view_projection { unknown_view = 0, parallel_view = 1, perspective_view = 2 };

enum class archive_mode { unset_archive_mode = 0, read = 1, write = 2 };

}  // namespace ON

// Values below this are taken as zero by the geometry tests (2^-32).
inline constexpr double ON_ZERO_TOLERANCE = 2.3283064365386963e-10;
// A double that means "not set".
inline constexpr double ON_UNSET_VALUE = -1.23432101234321e+308;
inline constexpr double ON_PI = 3.141592653589793238462643;

inline bool ON_IsValid(double x) { return x == x && x != ON_UNSET_VALUE && x > -1.0e308 && x < 1.0e308; }
