/*
 * Maps raw integers to length units and gives each unit's size in meters; UnitScale derives from
 * those sizes the factor that converts a length from one unit to another.
 */
#include "opennurbs/Defines.h"

namespace ON {

// Any number above Parsecs's value becomes None; lower numbers are cast unchanged.
LengthUnitSystem LengthUnitSystemFromUnsigned(unsigned int value) {
  return value <= static_cast<unsigned>(LengthUnitSystem::Parsecs) ? static_cast<LengthUnitSystem>(value)
                                                                   : LengthUnitSystem::None;
}

// None, CustomUnits and any value without a case give 1.0, so UnitScale treats them as meters.
double MetersPerUnit(LengthUnitSystem unit_system) {
  switch (unit_system) {
    case LengthUnitSystem::Microns: return 1.0e-6;
    case LengthUnitSystem::Millimeters: return 1.0e-3;
    case LengthUnitSystem::Centimeters: return 1.0e-2;
    case LengthUnitSystem::Meters: return 1.0;
    case LengthUnitSystem::Kilometers: return 1.0e3;
    case LengthUnitSystem::Microinches: return 2.54e-8;
    case LengthUnitSystem::Mils: return 2.54e-5;
    case LengthUnitSystem::Inches: return 0.0254;
    case LengthUnitSystem::Feet: return 0.3048;
    case LengthUnitSystem::Miles: return 1609.344;
    case LengthUnitSystem::Angstroms: return 1.0e-10;
    case LengthUnitSystem::Nanometers: return 1.0e-9;
    case LengthUnitSystem::Decimeters: return 0.1;
    case LengthUnitSystem::Dekameters: return 10.0;
    case LengthUnitSystem::Hectometers: return 100.0;
    case LengthUnitSystem::Megameters: return 1.0e6;
    case LengthUnitSystem::Gigameters: return 1.0e9;
    case LengthUnitSystem::Yards: return 0.9144;
    // A printer point is 1/72 inch and a pica is 1/6 inch.
    case LengthUnitSystem::PrinterPoints: return 0.0254 / 72.0;
    case LengthUnitSystem::PrinterPicas: return 0.0254 / 6.0;
    case LengthUnitSystem::NauticalMiles: return 1852.0;
    case LengthUnitSystem::AstronomicalUnits: return 1.495978707e11;
    case LengthUnitSystem::LightYears: return 9.4607304725808e15;
    case LengthUnitSystem::Parsecs: return 3.0856775814913673e16;
    case LengthUnitSystem::None:
    case LengthUnitSystem::CustomUnits: break;
  }
  return 1.0;
}

double UnitScale(LengthUnitSystem from, LengthUnitSystem to) {
  if (from == to) return 1.0;
  return MetersPerUnit(from) / MetersPerUnit(to);
}

}  // namespace ON
