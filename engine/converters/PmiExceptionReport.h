#pragma once

// "Exception in <operation>\n" as an error line at level 0. The converters
// catch std::exception around each annotation, view and style: the toolkit and
// the kernel throw only std::bad_alloc and the standard library its own, and
// such a failure costs that item alone.
void ReportPmiException(const char* operation);
