#pragma once
// A design of the writer's, current while it lives.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "geometry/GeometryWriting.h"
#include "step_toolkit/RoseContext.h"
#include "step_toolkit/RoseP21.h"

class WriterDesign {
 public:
  WriterDesign() : previous_(rose_context().currentDesign()), design_(rose_context().createDesign("written")) {
    rose_context().currentDesign(design_);
  }
  ~WriterDesign() {
    rose_context().deleteDesign(design_);
    rose_context().currentDesign(previous_);
  }
  WriterDesign(const WriterDesign&) = delete;
  WriterDesign& operator=(const WriterDesign&) = delete;

  RoseDesign* design() const { return design_; }

  // The design as Part 21 text.
  std::string Text() const { return RoseP21Writer::writeString(*design_); }

  // The design written as Part 21 text and read back.
  std::unique_ptr<RoseDesign> ReadBack() const {
    RoseReadResult read = RoseP21Reader::readBuffer(Text(), "back");
    EXPECT_EQ(read.errors, 0u) << read.firstError;
    return std::move(read.design);
  }

 private:
  RoseDesign* previous_;
  RoseDesign* design_;
};
