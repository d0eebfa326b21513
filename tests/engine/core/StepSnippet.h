/*
 * Gives each test a design read from a few data lines, made the toolkit's current design and given
 * its back-pointer index, and puts the previous current design back when the snippet goes.
 * Entities are reached by their file ids through operator[] or the typed Get.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "step_toolkit/step_toolkit.h"

// A small data section read into a design that is the toolkit's current one
// while the snippet lives, with its back-pointer index built.
class StepSnippet {
 public:
  // The lines become the data section of a complete file with an AUTOMOTIVE_DESIGN schema.
  explicit StepSnippet(const std::string& data_lines) {
    const std::string text =
        "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\n"
        "FILE_NAME('snippet','2026-01-01T00:00:00',(''),(''),'','','');\n"
        "FILE_SCHEMA(('AUTOMOTIVE_DESIGN'));\nENDSEC;\nDATA;\n" +
        data_lines + "\nENDSEC;\nEND-ISO-10303-21;\n";
    RoseReadResult read = RoseP21Reader::readBuffer(text, "snippet");
    // Read errors fail the test, but the snippet is still built.
    EXPECT_EQ(read.errors, 0u) << read.firstError;
    // Saved before the adopted design becomes current, so the destructor can restore it.
    previous_ = rose_context().currentDesign();
    design_ = rose_context().adoptDesign(std::move(read.design));
    if (design_ != nullptr) {
      rose_context().currentDesign(design_);
      // The user queries walk this index; without it they find no user.
      design_->buildBackPointers();
    }
  }
  ~StepSnippet() {
    if (design_ != nullptr) rose_context().deleteDesign(design_);
    rose_context().currentDesign(previous_);
  }
  // A copy would delete the same design twice.
  StepSnippet(const StepSnippet&) = delete;
  StepSnippet& operator=(const StepSnippet&) = delete;

  RoseDesign* design() const { return design_; }
  // Null when nothing was read or no entity has that id.
  RoseObject* operator[](std::uint32_t id) const { return design_ ? design_->findById(id) : nullptr; }
  template <class T>
  T* Get(std::uint32_t id) const {
    return rose_cast<T>((*this)[id]);
  }

 private:
  RoseDesign* design_ = nullptr;
  RoseDesign* previous_ = nullptr;
};
