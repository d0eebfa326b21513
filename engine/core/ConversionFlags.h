#pragma once

// Process-wide conversion flags. The facade's constructor sets them (the last
// constructor's values hold); presentation attributes and text decoding read
// them. They live here so that no lower layer reads the facade.
struct ConversionFlags {
  long default_layer = -1;
  bool convert_layer = false;
  bool convert_visibility = false;
  bool convert_line_type = false;
  bool convert_line_width = false;
  bool read_1byte_encoded_char = false;
};

extern ConversionFlags CurrentConversionFlags;
