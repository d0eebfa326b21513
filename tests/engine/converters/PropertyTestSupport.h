#pragma once
// Kernel elements and STEP designs for the property converters' tests.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/KernelCalls.h"
#include "step_toolkit/step_toolkit.h"

// A complete Part 21 text read into a design that is the toolkit's current
// one while this lives, with its back-pointer index built.
class ReadDesign {
 public:
  explicit ReadDesign(const std::string& text) : previous_(rose_context().currentDesign()) {
    RoseReadResult read = RoseP21Reader::readBuffer(text, "read");
    EXPECT_EQ(read.errors, 0u) << read.firstError;
    design_ = rose_context().adoptDesign(std::move(read.design));
    if (design_ != nullptr) {
      rose_context().currentDesign(design_);
      design_->buildBackPointers();
    }
  }
  ~ReadDesign() {
    if (design_ != nullptr) rose_context().deleteDesign(design_);
    rose_context().currentDesign(previous_);
  }
  ReadDesign(const ReadDesign&) = delete;
  ReadDesign& operator=(const ReadDesign&) = delete;

  RoseDesign* design() const { return design_; }
  // The first instance of a type, in file order.
  template <class T>
  T* First() const {
    const std::vector<RoseObject*> all = design_ ? design_->instancesOf(T::type()) : std::vector<RoseObject*>();
    return all.empty() ? nullptr : rose_cast<T>(all.front());
  }
  RoseObject* operator[](std::uint32_t id) const { return design_ ? design_->findById(id) : nullptr; }

 private:
  RoseDesign* previous_;
  RoseDesign* design_ = nullptr;
};

// A user attribute as the kernel holds it: kind, name, value, kind text.
using Attribute = std::tuple<int, std::string, std::string, std::string>;

inline std::vector<Attribute> AttributesOf(dv_Handle element) {
  std::vector<Attribute> result;
  int count = 0;
  dv_Handle* list = nullptr;
  if (dv_GetElementUserAttribute(element, &count, &list) != 0) return result;
  for (int i = 0; i < count; ++i) {
    int type = -1;
    char *name = nullptr, *value = nullptr, *extra = nullptr;
    if (dv_GetUserAttributeData2(list[i], &type, &name, &value, &extra) == 0)
      result.emplace_back(type, name ? name : "", value ? value : "", extra ? extra : "");
    dv_free(&name);
    dv_free(&value);
    dv_free(&extra);
  }
  dv_free(&list);
  return result;
}

inline dv_Handle NewBody(int number) {
  dv_Handle body = nullptr;
  EXPECT_EQ(dv_addbdy(number, -1, -1, &body), 0);
  return body;
}

// A volume of the current body with one shell, closed or open, and the mass
// properties the kernel reports for it (a negative volume is left unset).
inline dv_Handle AddVolume(dv_Handle body, int index, bool closed, double volume, double area, const double* centroid) {
  dv_Handle handle = nullptr, shell = nullptr;
  EXPECT_EQ(dv_addvol2(body, index, 1, 1, 1, 1, -1, -1, "", &handle), 0);
  EXPECT_EQ(dv_addshl(index, -1, closed ? 1 : 0, &shell), 0);
  if (volume >= 0.0) dv_SetVolumeVolume(handle, volume);
  dv_SetVolumeSurfaceArea(handle, area);
  if (centroid != nullptr) dv_SetVolumeGravityPoint(handle, centroid);
  return handle;
}

// An instance of the element under the parent, translated by t.
inline dv_Handle AddInstance(dv_Handle parent, dv_Handle element, int number, double tx, double ty, double tz) {
  const double placement[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, tx, ty, tz};
  dv_Handle instance = nullptr;
  EXPECT_EQ(dv_CreateAssemblyInstance(number, element, "", placement, &instance), 0);
  EXPECT_EQ(dv_AttachAssemblyInstance(parent, instance), 0);
  return instance;
}

inline dv_Handle NewAssembly(int number) {
  dv_Handle assembly = nullptr;
  EXPECT_EQ(dv_CreateAssembly(number, 0, 0, "asm", &assembly), 0);
  return assembly;
}

// The model written as a GAV file and read back.
inline int GavRoundTrip(const std::string& path) {
  if (int rc = dv_stflwt(path.c_str(), 198, 0, 198001, 7, 2, 1)) return rc;
  int rc = dv_wrtall();
  dv_CloseNeutralFiles();
  if (rc != 0) return rc;
  if ((rc = dv_stflrd(path.c_str())) != 0) return rc;
  rc = dv_rednut();
  dv_CloseNeutralFiles();
  return rc;
}
