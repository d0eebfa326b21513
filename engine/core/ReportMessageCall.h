#pragma once

// ReportMessage (MessageCatalogue.h) for code that also includes the STEP
// toolkit, whose headers declare a MessageEntry of their own.
void ReportMessage(const char* context, int code, const char* argument);

// While true, ReportMessage does nothing.
extern bool ReportMuted;
