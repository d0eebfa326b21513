#pragma once
// The point clouds a document stored, opened again when it is opened: their
// files found where they were, beside the document, or in a folder the user
// names.

#include <string>
#include <vector>

#include "PendingDocumentState.h"

namespace nbbase {
class NbmFiles;
}

// A record whose stored file exists keeps it. Each other record takes the
// file of the same name beside the document, else in the document's
// "PointCloud" folder, when one exists there. True when every record names an
// existing file afterwards.
bool RelocateCloudFiles(std::vector<PendingPointCloud>& records, const std::wstring& documentPath);

// Each record whose file is missing takes folder + "\" + its file name when
// that exists.
void RelocateCloudFilesToFolder(std::vector<PendingPointCloud>& records, const std::wstring& folder);

// Opens each record as a new cloud of files with its shown flag, name and
// matrix. Answers the records that could not be opened, in order; failures,
// when given, gets a line "path: reason" for each of them.
std::vector<PendingPointCloud> OpenCloudRecords(nbbase::NbmFiles& files, const std::vector<PendingPointCloud>& records,
                                                std::wstring* failures = nullptr);

// The engine's reason why a cloud file cannot be opened or read, in the
// user's language; a reason the pool does not know stays in the engine's
// words.
std::wstring CloudReasonText(const std::string& reason);

// The engine's reason why a project file cannot be read ("line N: why", or a
// reason of the whole file), line and reason in the user's language; a
// reason the pool does not know stays in the engine's words.
std::wstring ProjectReasonText(const std::string& reason);

// The key (section "PocFiles") of the heading over the clouds of the last
// project read that could not be opened: it speaks of the others only when
// some were opened.
const wchar_t* UnopenedProjectCloudsKey(const nbbase::NbmFiles& files);

// A line "path: reason" for each cloud of the last project read that could
// not be opened; empty when every cloud opened.
std::wstring UnopenedProjectClouds(const nbbase::NbmFiles& files);
