#pragma once

// The options that decide a write's schemas: copies that the toolkit's
// schema-name hook reads.
struct ProtocolChoice {
  int Protocol = 0;  // a StepProtocol (0 before the first write)
  int FileVersion = 0;
  int ExternalReference = 0;
};
