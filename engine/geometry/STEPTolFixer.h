#pragma once

struct FileUnits;

// Runs one curve or surface conversion under the tolerances of the STEP file
// being read (STEPUtil::GetDefaultTolerances of its units) and puts the
// kernel's and the NURBS library's tolerances back when it goes out of scope,
// also by an exception. Overrides nest like the calls that hold them.
class STEPTolFixer {
 public:
  explicit STEPTolFixer(const FileUnits& units);
  virtual ~STEPTolFixer();
  STEPTolFixer(const STEPTolFixer&) = delete;
  STEPTolFixer& operator=(const STEPTolFixer&) = delete;

 private:
  double SavedPointTolerance = 0.0;
  double SavedSecondTolerance = 0.0;
  double SavedApproximationTolerance = 0.0;
  double SavedNurbsRecord[3] = {0.0, 0.0, 0.0};
  double SavedNurbsValue = 0.0;
};
