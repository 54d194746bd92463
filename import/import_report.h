// How much of a document the import reads (the engine-wide switch for the extended import), and what the last
// load left out and why, for the tools that tell a user about their file. The engine itself never reads the
// report.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

struct IMPORT_OPTIONS
{
    // Off: the engine's own subset of COLLADA. On: also what common exporters write (polylist, polygons,
    // trifans, tristrips, sources by input semantic, instance_node, the visual scene instance_visual_scene
    // names, X_UP documents, lights without the max_light block).
    bool extended = false;
};

// One thing of the document that no engine object was made from.
struct IMPORT_SKIP
{
    std::string what;   // kind and id or name: geometry "Box-mesh", node "Camera", light "Sun"
    std::string reason; // plain words: "polylist only", "no counted triangles", "unresolved url #x", ...
};

struct IMPORT_REPORT
{
    std::vector<IMPORT_SKIP> skipped;
    int droppedTriangles = 0; // triangles left out because their mesh ran past 65,536 vertices
    std::unordered_set<std::string> entries; // what and reason of every entry ReportSkippedOnce made
};

// Written by tools before a load; the demo never sets it.
extern IMPORT_OPTIONS g_ImportOptions;
// Cleared by OpenDocument, appended to by the import steps during a load; valid until the next open.
extern IMPORT_REPORT g_ImportReport;

void ReportSkipped(std::string what, std::string reason);
// ReportSkipped, unless this load reported the same entry through here before.
void ReportSkippedOnce(std::string what, std::string reason);
