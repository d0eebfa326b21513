#pragma once

#include "converters/STPmiConverterBase.h"

// The ten PMI kinds: each answers its kernel type code, its kind name and the
// name of its PMI geometry; all conversion is the base's.

class STPmiNoteConverter final : public STPmiConverterBase {
 public:
  int PmiType() override { return 100; }
  const char* PmiTypeName() override { return "NOTE"; }
  const char* PmiGeometryType() override { return "note"; }
};

class STPmiDatumConverter final : public STPmiConverterBase {
 public:
  int PmiType() override { return 101; }
  const char* PmiTypeName() override { return "DATUM"; }
  const char* PmiGeometryType() override { return "datum"; }
};

class STPmiDatumTargetConverter final : public STPmiConverterBase {
 public:
  int PmiType() override { return 102; }
  const char* PmiTypeName() override { return "DATUM TARGET"; }
  const char* PmiGeometryType() override { return "datum target"; }
};

class STPmiRoughnessConverter final : public STPmiConverterBase {
 public:
  int PmiType() override { return 103; }
  const char* PmiTypeName() override { return "ROUGHNESS"; }
  const char* PmiGeometryType() override { return "surface roughness"; }
};

// Named by the annotation's tolerance type.
class STPmiGDTConverter final : public STPmiConverterBase {
 public:
  int PmiType() override { return 104; }
  const char* PmiTypeName() override { return "GDT"; }
  const char* PmiGeometryType() override;
};

// Named by the annotation's dimension type.
class STPmiDimensionConverter final : public STPmiConverterBase {
 public:
  int PmiType() override { return 105; }
  const char* PmiTypeName() override { return "DIMENSION"; }
  const char* PmiGeometryType() override;
};

class STPmiLocatorConverter final : public STPmiConverterBase {
 public:
  int PmiType() override { return 106; }
  const char* PmiTypeName() override { return "LOCATOR"; }
};

class STPmiSpotWeldConverter final : public STPmiConverterBase {
 public:
  int PmiType() override { return 107; }
  const char* PmiTypeName() override { return "SPOT WELD"; }
  const char* PmiGeometryType() override { return "weld symbol"; }
};

class STPmiLineWeldConverter final : public STPmiConverterBase {
 public:
  int PmiType() override { return 108; }
  const char* PmiTypeName() override { return "LINE WELD"; }
  const char* PmiGeometryType() override { return "weld symbol"; }
};

// Every annotation the reader makes is of this kind; GraphicPmiType carries
// the kind it stands for. Named by the annotation's graphic PMI type.
class STPmiGraphicPMIConverter final : public STPmiConverterBase {
 public:
  int PmiType() override { return 198; }
  const char* PmiTypeName() override { return "GRAPHIC DATA PMI"; }
  const char* PmiGeometryType() override;
};

#include <memory>

#include "core/GavToStepOptions.h"

// The writer's converter for a neutral annotation, by its type and option:
// null without a message when the kernel gives no type or the type's option
// is off; null with "Not supported type.(%d)" for a type outside the ten.
std::unique_ptr<STPmiConverterBase> CreatePmiConverter(const ko_QnGavToStepOpt& options, dv_Handle annotation);
